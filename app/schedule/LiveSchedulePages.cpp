#include "app/schedule/LiveSchedulePages.h"

#include <boost/regex.hpp>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/browser/HtmlElementPath.h"
#include "app/foundation/HtmlElementCollectionIterator.h"
#include "app/foundation/HtmlElementHelpers.h"
#include "app/foundation/UrlEncoding.h"
#include "common/SiteHosts.h"
#include "common/TimeConversion.h"
#include "platform/text/Number.h"
#include "platform/text/WideText.h"
#include "platform/vcl/Exception.h"

namespace {

// The discovery page's patterns: Perl syntax, any case, searched anywhere, the dot matching line
// breaks too.
constexpr auto kAnyCase = boost::regex_constants::perl | boost::regex_constants::mod_s | boost::regex_constants::icase;

std::int32_t ToInt32(const std::wstring& digits, const char* message) {
    const auto value = platform::ParseNumber<std::int32_t>(digits);
    if (!value) throw Exception(message);
    return *value;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute) {
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, 0, 0);
}

// The groups of the first match of
// "(\d{4})/(\d{2})/(\d{2}).*\d{2}<colon>\d{2}.*(\d{2})<colon>(\d{2})", the dot matching everything.
struct ProgramDateTimeMatch {
    std::wstring year, month, day, hour, minute;
};

bool DigitsAt(std::wstring_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
    }
    return true;
}

// "\d{4}/\d{2}/\d{2}" at `at`.
bool DateAt(std::wstring_view text, std::size_t at) {
    return DigitsAt(text, at + 8, 2) && DigitsAt(text, at, 4) && text[at + 4] == L'/' && DigitsAt(text, at + 5, 2) &&
           text[at + 7] == L'/';
}

// "\d{2}<colon>\d{2}" at `at`.
bool TimeAt(std::wstring_view text, std::size_t at, wchar_t colon) {
    return DigitsAt(text, at + 3, 2) && DigitsAt(text, at, 2) && text[at + 2] == colon;
}

// Found in one pass, as the backtracking search would take minutes over a long text of dates and
// give up. The pattern's first match starts at the first date of the text when a time follows it
// that ends before the text's last time begins (a later date has no earlier time after it), and
// the greedy dots make that last time the captured one.
std::optional<ProgramDateTimeMatch> FindProgramDateTime(std::wstring_view text, wchar_t colon) {
    constexpr std::size_t kDate = 10, kTime = 5;
    std::size_t date = 0;
    while (date < text.size() && !DateAt(text, date)) ++date;
    if (date == text.size()) return std::nullopt;
    std::size_t first = date + kDate;
    while (first < text.size() && !TimeAt(text, first, colon)) ++first;
    if (first == text.size()) return std::nullopt;
    std::size_t last = text.size() - kTime;
    while (!TimeAt(text, last, colon)) --last;  // stops at `first` at the latest
    if (last < first + kTime) return std::nullopt;
    const auto piece = [&](std::size_t at, std::size_t length) { return std::wstring(text.substr(at, length)); };
    return ProgramDateTimeMatch{piece(date, 4), piece(date + 5, 2), piece(date + 8, 2), piece(last, 2),
                                piece(last + 3, 2)};
}

// The inner markup of the first element of that tag and class below the body; nullopt when there
// is none, and `noMarkup` raised when it has no markup.
std::optional<std::wstring> MarkupOfFirst(const TComInterface<IHTMLElement>& body, const wchar_t* tag,
                                          const wchar_t* className, const char* noMarkup) {
    TComInterface<IHTMLElement> element;
    if (!FindElementByTagAndClass(body, tag, className, element)) return std::nullopt;
    std::wstring markup = element->innerHTML();
    if (markup.empty()) throw Exception(noMarkup);
    return markup;
}

// The start of one broadcast of the discovery page from its markup, in UTC; nullopt for a time
// stamp that does not fit 64 bits.
std::optional<TDateTime> LumicastStart(const std::wstring& markup) {
    static const boost::wregex timeStamp(L"<span[^>]*data-timestamp=\"(\\d+)\"[^>]*>", kAnyCase);
    static const boost::wregex japanDate(L"<span[^>]+>(\\d{4})/(\\d{2})/(\\d{2}) (\\d{2}):(\\d{2})</span>", kAnyCase);
    static const boost::wregex pacificDate(
        L"<span[^>]+>(\\d{2})/(\\d{2})/(\\d{4}) (\\d{1,}):(\\d{1,}) (PM|AM) (PDT|PST)</span>", kAnyCase);
    constexpr const char* kBadNumber = "日付を変換できません。";
    constexpr double kHour = 1.0 / 24;

    boost::wsmatch match;
    if (boost::regex_search(markup, match, timeStamp)) {
        const auto seconds = platform::ParseNumber<std::int64_t>(match.str(1));
        if (!seconds) return std::nullopt;
        return UnixTimeToDateTime(*seconds);
    }
    if (boost::regex_search(markup, match, japanDate)) {
        const TDateTime japan = EncodeDateTime(ToInt32(match.str(1), kBadNumber), ToInt32(match.str(2), kBadNumber),
                                               ToInt32(match.str(3), kBadNumber), ToInt32(match.str(4), kBadNumber),
                                               ToInt32(match.str(5), kBadNumber));
        return japan - 9 * kHour;
    }
    if (boost::regex_search(markup, match, pacificDate)) {
        int hour = ToInt32(match.str(4), kBadNumber);
        if (hour == 12) hour = 0;
        if (platform::SameTextIgnoreCaseW(match.str(6), L"PM")) hour += 12;
        const TDateTime pacific =
            EncodeDateTime(ToInt32(match.str(3), kBadNumber), ToInt32(match.str(1), kBadNumber),
                           ToInt32(match.str(2), kBadNumber), hour, ToInt32(match.str(5), kBadNumber));
        return pacific + (platform::SameTextIgnoreCaseW(match.str(7), L"PDT") ? 7 : 8) * kHour;
    }
    throw Exception("放送開始日時を取得出来ません。");
}

}  // namespace

