/*
 * Reads broadcasts out of two kinds of timetable page. A programme page is parsed into a document,
 * and its title, member mark and date text fill one TLiveSchedule, the date going through
 * ParseProgramDateTime. The discovery page arrives already parsed; the markup of each child of its
 * list is searched by small hand-written matchers for a link and a start. The matchers share one
 * convention: they take a position by reference and move it forward only when they match, so they
 * chain with &&. Both paths end in a start in UTC.
 */
#include "app/schedule/LiveSchedulePages.h"

#include <array>
#include <cstdint>
#include <cwctype>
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

// The callers pass runs of ASCII digits, so what fails here is a number too large for 32 bits,
// such as 9999999999.
std::int32_t ToInt32(const std::wstring& digits, const char* message) {
    const auto value = platform::ParseNumber<std::int32_t>(digits);
    if (!value) throw Exception(message);
    return *value;
}

// A TDateTime counts days, so the time of day is added as a fraction: 06:00 adds 0.25.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute) {
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, 0, 0);
}

// The groups of the first match of
// "(\d{4})/(\d{2})/(\d{2}).*\d{2}<colon>\d{2}.*(\d{2})<colon>(\d{2})", the dot matching everything.
struct ProgramDateTimeMatch {
    std::wstring year, month, day, hour, minute;
};

// Only ASCII digits count; full-width ones do not. A run that would pass the end of the text is no
// match, and the helpers below lean on that for their own bounds.
bool DigitsAt(std::wstring_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
    }
    return true;
}

// "\d{4}/\d{2}/\d{2}" at `at`.
bool DateAt(std::wstring_view text, std::size_t at) {
    // The last two digits are tested first: once they are known to lie within the text, so do the
    // separators at 4 and 7, which are read without a check of their own.
    return DigitsAt(text, at + 8, 2) && DigitsAt(text, at, 4) && text[at + 4] == L'/' && DigitsAt(text, at + 5, 2) &&
           text[at + 7] == L'/';
}

// "\d{2}<colon>\d{2}" at `at`.
bool TimeAt(std::wstring_view text, std::size_t at, wchar_t colon) {
    // As in DateAt, testing the far end first makes the read of the colon at 2 stay within the
    // text.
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
    // Traced on "2024/05/01 18:30 19:00": the date is at 0, the first time at 11 and the last at
    // 17, so the start is 19:00 on that date.
    std::size_t first = date + kDate;
    while (first < text.size() && !TimeAt(text, first, colon)) ++first;
    if (first == text.size()) return std::nullopt;
    // Cannot wrap below zero, as a whole time was already found at `first`.
    std::size_t last = text.size() - kTime;
    while (!TimeAt(text, last, colon)) --last;  // stops at `first` at the latest
    // The two times must not overlap. With a single time `last` equals `first`; in "12:34:56" the
    // second candidate begins 3 after the first, less than the 5 needed. Both give no match.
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
    // A missing element is an ordinary answer, which lets ParseGatePage try its other layout; an
    // element found empty is an error.
    if (!FindElementByTagAndClass(body, tag, className, element)) return std::nullopt;
    std::wstring markup = element->innerHTML();
    if (markup.empty()) throw Exception(noMarkup);
    return markup;
}

// The discovery page's markup is searched by hand, in time linear in its length: each pattern
// below is written as the expression it stands for. Words compare in any ASCII case.
bool WordAt(std::wstring_view text, std::size_t at, std::wstring_view word) {
    // Comparing the remaining length by subtraction is sound only after `at` is known not to
    // exceed the size, as the type is unsigned.
    if (at > text.size() || text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const wchar_t c = text[at + i];
        // Only the text is folded to lower case, so `word` has to be given in lower case or it
        // never matches.
        if ((c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c) != word[i]) return false;
    }
    return true;
}

std::size_t FindWord(std::wstring_view text, std::size_t from, std::wstring_view word) {
    for (std::size_t at = from; at < text.size(); ++at) {
        if (WordAt(text, at, word)) return at;
    }
    return std::wstring_view::npos;
}

// Stands for \s* in the patterns: it may move by nothing and cannot fail.
std::size_t SkipSpaces(std::wstring_view text, std::size_t at) {
    while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at]))) ++at;
    return at;
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The run of digits at `at` (empty for none); `at` moves past it.
std::wstring_view DigitRun(std::wstring_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    return text.substr(start, at - start);
}

// Exactly `count` digits at `at`; `at` moves past them.
bool Digits(std::wstring_view text, std::size_t& at, std::size_t count, std::wstring& digits) {
    // On failure `at` and `digits` keep their values.
    if (!DigitsAt(text, at, count)) return false;
    digits = std::wstring(text.substr(at, count));
    at += count;
    return true;
}

