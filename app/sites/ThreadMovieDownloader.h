#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/foundation/CPPThread.h"
#include "app/foundation/MyCriticalSection.h"
#include "app/sites/AccountExchange.h"
#include "app/sites/DownloadedFileInfo.h"
#include "app/sites/SiteDownloader.h"
#include "platform/vcl/HandleStream.h"

// Downloads the video of one page URL into a new file of the output folder, named by a fresh
// GUID and the site's extension; the task engine gives it its final name later. The site's
// downloader comes from the registry, loads its settings on the main thread, and may ask for an
// account through OnAccountNeeded, after which the download is tried again.
//
// The owner creates it suspended, sets OnTerminate, OnLog, OnProgress (and OnAccountNeeded where a
// prompt is wanted), starts it, and reads Failed, Cancelled and FileInfo in OnTerminate: the run
// received a file when neither flag is set and FileInfo.FullPath is not empty. A failed or
// cancelled run leaves no file. The events run on the main thread while the worker waits.
class TMovieDownloaderThread : public TCPPThread {
public:
    TMovieDownloaderThread(bool CreateSuspended, std::wstring outputFolder, std::string url);
    ~TMovieDownloaderThread() override;

    // Stops the download; what was written is deleted. From the owner's thread.
    void Cancel();
    // Stops the download and keeps what was received as the received file: the run ends with
    // neither flag set, and with FileInfo.FullPath set once the file was opened.
    void FinishNow();
    // The video's title as far as known; safe to read while the thread runs.
    std::wstring GetTitle();

    TAccountNeededEvent OnAccountNeeded;
    std::function<void(std::int64_t position, std::int64_t total)> OnProgress;
    std::function<void(const AnsiString& text)> OnLog;
    const std::string Url;
    TDownloadedFileInfo FileInfo;  // Folder (with its "/"), BaseName, FullPath, Note, Title
    std::atomic<bool> Cancelled{false};
    std::atomic<bool> Failed{false};

protected:
    void Run() override;
    // Cancel or FinishNow was called.
    bool StopRequested() const { return Cancelled || KeepReceived; }

private:
    void DownloadMovie();
    // One attempt: title, extension, file, transfer.
    void DownloadAttempt();
    void CreateDownloader(const std::string& url);
    void DeleteDownloader();
    // The file of this run: created new on the first attempt, emptied on a later one.
    std::unique_ptr<THandleStream> OpenReceivedFile();
    void DeleteReceivedFile();

    template <class... Args>
    void Log(const char* format, const Args&... args);
    void NotifyProgress(std::int64_t position, std::int64_t total);
    bool RequestAccount(const AnsiString& accountKey, AnsiString& userName, AnsiString& password);
    void DoLog();
    void DoProgress();
    void DoAccountNeeded();
    void DoLoadConfig();

    std::unique_ptr<TSiteDownloader> Downloader;  // while the body runs; assigned under Lock
    TMyCriticalSection Lock;                      // Downloader, and FileInfo.Title while running
    std::atomic<bool> KeepReceived{false};
    bool FileCreated = false;
    AnsiString LogText;
    std::int64_t ProgressPosition = 0;
    std::int64_t ProgressTotal = 0;
    TAccountExchange Account;
};
