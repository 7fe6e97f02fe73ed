#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/foundation/Http.h"
#include "platform/text/AnsiString.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/Stream.h"
#include "platform/vcl/WideString.h"

// Any failure of a site downloader; the message is shown to the user or written to a task's log.
class ESiteDownloader : public Exception {
public:
    explicit ESiteDownloader(AnsiString message) : Exception(std::move(message)) {}
};

// The site needs a log-in and the downloader has no account that works. AccountKey names the
// site's account in the settings ("Mixi", "Nicovideo"); a caller may ask the user for one, give
// it with SetAccount and try the operation again.
class ESiteDownloaderAccountInformationNeeded : public ESiteDownloader {
public:
    ESiteDownloaderAccountInformationNeeded(AnsiString accountKey, AnsiString message)
        : ESiteDownloader(std::move(message)), AccountKey(std::move(accountKey)) {}

    AnsiString AccountKey;
};

// The base of every site downloader: one object turns the URL of one video (or live) page of its
// site into a title, a description, an extension, a thumbnail and the media bytes. Objects come
// from the downloader registry, one per URL, and are used by one thread.
//
// Calling order: LoadConfig (on the main thread, in the download road), write Url, Prepare, then
// the queries and DownloadMovie (after setting OnProgress); SetAccount before an operation that
// must log in. Cancel may come from another thread while the object lives; its caller keeps the
// object alive during that call.
class TSiteDownloader {
public:
    TSiteDownloader() = default;
    virtual ~TSiteDownloader() = default;
    TSiteDownloader(const TSiteDownloader&) = delete;
    TSiteDownloader& operator=(const TSiteDownloader&) = delete;

    // The operations each site gives, in the order every site keeps.
    virtual WideString GetTitle() = 0;
    virtual WideString GetDescription() = 0;
    // With its leading dot (".flv", ".mp4"); empty for live-broadcast information.
    virtual WideString GetExtension() = 0;
    // The picture's bytes at the stream's position; true when the stream now holds a picture.
    virtual bool DownloadThumbnail(TStream* stream) = 0;
    // Copies the settings the site needs; runs on the main thread, where the settings live.
    virtual void LoadConfig() {}
    // The media into the stream, reporting through OnProgress. False when the transfer was
    // cancelled; raises on failure. A site may leave a remark on the download in *note.
    virtual bool DownloadMovie(TStream* stream, std::wstring* note) = 0;
    // Appends the watch-page URL of every player of this site embedded in `html`; what `urls`
    // holds already stays. Runs on a fresh object (no Url, no Prepare).
    virtual void PickupEmbedMovies(std::vector<std::string>& /*urls*/, const std::string& /*html*/) {}
    // Once Url is set, before any query: takes the video's id out of the URL; raises
    // ESiteDownloader for a URL the site cannot handle.
    virtual void Prepare() {}
    virtual bool IsLive() { return false; }

    // Reads Url into Page as UTF-8, converting pages declared Shift_JIS or EUC-JP.
    void LoadPage();
    // Stops the running transfer; callable from any thread.
    void Cancel() { Http.Cancel(); }
    // Stops the running transfer and every later request of the downloader, which then end as
    // cancelled ones; callable from any thread. For a user that is done with the downloader.
    void Stop() { Http.Stop(); }
    // Raises ESiteDownloader with the status text unless the last status is 0 (no answer) or 200.
    void CheckHttpStatus();
    // The media at `url` into the stream through Http, reporting through OnProgress, then
    // CheckHttpStatus; the transfer's result (false when cancelled). The sites' DownloadMovie.
    bool TransferMedia(const AnsiString& url, TStream* stream);
    void GetAccount(AnsiString& userName, AnsiString& password) const;
    void SetAccount(AnsiString userName, AnsiString password);

    std::function<void(std::int64_t position, std::int64_t total)> OnProgress;
    AnsiString UserName;
    AnsiString Password;
    std::string Url;
    std::string Page;  // UTF-8 after LoadPage; a site empties it to have it loaded again
    THttp Http;
};
