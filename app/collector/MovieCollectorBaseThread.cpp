/*
 * Holds the search tables and what the collector threads share: reporting to the main thread,
 * cancelling, pausing and turning page text into documents. A result or an error is stored in a
 * member, and Synchronize then runs the owner's callback on the main thread while the collector
 * waits, so these members need no lock. Cancel comes from outside and acts through the terminate
 * flag, the HTTP client and a flag under a mutex, whose condition variable wakes a pause.
 */
#include "app/collector/MovieCollectorBaseThread.h"

#include <chrono>

#include "app/foundation/HtmlElementHelpers.h"
#include "platform/text/Encoding.h"

// The loaders get no row count, so the closing row with the empty label is what keeps them from
// reading past the table.
const TLabelValue NicoSortOrders[] = {
    {"投稿が新しい順", "sort=f&order=d"},
    {"投稿が古い順", "sort=f&order=a"},
    {"再生が多い順", "sort=v&order=d"},
    {"再生が少ない順", "sort=v&order=a"},
    {"コメントが新しい順", "sort=n&order=d"},
    {"コメントが古い順", "sort=n&order=a"},
    {"コメントが多い順", "sort=r&order=d"},
    {"コメントが少ない順", "sort=r&order=a"},
    {"マイリストが多い順", "sort=m&order=d"},
    {"マイリストが少ない順", "sort=m&order=a"},
    {"時間が長い順", "sort=l&order=d"},
    {"時間が短い順", "sort=l&order=a"},
    {"", ""},
};

const TLabelValue YoutubeBrowseCategories[] = {
    {"すべてのカテゴリ", "/videos"},
    {"スポーツ", "/sports"},
    {"ニュースと政治", "/news"},
    {"音楽", "/music"},
    {"自動車と乗り物", "/autos"},
    {"コメディ", "/comedy"},
    {"エンターテイメント", "/entertainment"},
    {"映画とアニメ", "/film"},
    {"ゲーム", "/gaming"},
    {"ハウツーとスタイル", "/howto"},
    {"ブログ", "/people"},
    {"ペットと動物", "/pets"},
    {"科学と技術", "/science"},
    {"教育", "/education"},
    {"旅行とイベント", "/travel"},
    {"", ""},
};

const TLabelValue YoutubeBrowseCharts[] = {
    {"話題の動画", "/videos_comment_count"},
    {"評価", "/videos_top_rated"},
    {"再生回数の多いHD動画", "/videos_views_hd"},
    {"再生回数の多い動画", "/videos_views"},
    {"お気に入り登録数の多い動画", "/videos_most_added_to_favorites"},
    {"", ""},
};

const TLabelValue YoutubeBrowsePeriods[] = {
    {"すべての期間", "t=a"}, {"本日", "t=t"}, {"今週", "t=w"}, {"今月", "t=m"}, {"", ""},
};

// Only an empty label ends a table: the row before the last has an empty value and is still a real
// choice.
const TLabelValue YoutubeSearchOrders[] = {
    {"最新", "search_sort=video_date_uploaded"},
    {"再生回数", "search_sort=video_view_count"},
    {"評価", "search_sort=video_avg_rating"},
    {"関連度", ""},
    {"", ""},
};

const TLabelValue YoutubeSearchUploadPeriods[] = {
    {"すべての期間", ""}, {"本日", "uploaded=d"}, {"今週", "uploaded=w"}, {"今月", "uploaded=m"}, {"", ""},
};

const TLabelValue YoutubeSearchDurations[] = {
    {"すべての長さ", ""},
    {"短い(4分未満)", "search_duration=short"},
    {"中間(4分-20分)", "search_duration=medium"},
    {"長い(20分以上)", "search_duration=long"},
    {"", ""},
};

const TLabelValue YoutubeSearchLanguages[] = {
    {"日本語", "search_hl=ja"}, {"英語", "search_hl=en"}, {"韓国語", "search_hl=ko"}, {"すべての言語", ""}, {"", ""},
};

const TLabelValue YoutubeSearchCategories[] = {
    {"すべてのカテゴリ", ""},
    {"エンターテイメント", "search_category=24"},
    {"ゲーム", "search_category=20"},
    {"コメディ", "search_category=23"},
    {"スポーツ", "search_category=17"},
    {"ニュースと政治", "search_category=25"},
    {"ハウツーとスタイル", "search_category=26"},
    {"ブログと人", "search_category=22"},
    {"ペットと動物", "search_category=15"},
    {"映画とアニメ", "search_category=1"},
    {"音楽", "search_category=10"},
    {"科学と技術", "search_category=28"},
    {"教育", "search_category=27"},
    {"自動車と乗り物", "search_category=2"},
    {"旅行とイベント", "search_category=19"},
    {"", ""},
};

