/*
 * Turns a search or a category choice into YouTube page URLs, fetches them one after another and
 * reports the videos found in their markup. Run picks Search or BrowseCategory; both check labels
 * against the tables the constructor loads, build a base URL and hand it to CollectPages, which
 * fetches, parses and pauses in a loop. ParseResultPage and ParseResultItem answer that loop
 * through shared members: HitCount holds the item count of the current page, and Stop is set once
 * the receiver wants no more. A page that yields no reportable video ends the run with
 * EMovieCollectorError.
 */
#include "app/collector/ThreadYoutubeCollector.h"

#include <boost/regex.hpp>

#include "app/foundation/HtmlElementCollectionIterator.h"
#include "app/foundation/HtmlElementHelpers.h"
#include "app/foundation/Http.h"
#include "app/foundation/UrlEncoding.h"
#include "common/SiteHosts.h"
#include "platform/text/Encoding.h"
#include "platform/text/Format.h"
#include "platform/text/WideText.h"

namespace {

// Raises the message, the label in place of its "%s", when `label` is not a key of `map`.
void RequireLabel(const AnsiString& label, const TLabelMap& map, const char* message) {
    if (!map.contains(label)) throw EMovieCollectorError(platform::Format(message, label));
}

// "&name=" and the text's UTF-8 form-encoded, when the text is not empty.
void AppendWords(AnsiString& url, const char* name, const std::wstring& text) {
    if (text.empty()) return;
    url += "&";
    url += name;
    UrlEncode(platform::WideToUtf8(text), url);
}

// "&" and the label's value, when both are not empty. The label was checked.
void AppendFilter(AnsiString& url, const AnsiString& label, const TLabelMap& map) {
    // Search does not check an empty label, so it must not reach at(), which expects a key of the
    // table.
    if (label.empty()) return;
    const AnsiString& value = map.at(label);
    // The table's value is added unencoded, so it has to hold the whole parameter, name and "="
    // included.
    if (!value.empty()) url += "&" + value;
}

// The first non-empty "title" of the elements at `path` below the item.
std::wstring FirstTitleAlong(const TComInterface<IHTMLElement>& item, const wchar_t* path) {
    HtmlElementList elements;
    FindElementsByPath(item, path, elements);
    for (const TComInterface<IHTMLElement>& element : elements) {
        std::wstring title = GetElementAttribute(element, L"title");
        if (!title.empty()) return title;
    }
    return std::wstring();
}

// The "title" of the first element with that tag and class below the item.
std::wstring TitleOf(const TComInterface<IHTMLElement>& item, const wchar_t* tag, const wchar_t* className) {
    TComInterface<IHTMLElement> element;
    if (!FindElementByTagAndClass(item, tag, className, element)) return std::wstring();
    // Only the first match counts: when its title is empty, later elements are not tried, unlike
    // in FirstTitleAlong.
    return GetElementAttribute(element, L"title");
}

// The inner text of the first element with that tag and class below the item.
std::wstring InnerTextOf(const TComInterface<IHTMLElement>& item, const wchar_t* tag, const wchar_t* className) {
    TComInterface<IHTMLElement> element;
    if (!FindElementByTagAndClass(item, tag, className, element)) return std::wstring();
    return GetElementInnerText(element);
}

}  // namespace

TYoutubeCollectorThread::TYoutubeCollectorThread(bool CreateSuspended) : TMovieCollectorBaseThread(CreateSuspended) {
    LoadStringMap(YoutubeBrowseCategories, BrowseCategories);
    LoadStringMap(YoutubeBrowseCharts, BrowseCharts);
    LoadStringMap(YoutubeBrowsePeriods, BrowsePeriods);
    LoadStringMap(YoutubeSearchUploadPeriods, SearchUploadPeriods);
    LoadStringMap(YoutubeSearchOrders, SearchOrders);
    LoadStringMap(YoutubeSearchDurations, SearchDurations);
    LoadStringMap(YoutubeSearchLanguages, SearchLanguages);
    LoadStringMap(YoutubeSearchCategories, SearchCategories);
}

void TYoutubeCollectorThread::SetSearchParameters(const WideString& query, const WideString& exactQuery,
                                                  const WideString& orQuery, const WideString& orQuery2,
                                                  const AnsiString& sort, const AnsiString& duration,
                                                  const AnsiString& language, const AnsiString& category,
                                                  const AnsiString& uploaded, bool highDefinition) {
    Query = query;
    ExactQuery = exactQuery;
    OrQuery = orQuery;
    OrQuery2 = orQuery2;
    Sort = sort;
    Duration = duration;
    Language = language;
    Category = category;
    Uploaded = uploaded;
    HighDefinition = highDefinition;
}