bool Literal(std::wstring_view text, std::size_t& at, std::wstring_view word) {
    if (!WordAt(text, at, word)) return false;
    at += word.size();
    return true;
}

// Calls `tail(afterTag, attributes)` for each tag "<name ...>" in order until it answers true. Each
// candidate's tag runs to the first ">" after it, so all candidates before that ">" share one tail
// and are tried once.
template <class Tail>
bool ForEachTag(std::wstring_view markup, std::wstring_view opening, Tail tail) {
    // Resuming after the closing bracket, not after the opening, keeps the search linear. In "<h3
    // <h3 a>x" both openings end at the same bracket and would give `tail` the same position, so
    // the second is not tried.
    for (std::size_t from = 0;;) {
        const std::size_t open = FindWord(markup, from, opening);
        if (open == std::wstring_view::npos) return false;
        const std::size_t close = markup.find(L'>', open + opening.size());
        // With no bracket left after this candidate, none is left for later ones either.
        if (close == std::wstring_view::npos) return false;
        // What stands between the name and the bracket; empty for a bare tag.
        const std::wstring_view attributes = markup.substr(open + opening.size(), close - open - opening.size());
        if (tail(close + 1, attributes)) return true;
        from = close + 1;
    }
}

struct LumicastLink {
    std::wstring href, title;
};

// '<h3[^>]*>\s*<a href="([^"]+)"[^>]*>([^<>]+)</a>\s*</h3>'
std::optional<LumicastLink> FindLumicastLink(std::wstring_view markup) {
    std::optional<LumicastLink> link;
    ForEachTag(markup, L"<h3", [&](std::size_t at, std::wstring_view) {
        at = SkipSpaces(markup, at);
        // Moves `at` to the first character of the address, where the copy below starts.
        if (!Literal(markup, at, L"<a href=\"")) return false;
        const std::size_t hrefEnd = markup.find(L'"', at);
        // An empty address does not count, as the pattern asks for at least one character.
        if (hrefEnd == std::wstring_view::npos || hrefEnd == at) return false;
        const std::size_t tagEnd = markup.find(L'>', hrefEnd + 1);
        if (tagEnd == std::wstring_view::npos) return false;
        // Stopping at either bracket keeps the title plain text: a nested tag or a stray ">" ends
        // it here, and the test for "</a>" then refuses this heading and the walk goes on to the
        // next.
        const std::size_t titleEnd = markup.find_first_of(L"<>", tagEnd + 1);
        if (titleEnd == std::wstring_view::npos || titleEnd == tagEnd + 1) return false;
        // A second position walks over the closing tags, as `titleEnd` is still needed to cut out
        // the title.
        std::size_t end = titleEnd;
        if (!Literal(markup, end, L"</a>")) return false;
        end = SkipSpaces(markup, end);
        if (!Literal(markup, end, L"</h3>")) return false;
        link = LumicastLink{std::wstring(markup.substr(at, hrefEnd - at)),
                            std::wstring(markup.substr(tagEnd + 1, titleEnd - tagEnd - 1))};
        return true;
    });
    return link;
}

// '<span[^>]*data-timestamp="(\d+)"[^>]*>': the last such attribute of the first tag that has one.
std::optional<std::wstring> FindTimeStamp(std::wstring_view markup) {
    constexpr std::wstring_view kAttribute = L"data-timestamp=\"";
    std::optional<std::wstring> stamp;
    ForEachTag(markup, L"<span", [&](std::size_t, std::wstring_view attributes) {
        // The scan goes on after a hit because the leading [^>]* is greedy: with values "1" and
        // then "2" in one tag, 2 is the answer. An attribute without digits or without its closing
        // quote leaves an earlier hit in place.
        for (std::size_t at = FindWord(attributes, 0, kAttribute); at != std::wstring_view::npos;
             at = FindWord(attributes, at + 1, kAttribute)) {
            std::size_t end = at + kAttribute.size();
            const std::wstring_view digits = DigitRun(attributes, end);
            if (!digits.empty() && end < attributes.size() && attributes[end] == L'"') stamp = std::wstring(digits);
        }
        // Ends the walk at the first tag with a usable stamp; later tags are not looked at.
        return stamp.has_value();
    });
    return stamp;
}

// '<span[^>]+>(\d{4})/(\d{2})/(\d{2}) (\d{2}):(\d{2})</span>'
std::optional<std::array<std::wstring, 5>> FindJapanDate(std::wstring_view markup) {
    std::array<std::wstring, 5> parts;
    const bool found = ForEachTag(markup, L"<span", [&](std::size_t at, std::wstring_view attributes) {
        // The test for attributes stands for the + in [^>]+, so a bare "<span>" is passed over. A
        // tag that fails halfway may leave some parts filled, which does no harm: a match writes
        // all five anew, and without one they are dropped.
        return !attributes.empty() && Digits(markup, at, 4, parts[0]) && Literal(markup, at, L"/") &&
               Digits(markup, at, 2, parts[1]) && Literal(markup, at, L"/") && Digits(markup, at, 2, parts[2]) &&
               Literal(markup, at, L" ") && Digits(markup, at, 2, parts[3]) && Literal(markup, at, L":") &&
               Digits(markup, at, 2, parts[4]) && Literal(markup, at, L"</span>");
    });
    return found ? std::optional(parts) : std::nullopt;
}