// The lock keeps a collector that asks whether a callback is set from meeting a half-done
// assignment.
TMovieFoundEventHolder& TMovieFoundEventHolder::operator=(TMovieFoundEvent event) {
    std::lock_guard lock(mutex_);
    event_ = std::move(event);
    return *this;
}

TMovieFoundEventHolder::operator bool() const {
    std::lock_guard lock(mutex_);
    // The answer can be out of date as soon as the lock is released, so the call operator tests
    // its own copy again.
    return static_cast<bool>(event_);
}

void TMovieFoundEventHolder::operator()(TThread* Sender, const TMovieEntry& Entry, bool& Continue) const {
    TMovieFoundEvent event;
    {
        std::lock_guard lock(mutex_);
        // The copy also keeps the callable alive if the callback replaces the holder's event while
        // it runs.
        event = event_;
    }
    // Called unlocked, so that the callback may set or clear the holder itself.
    if (event) event(Sender, Entry, Continue);
}

TMovieCollectorBaseThread::TMovieCollectorBaseThread(bool CreateSuspended)
    : TCPPThread(CreateSuspended), Pause([this](int milliseconds) { WaitUnlessCancelled(milliseconds); }) {}

void TMovieCollectorBaseThread::Cancel() {
    Terminate();
    // Stop, not Cancel: it also holds when the next page's request has not opened yet.
    Http.Stop();
    {
        std::lock_guard lock(cancelMutex_);
        // Set under the mutex, so that a pause that has just tested the flag and is about to sleep
        // cannot miss the wake-up below.
        cancelRequested_ = true;
    }
    cancelled_.notify_all();
}

bool TMovieCollectorBaseThread::Cancelled() const {
    std::lock_guard lock(cancelMutex_);
    return cancelRequested_;
}

void TMovieCollectorBaseThread::WaitUnlessCancelled(int milliseconds) {
    std::unique_lock lock(cancelMutex_);
    // The condition is tested before sleeping and after each wake-up, so a cancel that came
    // earlier ends the wait at once and a spurious wake-up does not. The flag is not reset, so
    // later pauses end at once too.
    cancelled_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return cancelRequested_; });
}

void TMovieCollectorBaseThread::LoadStringList(const TLabelValue* table, std::vector<AnsiString>& labels) {
    labels.clear();
    for (const TLabelValue* row = table; *row->Label != '\0'; ++row) labels.emplace_back(row->Label);
}

void TMovieCollectorBaseThread::LoadStringMap(const TLabelValue* table, TLabelMap& map) {
    map.clear();
    for (const TLabelValue* row = table; *row->Label != '\0'; ++row) map[AnsiString(row->Label)] = row->Value;
}

void TMovieCollectorBaseThread::ReportError(const std::wstring& message) {
    if (!OnError) return;
    ErrorText = message;
    // The text is passed through the member, which stays unchanged during the call because this
    // thread waits for it.
    Synchronize([this] { OnError(this, ErrorText); });
}

void TMovieCollectorBaseThread::ReportError(const AnsiString& message) { ReportError(platform::Utf8ToWide(message)); }

bool TMovieCollectorBaseThread::NotifyMovieFound(const TMovieEntry& entry) {
    // Set anew for each video, so a callback that leaves it alone, or a holder without a callback,
    // lets the run go on.
    Continue = true;
    Entry = entry;
    Synchronize([this] { OnMovieFound(this, Entry, Continue); });
    return Continue;
}

void TMovieCollectorBaseThread::RunCollector(const std::function<void()>& work) {
    // The quiet error is itself an Exception, so its handler has to stand first; behind the
    // general one it would be reported like the others.
    try {
        work();
    } catch (const EMovieCollectorError&) {
        // The run ends without a word.
    } catch (const Exception& e) {
        ReportError(e.Message);
    }
}

bool TMovieCollectorBaseThread::LoadPage(const AnsiString& text, TComInterface<IHTMLDocument2>& document) {
    // The empty text is tested first, so no document is created for it.
    return !text.empty() && CreateHtmlDocumentFromText(text, &document) == HtmlDocumentResult::Success;
}
