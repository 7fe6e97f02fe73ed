#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/browser/MovieInfo.h"
#include "app/foundation/CPPThread.h"
#include "app/foundation/Http.h"
#include "app/sites/AccountExchange.h"
#include "app/sites/SiteDownloader.h"
#include "platform/text/AnsiString.h"

// Finds the downloadable videos of one web page and reports each of them on the main thread. When
// a registered site accepts the page's own URL, that URL is the only candidate and the page is not
// fetched; otherwise the page is fetched and every site, in registration order, picks the players
// embedded in it: each address once, and no more than the first 100 of them. Each candidate's downloader runs with its default settings and gives the
// thumbnail, title, description and live flag, in that order. A site that needs a log-in may ask
// the owner for an account, and the candidate is then read again with it. Failures are silent:
// an unreadable page or a failing candidate reports nothing and shows nothing.
//
// The owner, on the main thread:
// - creates it with NewThread<THtmlAnalyzerThread>() (suspended; it frees itself when it ends),
//   sets OnMovieFound, OnAccountNeeded and OnTerminate, calls SetUrl and starts it;
// - forgets its pointer in OnTerminate, which runs after the last report;
// - keeps OnTerminate set for as long as it holds the pointer: the thread cannot free itself
//   without first running a set OnTerminate on the main thread, so the pointer stays valid
//   until OnTerminate ran or Detach was called;
// - abandons it (for a new page, or when the window goes) with Detach and forgets the pointer at
//   once. The running page fetch or candidate completes in the background, no further candidate
//   is begun, and nothing reaches the owner again, not even OnTerminate.
// TThread::Cancel (overridden below) is not the owner's: the end of the program uses it, through
// CancelAndWaitForSelfFreeingThreads.
class THtmlAnalyzerThread : public TCPPThread {
public:
    THtmlAnalyzerThread();

    // The page to analyse; before the start.
    void SetUrl(const AnsiString& url) { Url = url; }

    // Clears OnMovieFound, OnAccountNeeded and OnTerminate and asks the thread to stop, all under
    // the thread's lock (TThread::Detach). Main thread only, while the owner still holds the
    // pointer (see above).
    void Detach();

    // For the end of the program only: asks the thread to stop before its next candidate, as
    // Detach does, and also ends the running request, so that the program's end waits for one
    // network call at most. The events stay set. Callable from any thread.
    void Cancel() override;

    // One recognised video, on the main thread; the reference is valid during the call.
    std::function<void(const TMovieInfo& info)> OnMovieFound;
    // A site needs an account; asked again each time the site refuses the one given.
    TAccountNeededEvent OnAccountNeeded;

protected:
    void Run() override;

private:
    // The candidates from the fetched page: its text up to the first zero byte, handed to every
    // site; repeats dropped, and at most the first 100.
    void CollectCandidateUrls();
    void AnalyzeCandidates();
    // Makes and prepares the candidate's downloader; false when no site takes the URL.
    bool CreateDownloader(const std::string& url);
    void DeleteDownloader();
    // Reads the candidate and reports it, asking for an account as often as the site wants one
    // and the owner gives one.
    void ReadVideo(const std::string& url);
    TMovieInfo ReadMovieInfo(const std::string& url);
    void NotifyMovieFound(const TMovieInfo& info);
    // The owner's answer; false, with the texts unchanged, unless it gave an account.
    bool RequestAccount(const AnsiString& accountKey, AnsiString& userName, AnsiString& password);
    // The events are looked at here, on the main thread, where the owner sets and clears them.
    void DoMovieFound();
    void DoAccountNeeded();

    AnsiString Url;
    AnsiString PageText;
    std::vector<std::string> Candidates;
    TMovieInfo CurrentVideo;  // the video being reported
    TAccountExchange Account;

    THttp PageHttp;
    std::unique_ptr<TSiteDownloader> Downloader;  // the candidate's; assigned under DownloaderMutex
    std::mutex DownloaderMutex;
    std::atomic<bool> Cancelled{false};  // Cancel was called
};
