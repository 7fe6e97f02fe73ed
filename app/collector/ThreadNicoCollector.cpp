#include "app/collector/ThreadNicoCollector.h"

#include <boost/regex.hpp>

#include "app/foundation/HtmlElementHelpers.h"
#include "app/foundation/Http.h"
#include "app/foundation/UrlEncoding.h"
#include "app/sites/NicoDownloader.h"
#include "common/SiteHosts.h"
#include "platform/text/Encoding.h"
#include "platform/text/Format.h"

namespace {

// The result item's title link; false when it has none.
bool FindWatchLink(const TComInterface<IHTMLElement>& item, TComInterface<IHTMLElement>& link) {
    return FindElementByTagAndClass(item, L"A", L"watch", link);
}

// The first "digits:digits" of a length's markup. The search does not start again inside the
// leading digit run it tried, so a long run of digits costs one pass.
std::wstring FindDuration(const std::wstring& markup) {
    static const boost::regex clock("([[:digit:]]+:[[:digit:]]+)");
    const std::string text = platform::WideToUtf8(markup);
    boost::smatch match;
    if (!boost::regex_search(text, match, clock)) return std::wstring();
    return platform::Utf8ToWide(match[1].str());
}

}  // namespace

TNicoCollectorThread::TNicoCollectorThread(bool CreateSuspended) : TMovieCollectorBaseThread(CreateSuspended) {
    LoadStringMap(NicoSortOrders, SortTable);
}

void TNicoCollectorThread::SetAccount(const AnsiString& user, const AnsiString& password) {
    User = user;
    Password = password;
}

void TNicoCollectorThread::Run() {
    // A failed log-in reaches OnError with its message, and nothing is searched.
    RunCollector([this] {
        if (!User.empty() && !Password.empty()) NicoLogin(User, Password);
        Collect();
    });
}

void TNicoCollectorThread::Collect() {
    if (SearchType != 0 && SearchType != 1) {
        throw EMovieCollectorError(platform::Format("検索タイプ(%d)は存在しません。", SearchType));
    }
    const auto sort = SortTable.find(SortLabel);
    if (sort == SortTable.end())
        throw EMovieCollectorError(platform::Format("ソート項目(%s)は存在しません。", SortLabel));

    AnsiString prefix = std::string("http://") + sitehosts::kNicoVideoHost + (SearchType == 0 ? "/search/" : "/tag/");
    UrlEncode(platform::WideToUtf8(Keyword.Text()), prefix);
    prefix += "?";
    if (!sort->second.empty()) prefix += sort->second + "&";
    CollectPages(prefix);
}

void TNicoCollectorThread::CollectPages(const AnsiString& prefix) {
    for (int page = 1; !Terminated(); ++page) {
        // Whatever the status, the page that came is read.
        Http.Get(prefix + "page=" + std::to_string(page));
        TComInterface<IHTMLDocument2> document;
        if (!LoadPage(Http.GetResponseText(), document)) return;
        ParseResultPage(document);
        if (Stop) return;
        Pause(kPagePauseMs);
    }
}

void TNicoCollectorThread::ParseResultPage(const TComInterface<IHTMLDocument2>& document) {
    const TComInterface<IHTMLElement> body = document->body();
    if (!body) throw EMovieCollectorError("Bodyエレメントを取得出来ません。");
    HtmlElementList items;
    if (!FindElementsByTagAndClass(body, L"DIV", L"thumb_col_1", items) &&
        !FindElementsByTagAndClass(body, L"DIV", L"thumb_col_2", items) &&
        !FindElementsByTagAndClass(body, L"DIV", L"thumb_col_4", items)) {
        Stop = true;  // the end of the results
        return;
    }

    std::vector<std::wstring> links;
    for (const TComInterface<IHTMLElement>& item : items) {
        TComInterface<IHTMLElement> link;
        links.push_back(FindWatchLink(item, link) ? GetElementAttribute(link, L"href") : std::wstring());
    }
    if (links == PreviousPageLinks) {
        Stop = true;  // the page before once more: there are no further results
        return;
    }
    PreviousPageLinks = std::move(links);

    for (const TComInterface<IHTMLElement>& item : items) {
        if (Stop) return;
        ParseResultItem(item);
    }
}

void TNicoCollectorThread::ParseResultItem(const TComInterface<IHTMLElement>& item) {
    TMovieEntry entry;
    TComInterface<IHTMLElement> link;
    if (FindWatchLink(item, link)) {
        entry.Title = GetElementInnerText(link);
        // Only the site's own relative link to a watch page, as written, names the video.
        static const boost::regex watch("^watch/([[:alnum:]]+)$");
        const std::string href = platform::WideToUtf8(GetElementAttribute(link, L"href"));
        boost::smatch match;
        if (boost::regex_match(href, match, watch)) {
            entry.Url =
                platform::Utf8ToWide(std::string("http://") + sitehosts::kNicoVideoHost + "/watch/" + match[1].str());
        }
    }
    TComInterface<IHTMLElement> length;
    if (FindElementByTagAndClass(item, L"P", L"vinfo_length", length)) {
        const std::wstring markup = length->innerHTML();
        if (!markup.empty()) entry.Duration = FindDuration(markup);
    }
    TComInterface<IHTMLElement> description;
    if (FindElementByTagAndClass(item, L"P", L"vinfo_description", description)) {
        entry.Description = GetElementInnerText(description);
    }
    if (entry.Url.empty() || entry.Title.empty()) return;
    if (!NotifyMovieFound(entry)) Stop = true;
}
