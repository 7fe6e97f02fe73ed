#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QImage>

#include "app/foundation/Http.h"
#include "app/foundation/MemoryImage.h"
#include "platform/text/AnsiString.h"
#include "platform/thread/Thread.h"

// Downloads one site icon into its file in the icon folder; an answer larger than 1 MiB is cut
// off. Created suspended; its owner sets FreeOnTerminate and OnTerminate and starts it.
class TFaviconThread : public TThread {
public:
    TFaviconThread(const std::wstring& id, const std::wstring& url, const std::wstring& target);

    // For the wait at the end of the run: stops the transfer, also one not yet opened. Callable
    // from any thread.
    void Cancel() override;

    const std::wstring Url;
    // The file written; emptied, and the file removed, when the download failed (EHttpError), passed
    // 1 MiB or was stopped. Read in OnTerminate.
    std::wstring Target;
    const std::wstring Id;

protected:
    void Execute() override;

private:
    THttp http_;
};

// The site icons of the browser's search providers, by id: loaded from the icon folder ("<id>.png"
// files), downloaded on TFaviconThreads when missing, written back as PNG files. Ids compare
// without regard to case. Main thread only.
class TFaviconManager {
public:
    TFaviconManager();
    // Downloads still running go on without it: their end events no longer reach it.
    ~TFaviconManager();
    TFaviconManager(const TFaviconManager&) = delete;
    TFaviconManager& operator=(const TFaviconManager&) = delete;

    // The icon folder, with a trailing "/" ensured. Without one the cache neither reads, downloads
    // nor writes anything.
    void SetFolder(const std::wstring& folder);

    // Holds every "*.png" of the folder (the extension in any case) that decodes, under its name
    // without the extension; a later file replaces an earlier one of the same id. Files that cannot
    // be opened or decoded, that are no regular files or that hold more than 1 MiB are skipped.
    void LoadCachedIcons();

    // Starts a download of the icon unless the id is held; true. A URL whose path is empty or "/"
    // is fetched from "<scheme>://<host>/favicon.ico" (without its port), any other as it stands,
    // into "<folder><id>.png". Two requests for one id download twice.
    bool Request(const std::wstring& id, const AnsiString& url);

    // The held icon, or null; valid while the cache holds it. Starts no download.
    const QImage* GetIcon(const std::wstring& id) const;

    // Writes every held icon as "<folder><id>.png" in PNG, in id order; errors are ignored.
    // Nothing without a PNG writer.
    void SaveAll();

    // The end event of every TFaviconThread of this cache: holds what the thread downloaded when it
    // decodes, as an icon file (LoadIconFileAsBitmap) or as any picture; a file that cannot be
    // opened or decoded is dropped.
    void FaviconThreadTerminate(TThread* Sender);

private:
    friend struct TFaviconManagerTestAccess;

    struct IdLess {
        bool operator()(const std::wstring& a, const std::wstring& b) const;
    };

    std::map<std::wstring, std::shared_ptr<TMemoryImage>, IdLess> Icons;
    std::wstring Folder;
    // The downloads whose end event has not run yet. Each keeps its OnTerminate until then, so it
    // cannot have freed itself while it is listed here.
    std::set<TFaviconThread*> Running;
};

// The first image of a Windows icon file as a 32-bit ARGB picture (app/browser/IconFile.h), or
// nothing when the file cannot be read, is no regular file, holds more than 1 MiB or is no 32-bit
// or 24-bit icon.
std::optional<QImage> LoadIconFileAsBitmap(const std::wstring& path);
