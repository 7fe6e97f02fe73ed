#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/foundation/CPPThread.h"
#include "app/foundation/Http.h"
#include "platform/html/HtmlInterfaces.h"
#include "platform/text/AnsiString.h"
#include "platform/vcl/Exception.h"

// What the favourite searches share: the record of a found video, the base of the threads that
// search a site, and the tables that turn the labels of the search drop-downs into URL parameters.

// One video of a result page. A reported entry always has its Url and Title.
struct TMovieEntry {
    std::wstring Url;  // the watch page
    std::wstring Title;
    std::wstring Description;
    std::wstring Author;    // the uploader as YouTube shows it; niconico's results name none
    std::wstring Duration;  // as the page writes it, e.g. "12:34"
};

// Ends a collector's run without a word: a label that is not in its table, a page that cannot be
// read, a page without any video.
class EMovieCollectorError : public Exception {
public:
    explicit EMovieCollectorError(AnsiString message) : Exception(std::move(message)) {}
};

// One row of a search table: the label a drop-down shows and a favourite search stores, and the
// URL fragment it stands for ("" adds nothing). A table ends at the first row with an empty label.
struct TLabelValue {
    const char* Label;
    const char* Value;
};

using TLabelMap = std::map<AnsiString, AnsiString>;

extern const TLabelValue NicoSortOrders[];
extern const TLabelValue YoutubeBrowseCategories[];
extern const TLabelValue YoutubeBrowseCharts[];
extern const TLabelValue YoutubeBrowsePeriods[];
extern const TLabelValue YoutubeSearchOrders[];
extern const TLabelValue YoutubeSearchUploadPeriods[];
extern const TLabelValue YoutubeSearchDurations[];
extern const TLabelValue YoutubeSearchLanguages[];
extern const TLabelValue YoutubeSearchCategories[];

// The collector's report of a video, on the main thread; clearing Continue stops the collector.
using TMovieFoundEvent = std::function<void(TThread* Sender, const TMovieEntry& Entry, bool& Continue)>;
// The collector's error message, on the main thread.
using TCollectorErrorEvent = std::function<void(TThread* Sender, const std::wstring& Message)>;

// The movie-found callback of a running collector. The owner sets or clears it on the main thread,
// also while the collector runs (a closing window drops it); the collector may ask on its own
// thread whether one is set, and it is called only on the main thread, as it is at that moment.
class TMovieFoundEventHolder {
public:
    TMovieFoundEventHolder& operator=(TMovieFoundEvent event);
    explicit operator bool() const;
    // Calls the callback if one is set now. Main thread only.
    void operator()(TThread* Sender, const TMovieEntry& Entry, bool& Continue) const;

private:
    mutable std::mutex mutex_;
    TMovieFoundEvent event_;
};

// The base of the threads that search a video site page by page and report every video they find.
// The owner creates one suspended, gives it its search, sets the callbacks (and FreeOnTerminate
// and OnTerminate as it needs) and starts it. The owner stops it by terminating it (seen before
// each page) or by clearing the continue flag in OnMovieFound; Cancel also ends the page request
// under way and the pause between pages.
class TMovieCollectorBaseThread : public TCPPThread {
public:
    explicit TMovieCollectorBaseThread(bool CreateSuspended);

    // The video being reported; valid while OnMovieFound runs.
    TMovieEntry Entry;
    // OnMovieFound's answer: true before the call, cleared to stop the collector.
    bool Continue = false;
    // The message being reported; valid while OnError runs.
    std::wstring ErrorText;
    TMovieFoundEventHolder OnMovieFound;
    // Set before the thread starts and left alone while it runs.
    TCollectorErrorEvent OnError;
    // Waits between two pages, only where the site's pages are paced: a sleep that Cancel cuts
    // short, unless replaced before the start.
    std::function<void(int Milliseconds)> Pause;

    // Terminates the thread, stops the page request under way (and every later one) and cuts the
    // default pause short. Callable from any thread.
    void Cancel() override;

    // The labels of `table` in table order.
    static void LoadStringList(const TLabelValue* table, std::vector<AnsiString>& labels);
    // Label to value; a label met twice keeps the later value.
    static void LoadStringMap(const TLabelValue* table, TLabelMap& map);

protected:
    // The pause after a page that does not end the run: a site sees at most one page in 2 s.
    static constexpr int kPagePauseMs = 2000;

    // Whether Cancel was called.
    bool Cancelled() const;

    // Hands the message to OnError on the main thread and waits; nothing when no one listens.
    void ReportError(const std::wstring& message);
    void ReportError(const AnsiString& message);
    // Reports `entry` through OnMovieFound on the main thread; false when the owner wants no more.
    bool NotifyMovieFound(const TMovieEntry& entry);

    // Runs a collector's work: an EMovieCollectorError ends it quietly, any other Exception goes
    // to ReportError; the rest is left to the thread class.
    void RunCollector(const std::function<void()>& work);

    // The document of a fetched page's text (UTF-8); false when the run must end quietly instead:
    // an empty text, or no memory for the document.
    static bool LoadPage(const AnsiString& text, TComInterface<IHTMLDocument2>& document);

    // The run's one HTTP client, which Cancel stops.
    THttp Http;

private:
    // The default pause: waits until the time is up or Cancel is called.
    void WaitUnlessCancelled(int milliseconds);

    mutable std::mutex cancelMutex_;
    std::condition_variable cancelled_;
    bool cancelRequested_ = false;
};