// '<span[^>]+>(\d{2})/(\d{2})/(\d{4}) (\d{1,}):(\d{1,}) (PM|AM) (PDT|PST)</span>'
std::optional<std::array<std::wstring, 7>> FindPacificDate(std::wstring_view markup) {
    // In page order: month, day, year, hour, minute, half of the day, zone.
    std::array<std::wstring, 7> parts;
    const auto run = [&](std::size_t& at, std::wstring& part) {
        // Takes any number of digits, so "7:05" matches as well as "07:05"; a run too long for a
        // number is refused later by ToInt32.
        part = std::wstring(DigitRun(markup, at));
        return !part.empty();
    };
    // `a` and `b` must be equally long, as the length of `a` is used for both. The part keeps the
    // page's letter case, which is why LumicastStart compares it ignoring case.
    const auto oneOf = [&](std::size_t& at, std::wstring_view a, std::wstring_view b, std::wstring& part) {
        if (!WordAt(markup, at, a) && !WordAt(markup, at, b)) return false;
        part = std::wstring(markup.substr(at, a.size()));
        at += a.size();
        return true;
    };
    const bool found = ForEachTag(markup, L"<span", [&](std::size_t at, std::wstring_view attributes) {
        return !attributes.empty() && Digits(markup, at, 2, parts[0]) && Literal(markup, at, L"/") &&
               Digits(markup, at, 2, parts[1]) && Literal(markup, at, L"/") && Digits(markup, at, 4, parts[2]) &&
               Literal(markup, at, L" ") && run(at, parts[3]) && Literal(markup, at, L":") && run(at, parts[4]) &&
               Literal(markup, at, L" ") && oneOf(at, L"pm", L"am", parts[5]) && Literal(markup, at, L" ") &&
               oneOf(at, L"pdt", L"pst", parts[6]) && Literal(markup, at, L"</span>");
    });
    return found ? std::optional(parts) : std::nullopt;
}

// The start of one broadcast of the discovery page from its markup, in UTC; nullopt for a time
// stamp that does not fit 64 bits.
std::optional<TDateTime> LumicastStart(const std::wstring& markup) {
    constexpr const char* kBadNumber = "日付を変換できません。";
    constexpr double kHour = 1.0 / 24;

    // The stamp is tried first because it is already an absolute time and needs no zone. The
    // written dates are read only when there is none.
    if (const std::optional<std::wstring> stamp = FindTimeStamp(markup)) {
        const auto seconds = platform::ParseNumber<std::int64_t>(*stamp);
        // The written dates are not tried instead; the caller drops the broadcast.
        if (!seconds) return std::nullopt;
        return UnixTimeToDateTime(*seconds);
    }
    if (const auto date = FindJapanDate(markup)) {
        const auto& d = *date;
        const TDateTime japan =
            EncodeDateTime(ToInt32(d[0], kBadNumber), ToInt32(d[1], kBadNumber), ToInt32(d[2], kBadNumber),
                           ToInt32(d[3], kBadNumber), ToInt32(d[4], kBadNumber));
        // Japan is 9 hours ahead of UTC all year: 2024/05/01 03:00 becomes 2024/04/30 18:00.
        return japan - 9 * kHour;
    }
    if (const auto date = FindPacificDate(markup)) {
        const auto& d = *date;
        int hour = ToInt32(d[3], kBadNumber);
        // On the 12-hour clock 12 stands for 0, and this has to come before the PM step: 12 AM
        // gives 0, 12 PM gives 12 and 7 PM gives 19.
        if (hour == 12) hour = 0;
        if (platform::SameTextIgnoreCaseW(d[5], L"PM")) hour += 12;
        const TDateTime pacific = EncodeDateTime(ToInt32(d[2], kBadNumber), ToInt32(d[0], kBadNumber),
                                                 ToInt32(d[1], kBadNumber), hour, ToInt32(d[4], kBadNumber));
        // Pacific time is behind UTC, so the offset is added: 05/01 7:00 PM PDT is 19:00 plus 7
        // hours, 02:00 UTC on 05/02.
        return pacific + (platform::SameTextIgnoreCaseW(d[6], L"PDT") ? 7 : 8) * kHour;
    }
    throw Exception("放送開始日時を取得出来ません。");
}

}  // namespace