void TYoutubeCollectorThread::SetCategoryParameters(const AnsiString& category, const AnsiString& chart,
                                                    const AnsiString& period) {
    Category = category;
    Sort = chart;
    Uploaded = period;
    // Run takes a non-empty Query for a search, so one left over from SetSearchParameters would
    // win over the category.
    Query = WideString();
    ExactQuery = WideString();
    OrQuery = WideString();
    OrQuery2 = WideString();
    Duration.clear();
    Language.clear();
}

void TYoutubeCollectorThread::Run() {
    RunCollector([this] {
        // Query alone selects a search; words held only in ExactQuery, OrQuery or OrQuery2 do not.
        // With Query and Category both empty the run makes no request.
        if (!Query.Text().empty()) {
            Search();
        } else if (!Category.empty()) {
            BrowseCategory();
        }
    });
}

void TYoutubeCollectorThread::Search() {
    // An empty label asks for nothing.
    if (!Category.empty()) RequireLabel(Category, SearchCategories, "カテゴリ(%s)は存在しません。");
    if (!Sort.empty()) RequireLabel(Sort, SearchOrders, "ソート項目(%s)は存在しません。");
    if (!Duration.empty()) RequireLabel(Duration, SearchDurations, "再生時間(%s)は存在しません。");
    if (!Uploaded.empty()) RequireLabel(Uploaded, SearchUploadPeriods, "追加日(%s)は存在しません。");
    if (!Language.empty()) RequireLabel(Language, SearchLanguages, "言語(%s)は存在しません。");

    // The base already holds "?" and two parameters, which is why everything added later, the page
    // number included, can start with "&".
    AnsiString url =
        std::string("http://") + sitehosts::kYoutubeWatchHost + "/results?search_type=videos&search_filter=0";
    if (const std::wstring query = Query.Text(); !query.empty()) {
        AppendWords(url, "search_query=", query);
        AppendWords(url, "and_queries=", query);
    }
    AppendWords(url, "or_queries=", OrQuery.Text());
    AppendWords(url, "exact_query=", ExactQuery.Text());
    AppendWords(url, "or_queries=", OrQuery2.Text());
    AppendFilter(url, Category, SearchCategories);
    AppendFilter(url, Sort, SearchOrders);
    AppendFilter(url, Duration, SearchDurations);
    AppendFilter(url, Uploaded, SearchUploadPeriods);
    AppendFilter(url, Language, SearchLanguages);
    if (HighDefinition) url += "&high_definition=1";
    // Gives "&page=1" up to "&page=50" at the end of the URL.
    CollectPages(url, "page=", 50);
}

void TYoutubeCollectorThread::BrowseCategory() {
    // Every label must be in its table, an empty one too. The chart and the period choose
    // nothing of the page.
    RequireLabel(Category, BrowseCategories, "カテゴリ(%s)は存在しません。");
    RequireLabel(Sort, BrowseCharts, "ソート項目(%s)は存在しません。");
    RequireLabel(Uploaded, BrowsePeriods, "期間指定(%s)は存在しません。");
    // The category's value follows the host directly, so it has to start with "/". With no page
    // parameter and a limit of 0, CollectPages fetches this URL unchanged and returns after it,
    // since 1 >= 0.
    CollectPages(std::string("http://") + sitehosts::kYoutubeWatchHost + BrowseCategories.at(Category), "", 0);
}

void TYoutubeCollectorThread::CollectPages(const AnsiString& baseUrl, const AnsiString& pageParameter,
                                           std::int32_t maximumPages) {
    // Termination is looked at before each request, so a request or pause already under way
    // finishes first.
    for (std::int32_t page = 1; !Terminated(); ++page) {
        AnsiString url = baseUrl;
        if (!pageParameter.empty()) url += "&" + pageParameter + std::to_string(page);
        // Whatever the status, the page that came is read.
        Http.Get(url);
        TComInterface<IHTMLDocument2> document;
        // A page that cannot be loaded ends the run quietly, while a loaded page without a
        // reportable video raises an error in ParseResultPage.
        if (!LoadPage(Http.GetResponseText(), document)) return;
        ParseResultPage(document);
        // Has to follow ParseResultPage, which sets both Stop and HitCount for this page. With a
        // limit of 50, page 50 is still read and then ends the loop. The pause below is reached
        // only when another page is due.
        if (!HasNextPage(document) || Stop || page >= maximumPages || HitCount == 0) return;
        Pause(kPagePauseMs);
    }
}