void ParseGatePage(const std::string& html, TLiveSchedule& schedule) {
    const TComInterface<IHTMLDocument2> document = ParseHtmlDocument(html);
    if (!document) throw Exception("HTMLDocumentのインスタンスを作成できません。");
    std::wstring title = document->title();
    if (title.empty()) throw Exception("タイトルを取得できません。");
    schedule.title = std::move(title);
    const TComInterface<IHTMLElement> body = document->body();
    if (!body) throw Exception("Body elementを取得できません。");

    TComInterface<IHTMLElement> heading;
    if (FindElementByPath(body, L"div[2]/div[2]/div/div/h2", heading) &&
        platform::CompareTextIgnoreCaseW(heading->className(), L"onlyk") == 0) {
        schedule.memberOnly = true;
    }

    std::optional<std::wstring> dateText =
        MarkupOfFirst(body, L"DIV", L"kaijo", "番組開始時刻を取得出来ません。(Gate)");
    if (!dateText) dateText = MarkupOfFirst(body, L"SPAN", L"date", "番組開始時刻を取得出来ません。(Live)");
    if (!dateText) throw Exception("番組開始時刻を取得出来ません。(TagNotFound)");
    ParseProgramDateTime(*dateText, schedule);
}

void ParseProgramDateTime(const std::wstring& text, TLiveSchedule& schedule) {
    constexpr const char* kBadNumber = "日付に変換できません。(DateTime)";

    std::optional<ProgramDateTimeMatch> match = FindProgramDateTime(text, L':');
    if (!match) match = FindProgramDateTime(text, L'\uFF1A');
    if (!match) throw Exception("パターンにマッチしません。(DateTime)");
    const std::int32_t year = ToInt32(match->year, kBadNumber);
    const std::int32_t month = ToInt32(match->month, kBadNumber);
    const std::int32_t day = ToInt32(match->day, kBadNumber);
    std::int32_t hour = ToInt32(match->hour, kBadNumber);
    const std::int32_t minute = ToInt32(match->minute, kBadNumber);
    // The site writes the small hours after midnight as 24:00 and later of the day before.
    const bool nextDay = hour >= 24;
    if (nextDay) hour -= 24;
    const TDateTime local = EncodeDateTime(year, month, day, hour, minute) + (nextDay ? 1 : 0);
    schedule.start = LocalToUtc(local);
}

void ParseLumicastEventPage(const TComInterface<IHTMLDocument2>& document, std::vector<TLiveSchedule>& programmes,
                            const TProgrammeLinkRewrite& rewrite) {
    static const boost::wregex link(L"<h3[^>]*>\\s*<a href=\"([^\"]+)\"[^>]*>([^<>]+)</a>\\s*</h3>", kAnyCase);

    programmes.clear();
    if (!document) throw Exception("ドキュメントが無効です。");
    const TComInterface<IHTMLElement> body = document->body();
    if (!body) throw Exception("Bodyエレメントを取得出来ません。");
    TComInterface<IHTMLElement> list;
    if (!FindElementByPath(body, kLumicastProgrammeListPath, list)) throw Exception("放送予定一覧を取得出来ません。");
    const TComInterface<IHTMLElementCollection> children = list->children();
    if (!children) throw Exception("放送予定一覧を取得出来ません。");

    int childIndex = 0;
    for (HtmlElementCollectionIterator child(children), end; child != end; ++child, ++childIndex) {
        const TComInterface<IHTMLElement> item = *child;
        if (!item) throw Exception("子エレメントを取得できません。");
        const std::wstring markup = item->innerHTML();
        if (markup.empty()) continue;

        boost::wsmatch match;
        if (!boost::regex_search(markup, match, link)) throw Exception("タイトルと放送URLを取得出来ません。");
        TLiveSchedule programme;
        programme.url = std::string("http://") + sitehosts::kLumicastWebHost + ToAnsiString(match.str(1));
        programme.title = match.str(2) + L" - Lumicast";
        const std::optional<TDateTime> start = LumicastStart(markup);
        if (!start) continue;
        programme.start = *start;

        const int number = static_cast<int>(programmes.size());
        if (rewrite) rewrite(childIndex, number);
        programmes.push_back(std::move(programme));
    }
}