TComInterface<IHTMLDocument2> ParseTimetablePage(const std::string& html) {
    // Checked before parsing, so that an oversized page costs no parsing time.
    if (html.size() > kMaxTimetablePageBytes) throw Exception(kTimetablePageTooLarge);
    return ParseHtmlDocument(html);
}

void ParseGatePage(const std::string& html, TLiveSchedule& schedule) {
    const TComInterface<IHTMLDocument2> document = ParseTimetablePage(html);
    if (!document) throw Exception("HTMLDocumentのインスタンスを作成できません。");
    std::wstring title = document->title();
    if (title.empty()) throw Exception("タイトルを取得できません。");
    schedule.title = std::move(title);
    const TComInterface<IHTMLElement> body = document->body();
    if (!body) throw Exception("Body elementを取得できません。");

    TComInterface<IHTMLElement> heading;
    // A page without this heading is simply not member-only. The mark is set here but never
    // cleared, so the caller should pass a fresh schedule.
    if (FindElementByPath(body, L"div[2]/div[2]/div/div/h2", heading) &&
        platform::CompareTextIgnoreCaseW(heading->className(), L"onlyk") == 0) {
        schedule.memberOnly = true;
    }

    // Two page layouts are tried in turn. The second is used only when the first element is
    // absent; one that is present but empty raises its own message at once.
    std::optional<std::wstring> dateText =
        MarkupOfFirst(body, L"DIV", L"kaijo", "番組開始時刻を取得出来ません。(Gate)");
    if (!dateText) dateText = MarkupOfFirst(body, L"SPAN", L"date", "番組開始時刻を取得出来ません。(Live)");
    if (!dateText) throw Exception("番組開始時刻を取得出来ません。(TagNotFound)");
    ParseProgramDateTime(*dateText, schedule);
}

void ParseProgramDateTime(const std::wstring& text, TLiveSchedule& schedule) {
    constexpr const char* kBadNumber = "日付に変換できません。(DateTime)";

    // Both times of a text have to use the same kind of colon, as each attempt looks for one kind
    // only. The full-width form is tried when the ASCII one finds nothing.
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
    // The day is added to the finished date, so month and year ends carry over: 2024/05/31 25:30
    // becomes 01:30 on 2024/06/01.
    const TDateTime local = EncodeDateTime(year, month, day, hour, minute) + (nextDay ? 1 : 0);
    schedule.start = LocalToUtc(local);
}

void ParseLumicastEventPage(const TComInterface<IHTMLDocument2>& document, std::vector<TLiveSchedule>& programmes,
                            const TProgrammeLinkRewrite& rewrite) {
    // Emptied before the checks, so a refused document does not leave the broadcasts of an earlier
    // call.
    programmes.clear();
    if (!document) throw Exception("ドキュメントが無効です。");
    const TComInterface<IHTMLElement> body = document->body();
    if (!body) throw Exception("Bodyエレメントを取得出来ません。");
    TComInterface<IHTMLElement> list;
    if (!FindElementByPath(body, kLumicastProgrammeListPath, list)) throw Exception("放送予定一覧を取得出来ません。");
    const TComInterface<IHTMLElementCollection> children = list->children();
    if (!children) throw Exception("放送予定一覧を取得出来ません。");

    int childIndex = 0;
    // The index advances in the loop header, so children passed over by `continue` are counted
    // too. If child 1 of three is dropped, child 2 is reported as index 2 with programme number 1.
    for (HtmlElementCollectionIterator child(children), end; child != end; ++child, ++childIndex) {
        const TComInterface<IHTMLElement> item = *child;
        if (!item) throw Exception("子エレメントを取得できません。");
        const std::wstring markup = item->innerHTML();
        if (markup.empty()) continue;

        const std::optional<LumicastLink> link = FindLumicastLink(markup);
        // Unlike an empty child, one with markup but no link ends the whole walk.
        if (!link) throw Exception("タイトルと放送URLを取得出来ません。");
        TLiveSchedule programme;
        // The address is joined to the host with nothing between them, so it is taken to be a path
        // that begins with a slash.
        programme.url = std::string("http://") + sitehosts::kLumicastWebHost + ToAnsiString(link->href);
        programme.title = link->title + L" - Lumicast";
        const std::optional<TDateTime> start = LumicastStart(markup);
        // Left before the rewrite, so a dropped broadcast takes no number and its links stay
        // untouched.
        if (!start) continue;
        programme.start = *start;

        // The size before appending is the position this broadcast will take.
        const int number = static_cast<int>(programmes.size());
        // The link and the start were read from a copy of the markup, so changing the document now
        // does not affect them. If the rewrite raises, this broadcast is not in the list.
        if (rewrite) rewrite(childIndex, number);
        programmes.push_back(std::move(programme));
    }
}