// Judges by the pager's markup alone. A missing body, pager or link counts as no further page, so
// an unknown layout ends the run after the current page instead of asking for pages that may not
// exist.
bool TYoutubeCollectorThread::HasNextPage(const TComInterface<IHTMLDocument2>& document) {
    const TComInterface<IHTMLElement> body = document->body();
    if (!body) return false;
    TComInterface<IHTMLElement> pager;
    if (!FindElementByTagAndClass(body, L"DIV", L"yt-uix-pager", pager)) return false;
    const TComInterface<IHTMLElementCollection> children = pager->children();
    if (!children) return false;
    TComInterface<IHTMLElement> lastLink;
    for (HtmlElementCollectionIterator child(children), end; child != end; ++child) {
        const TComInterface<IHTMLElement>& element = *child;
        // Overwritten by each link in turn, so the last one remains. Only direct children of the
        // pager are looked at, and null or other elements between the links are skipped.
        if (element && platform::SameTextIgnoreCaseW(element->tagName(), L"a")) lastLink = element;
    }
    // The pager's last link is the current page's button when there is no further page.
    return lastLink && GetElementClassName(lastLink).find(L"yt-uix-button-toggled") == std::wstring::npos;
}

void TYoutubeCollectorThread::ParseResultPage(const TComInterface<IHTMLDocument2>& document) {
    // Cleared before anything can throw, so a page without a body does not keep the count of the
    // page before.
    HitCount = 0;
    const TComInterface<IHTMLElement> body = document->body();
    if (!body) throw EMovieCollectorError("BODYエレメントを取得出来ません。");
    HtmlElementList items;
    // The site's layouts over the years; the first class that finds any item is used alone.
    for (const wchar_t* itemClass :
         {L"result-item-video", L"browse-item", L"video-card", L"yt-lockup2-video", L"context-data-item"}) {
        if (FindElementsByClass(body, itemClass, items)) break;
    }
    // Counts the items found, not those reported; the two differ when an item has no watch link or
    // no title.
    HitCount = static_cast<std::int32_t>(items.size());
    int reported = 0;
    for (const TComInterface<IHTMLElement>& item : items) {
        // ParseResultItem sets Stop during this loop, and the rest of the page is then dropped.
        if (Stop) break;
        if (ParseResultItem(item)) ++reported;
    }
    // Reached when no layout class matched, when no item gave both a link and a title, or when no
    // OnMovieFound handler is set. Videos reported from earlier pages stay reported.
    if (reported == 0) throw EMovieCollectorError("動画情報の取得に失敗しました。");
}

bool TYoutubeCollectorThread::ParseResultItem(const TComInterface<IHTMLElement>& item) {
    // Holds only what is inside the item; a link in the item's own attributes is not seen.
    const std::string markup = platform::WideToUtf8(item->innerHTML());
    if (markup.empty()) return false;
    // A run of identifier characters after a literal opening: it never backtracks.
    static const boost::regex watch("watch\\?v=([[:alnum:]\\-_]+)");
    boost::smatch match;
    // The first link in the item decides. The match stops at the first character outside the set,
    // so "watch?v=ab-1&amp;x=2" captures "ab-1", and the URL built below from that capture carries
    // no other parameters.
    if (!boost::regex_search(markup, match, watch)) return false;

    TMovieEntry entry;
    entry.Url =
        platform::Utf8ToWide(std::string("http://") + sitehosts::kYoutubeWatchHost + "/watch?v=" + match[1].str());
    // The first of four places tried for the title. The later ones are consulted only while it is
    // still empty, so their order is their priority.
    entry.Title = FirstTitleAlong(item, L"DIV/DIV/H3/A");
    HtmlElementList paragraphs;
    // The description is the second paragraph, so an item with fewer than two keeps an empty one.
    // That does not stop it from being reported; neither does an empty duration or author.
    if (FindElementsByPath(item, L"DIV/P", paragraphs) && paragraphs.size() >= 2) {
        entry.Description = GetElementInnerText(paragraphs[1]);
    }
    entry.Duration = InnerTextOf(item, L"SPAN", L"video-time");
    entry.Author = InnerTextOf(item, L"a", L"yt-user-name");
    if (entry.Title.empty()) entry.Title = TitleOf(item, L"A", L"lohp-video-link");
    if (entry.Title.empty()) entry.Title = TitleOf(item, L"A", L"content-item-title");
    if (entry.Title.empty()) entry.Title = FirstTitleAlong(item, L"DIV/H3/A");

    // False keeps the item out of the caller's count, which decides whether the page is treated as
    // a failure.
    if (!OnMovieFound || entry.Url.empty() || entry.Title.empty()) return false;
    // A refusal still counts as reported. If the first item of a page sets Stop, ParseResultPage
    // therefore sees one report and does not throw, and CollectPages ends normally.
    if (!NotifyMovieFound(entry)) Stop = true;
    return true;
}
