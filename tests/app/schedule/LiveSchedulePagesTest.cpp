#include <gtest/gtest.h>

#include <boost/regex.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/HtmlElementHelpers.h"
#include "app/schedule/LiveSchedulePages.h"
#include "platform/text/Encoding.h"
#include "platform/vcl/DateTime.h"
#include "platform/vcl/Exception.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/HostilePages.h"
#include "tests/support/TimeZoneScope.h"

namespace {

// Minutes are what the pages give; seconds show that nothing else slipped in.
std::string Text(TDateTime value) { return FormatDateTime("yyyy/mm/dd hh:nn:ss", value); }

// --- niconico live programme pages -------------------------------------------------------------

// A programme page: the heading that marks member-only broadcasts lies at
// div[2]/div[2]/div/div/h2 below the body; `dates` holds the date elements.
std::string GatePage(const std::string& headingClass, const std::string& dates,
                     const std::string& title = "夜の生放送 - ニコニコ生放送") {
    return "<html><head><title>" + title +
           "</title></head><body>"
           "<div id=\"header\">niconico</div>"
           "<div><div>menu</div><div><div><div><h2 class=\"" +
           headingClass + "\">夜の生放送</h2></div></div></div>" + dates + "</div></body></html>";
}

class GatePageTest : public testing::Test {
protected:
    TLiveSchedule Parse(const std::string& html) {
        TLiveSchedule schedule;
        schedule.url = "http://live.nicovideo.jp/watch/lv100";
        ParseGatePage(html, schedule);
        return schedule;
    }
    std::string ErrorOf(const std::string& html) {
        return MessageOf<Exception>([&] { Parse(html); });
    }

    TimeZoneScope tokyo{"Asia/Tokyo"};
};

TEST_F(GatePageTest, ReadsTheWholeTitleTheMarkAndTheStartOfTheFirstKaijoDivision) {
    // The date span comes first in the page, yet the division wins.
    const TLiveSchedule schedule =
        Parse(GatePage("onlyk",
                       "<span class=\"date\">2011/03/01 10:00 - 11:00</span>"
                       "<div class=\"info kaijo\">開場:2011/03/05 20:50 開演:<b>21:00</b></div>"
                       "<div class=\"kaijo\">2011/03/09 10:00 - 11:00</div>",
                       "夜の生放送 &amp; 雑談 - ニコニコ生放送"));
    EXPECT_EQ(schedule.url, "http://live.nicovideo.jp/watch/lv100");
    EXPECT_EQ(schedule.title, L"夜の生放送 & 雑談 - ニコニコ生放送");
    EXPECT_TRUE(schedule.memberOnly);
    EXPECT_EQ(Text(schedule.start), "2011/03/05 12:00:00");

    // Without a division the date span gives the time.
    EXPECT_EQ(Text(Parse(GatePage("", "<span class=\"date\">2011/03/01 10:00 - 11:00</span>")).start),
              "2011/03/01 02:00:00");
}

TEST_F(GatePageTest, OnlyTheHeadingAtItsPlaceWithTheClassOnlykInAnyCaseMarksMemberOnly) {
    const std::string dates = "<div class=\"kaijo\">2011/03/05 20:50 - 21:00</div>";
    const std::pair<std::string, bool> cases[] = {
        {GatePage("onlyk", dates), true},
        {GatePage("ONLYK", dates), true},
        {GatePage("OnlyK", dates), true},
        {GatePage("onlyk free", dates), false},
        {GatePage("free", dates), false},
        {GatePage("", dates), false},
        // The heading one level off its place.
        {"<html><head><title>t</title></head><body><div></div><div><div></div><div><div>"
         "<h2 class=\"onlyk\">x</h2></div></div></div>" +
             dates + "</body></html>",
         false},
    };
    for (const auto& [html, memberOnly] : cases) EXPECT_EQ(Parse(html).memberOnly, memberOnly) << html;
}

TEST_F(GatePageTest, MissingPartsRaiseTheirMessages) {
    const std::pair<std::string, std::string> cases[] = {
        {GatePage("", "<p class=\"kaijo\">2011/03/05 20:50 - 21:00</p>"),
         "番組開始時刻を取得出来ません。(TagNotFound)"},
        {GatePage("", "<div class=\"kaijo\"></div><span class=\"date\">2011/03/05 20:50 - 21:00</span>"),
         "番組開始時刻を取得出来ません。(Gate)"},
        {GatePage("", "<span class=\"date\"></span>"), "番組開始時刻を取得出来ません。(Live)"},
        {GatePage("", "<div class=\"kaijo\">2011/03/05 20:50</div>"), "パターンにマッチしません。(DateTime)"},
        {"<html><body><div class=\"kaijo\">2011/03/05 20:50 - 21:00</div></body></html>", "タイトルを取得できません。"},
    };
    for (const auto& [html, message] : cases) EXPECT_EQ(ErrorOf(html), message) << html;
}

// Notices between the heading and the dates that each leave an element open nest the page past
// the parser's depth bound: the dates below them are read as browsers find them, the heading
// above keeps its place.
TEST_F(GatePageTest, DatesBelowNoticesLeftOpenAreRead) {
    for (const LeftOpen kind : kLeftOpenKinds) {
        for (const std::size_t items : {600, 2000}) {
            SCOPED_TRACE(testing::Message() << LeftOpenName(kind) << " " << items);
            const std::string notices = LeftOpenItems(kind, items, [](std::size_t i) {
                return "<a href=\"/watch/lv" + std::to_string(i) + "\">告知 " + std::to_string(i) + "</a>";
            });
            const std::string page = GatePage("onlyk", notices + "<div class=\"kaijo\">2011/03/05 20:50 - 21:00</div>");
            TLiveSchedule schedule;
            EXPECT_EQ(MessageOf<Exception>([&] { schedule = Parse(page); }), "");
            EXPECT_EQ(schedule.title, L"夜の生放送 - ニコニコ生放送");
            EXPECT_TRUE(schedule.memberOnly);
            EXPECT_EQ(Text(schedule.start), "2011/03/05 12:00:00");
        }
    }
}

// --- The date text of a programme page ---------------------------------------------------------

class ProgramDateTimeTest : public testing::Test {
protected:
    static TDateTime Start(const std::wstring& text) {
        TLiveSchedule schedule;
        ParseProgramDateTime(text, schedule);
        return schedule.start;
    }

    TimeZoneScope tokyo{"Asia/Tokyo"};
};

TEST_F(ProgramDateTimeTest, TheFirstDateWithTwoTimesAfterItAndTheLastTimeGiveTheStart) {
    const std::pair<const wchar_t*, const char*> cases[] = {
        // 25:30 is 01:30 of the next day, Tokyo time.
        {L"2011/03/05 20:50 開場 … 25:30 開演", "2011/03/05 16:30:00"},
        {L"2011/03/05 20:50 - 24:00", "2011/03/05 15:00:00"},
        {L"2011/03/31 23:00 - 24:10", "2011/03/31 15:10:00"},
        {L"2011/12/31 23:00 - 24:00", "2011/12/31 15:00:00"},
        // Every time between the date and the last one is passed over, line breaks included.
        {L"2011/03/05\r\n開場 20:50\r\n開演 21:00\r\n終了 23:10", "2011/03/05 14:10:00"},
        // A date with a single time after it takes the later date's times.
        {L"2011/03/04 - 2011/03/05 20:50 21:00", "2011/03/04 12:00:00"},
        {L"放送日 2011/03/05 開場 20：50 開演 21：00", "2011/03/05 12:00:00"},
        {L"<b>2011/03/05</b> 開場 <span>20:50</span> 開演 <span>21:30</span>", "2011/03/05 12:30:00"},
    };
    for (const auto& [text, utc] : cases) EXPECT_EQ(Text(Start(text)), utc) << text;
}

TEST_F(ProgramDateTimeTest, TextsThatMatchNeitherPatternAreRefused) {
    for (const wchar_t* text : {
             L"2011/03/05 20:50",
             L"2011/03/05 20:50 開演",
             L"20:50 - 21:00 2011/03/05",
             L"2011-03-05 20:50 - 21:00",
             L"2011/3/5 20:50 - 21:00",
             // The colons must be of one kind.
             L"2011/03/05 20：50 - 21:00",
             // Full-width digits are no digits.
             L"２０１１/03/05 20:50 - 21:00",
             L"",
         }) {
        EXPECT_EQ(MessageOf<Exception>([&] { Start(text); }), "パターンにマッチしません。(DateTime)") << text;
    }
}

TEST_F(ProgramDateTimeTest, ImpossibleDatesAndTimesRaiseTheConversionError) {
    for (const wchar_t* text : {
             L"2011/13/05 20:50 - 21:00",
             L"2011/02/30 20:50 - 21:00",
             L"2011/03/05 20:50 - 21:75",
             L"2011/03/05 20:50 - 48:00",
             L"0000/03/05 20:50 - 21:00",
         }) {
        EXPECT_THROW(Start(text), EConvertError) << text;
    }
}

// The outcome of reading the text: the start, or the error.
std::string Outcome(const std::wstring& text) {
    try {
        TLiveSchedule schedule;
        ParseProgramDateTime(text, schedule);
        return Text(schedule.start);
    } catch (const EConvertError&) {
        return "EConvertError";
    } catch (const Exception& e) {
        return e.Message;
    }
}

// What the site's two patterns find in the text, as a text of that date and time alone.
std::optional<std::wstring> PatternMatch(const std::wstring& text) {
    constexpr auto kDotAll = boost::regex_constants::perl | boost::regex_constants::mod_s;
    static const boost::wregex patterns[] = {
        boost::wregex(L"(\\d{4})/(\\d{2})/(\\d{2}).*\\d{2}:\\d{2}.*(\\d{2}):(\\d{2})", kDotAll),
        boost::wregex(L"(\\d{4})/(\\d{2})/(\\d{2}).*\\d{2}\uFF1A\\d{2}.*(\\d{2})\uFF1A(\\d{2})", kDotAll),
    };
    for (const boost::wregex& pattern : patterns) {
        boost::wsmatch match;
        if (!boost::regex_search(text, match, pattern)) continue;
        return match.str(1) + L"/" + match.str(2) + L"/" + match.str(3) + L" 00:00 " + match.str(4) + L":" +
               match.str(5);
    }
    return std::nullopt;
}

TEST(ProgramDateTimeScanTest, FindsWhatTheSitesPatternsFind) {
    TimeZoneScope utc("UTC");
    const wchar_t* pieces[] = {L"2011/03/05", L"1999/12/31", L"2011/13/05", L"20:50", L"25:30",
                               L"21\uFF1A00", L"0",          L"7",          L"/",     L":",
                               L"\uFF1A",     L" ",          L"\n",         L"\u5834"};
    std::uint32_t seed = 46;
    const auto next = [&seed](std::uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    int matched = 0;
    for (int i = 0; i < 20000; ++i) {
        std::wstring text;
        for (std::uint32_t n = next(12); n > 0; --n) text += pieces[next(std::size(pieces))];
        const std::optional<std::wstring> match = PatternMatch(text);
        if (match) ++matched;
        EXPECT_EQ(Outcome(text), match ? Outcome(*match) : "パターンにマッチしません。(DateTime)") << text.size();
    }
    EXPECT_GT(matched, 1000);
}

TEST(ProgramDateTimeScanTest, ALongTextOfDatesIsReadInOnePass) {
    TimeZoneScope utc("UTC");
    std::wstring dates;
    for (int i = 0; i < 100000; ++i) dates += L"2011/03/05 ";
    EXPECT_EQ(Outcome(dates + L"20:50"), "パターンにマッチしません。(DateTime)");
    EXPECT_EQ(Outcome(dates + L"20:50 21:00"), "2011/03/05 21:00:00");
}

// --- The Lumicast discovery page ---------------------------------------------------------------

// One listed broadcast: its heading link and the spans that carry the time.
std::string Item(const std::string& path, const std::string& title, const std::string& timeSpans) {
    return "<li><div class=\"thumb\"><a href=\"" + path + "\"><img src=\"t.jpg\"></a></div>" +
           "<div class=\"info\"><h3 class=\"title\">\n  <a href=\"" + path + "\" class=\"event\">" + title +
           "</a>\n</h3><p>" + timeSpans + "</p></div></li>";
}

// The discovery page: the list lies at div[4]/div/div[2]/div[3]/ul below the body.
std::string EventPage(const std::string& items) {
    return "<html><head><title>Lumicast</title></head><body>"
           "<div>1</div><div>2</div><div>3</div>"
           "<div><div><div>a</div><div><div>x</div><div>y</div><div><ul>" +
           items + "</ul></div></div></div></div></body></html>";
}

class LumicastEventPageTest : public testing::Test {
protected:
    // Reads the page; answers the error's message ("EConvertError" for a date conversion), empty
    // when there was none.
    std::string Read(const std::string& html) {
        programmes = {{"old", L"old", 1.0, true}};
        rewrites.clear();
        try {
            ParseLumicastEventPage(ParseHtmlDocument(html), programmes,
                                   [this](int child, int number) { rewrites.emplace_back(child, number); });
        } catch (const EConvertError&) {
            return "EConvertError";
        } catch (const Exception& e) {
            return e.Message;
        }
        return "";
    }
    // The url, title and UTC start of each programme read.
    std::vector<std::string> Programmes() const {
        std::vector<std::string> read;
        for (const TLiveSchedule& programme : programmes) {
            EXPECT_FALSE(programme.memberOnly);
            read.push_back(programme.url + " | " + platform::WideToUtf8(programme.title) + " | " +
                           Text(programme.start));
        }
        return read;
    }

    std::vector<TLiveSchedule> programmes;
    std::vector<std::pair<int, int>> rewrites;
    // Where the broadcasts are, the result is the same.
    TimeZoneScope elsewhere{"America/New_York"};
};

TEST_F(LumicastEventPageTest, EachFormOfTheTimeGivesTheStartInUtc) {
    const std::string spans[] = {
        // The time stamp wins over a date in the same item.
        "<span class=\"date\">2012/03/04 21:00</span><span class=\"time\" data-timestamp=\"1330905600\">x</span>",
        "<span class=\"date\">2012/03/04 21:00</span>",
        "<span class=\"date\">03/04/2012 12:30 AM PST</span>",
        "<span class=\"date\">03/04/2012 12:30 PM PDT</span>",
        "<SPAN class=\"date\">03/04/2012 11:00 pm pst</SPAN>",
        "<span class=\"date\">03/04/2012 1:5 AM PST</span>",
    };
    std::string items;
    for (int i = 0; i < 6; ++i) items += Item("/event/e" + std::to_string(i), "Event " + std::to_string(i), spans[i]);
    EXPECT_EQ(Read(EventPage(items)), "");
    EXPECT_EQ(Programmes(), (std::vector<std::string>{
                                "http://www.lumicast.tv/event/e0 | Event 0 - Lumicast | 2012/03/05 00:00:00",
                                "http://www.lumicast.tv/event/e1 | Event 1 - Lumicast | 2012/03/04 12:00:00",
                                "http://www.lumicast.tv/event/e2 | Event 2 - Lumicast | 2012/03/04 08:30:00",
                                "http://www.lumicast.tv/event/e3 | Event 3 - Lumicast | 2012/03/04 19:30:00",
                                "http://www.lumicast.tv/event/e4 | Event 4 - Lumicast | 2012/03/05 07:00:00",
                                "http://www.lumicast.tv/event/e5 | Event 5 - Lumicast | 2012/03/04 09:05:00",
                            }));
    EXPECT_EQ(rewrites, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}));
}

TEST_F(LumicastEventPageTest, DroppedItemsTakeNoNumberAndTitlesStayAsTheMarkupHasThem) {
    const std::string items =
        "<li></li>" + Item("/event/big", "Too late", "<span data-timestamp=\"123456789012345678901\"></span>") +
        // The heading link deep inside the item's own elements.
        "<li><div><div class=\"info\"><h3><a href=\"/event/a?x=1&amp;y=2\">Rock &amp; Roll &lt;live&gt;</a></h3>"
        "<div><p><a href=\"/more\">more</a><span class=\"date\">2012/03/04 21:00</span></p></div></div></div></li>" +
        Item("/event/b", "B", "<span class=\"date\">2012/03/04 22:00</span>");
    EXPECT_EQ(Read(EventPage(items)), "");
    EXPECT_EQ(Programmes(), (std::vector<std::string>{
                                "http://www.lumicast.tv/event/a?x=1&amp;y=2 | Rock &amp; Roll &lt;live&gt; - Lumicast "
                                "| 2012/03/04 12:00:00",
                                "http://www.lumicast.tv/event/b | B - Lumicast | 2012/03/04 13:00:00",
                            }));
    EXPECT_EQ(rewrites, (std::vector<std::pair<int, int>>{{2, 0}, {3, 1}}));
}

TEST_F(LumicastEventPageTest, AnErrorEndsTheWalkAndKeepsTheProgrammesReadBeforeIt) {
    const std::string good = Item("/event/a", "A", "<span class=\"date\">2012/03/04 21:00</span>");
    const std::pair<std::string, std::string> cases[] = {
        {good + Item("/event/b", "B", "<span class=\"date\">soon</span>") + good, "放送開始日時を取得出来ません。"},
        {good + "<li><h3>B</h3><span class=\"date\">2012/03/04 21:00</span></li>" + good,
         "タイトルと放送URLを取得出来ません。"},
        {good + Item("/event/b", "B", "<span class=\"date\">2012/13/04 21:00</span>") + good, "EConvertError"},
        {good + Item("/event/b", "B", "<span class=\"date\">03/04/2012 99999999999:00 PM PST</span>") + good,
         "日付を変換できません。"},
        {good + Item("/event/b", "B", "<span class=\"date\">03/04/2012 25:00 PM PST</span>") + good, "EConvertError"},
    };
    for (const auto& [items, message] : cases) {
        EXPECT_EQ(Read(EventPage(items)), message) << items;
        ASSERT_EQ(Programmes().size(), 1u) << items;
        EXPECT_EQ(Programmes().front(), "http://www.lumicast.tv/event/a | A - Lumicast | 2012/03/04 12:00:00");
        EXPECT_EQ(rewrites, (std::vector<std::pair<int, int>>{{0, 0}}));
    }
}

// A programme whose description leaves an element open around each of its tags nests the page
// past the parser's depth bound: the list keeps every programme, that one's heading and time
// before the part left open included. The item's end closes the DIVs, SPANs and lists left open,
// so the programme after it is the list's again; a table cell left open holds the rest of the page,
// and FONTs open again inside the next heading, in browsers as here.
TEST_F(LumicastEventPageTest, AProgrammeWithTagsLeftOpenIsListedWithTheOthers) {
    for (const LeftOpen kind : kLeftOpenKinds) {
        for (const std::size_t items : {600, 2000}) {
            SCOPED_TRACE(testing::Message() << LeftOpenName(kind) << " " << items);
            const std::string tags = LeftOpenItems(kind, items, [](std::size_t i) {
                return "<a href=\"/tag/t" + std::to_string(i) + "\">tag " + std::to_string(i) + "</a>";
            });
            const bool nextListed = kind == LeftOpen::Div || kind == LeftOpen::Span || kind == LeftOpen::ListItem;
            const std::string page = EventPage(
                Item("/event/a", "A", "<span class=\"date\">2012/03/04 21:00</span>") +
                Item("/event/b", "B", "<span data-timestamp=\"1330905600\"></span>") +
                Item("/event/c", "C", "<span class=\"date\">2012/03/04 22:00</span><p class=\"description\">" + tags) +
                (nextListed ? Item("/event/d", "D", "<span class=\"date\">2012/03/04 23:00</span>") : ""));
            std::vector<std::string> expected = {
                "http://www.lumicast.tv/event/a | A - Lumicast | 2012/03/04 12:00:00",
                "http://www.lumicast.tv/event/b | B - Lumicast | 2012/03/05 00:00:00",
                "http://www.lumicast.tv/event/c | C - Lumicast | 2012/03/04 13:00:00",
            };
            std::vector<std::pair<int, int>> numbers = {{0, 0}, {1, 1}, {2, 2}};
            if (nextListed) {
                expected.push_back("http://www.lumicast.tv/event/d | D - Lumicast | 2012/03/04 14:00:00");
                numbers.emplace_back(3, 3);
            }
            EXPECT_EQ(Read(page), "");
            EXPECT_EQ(Programmes(), expected);
            EXPECT_EQ(rewrites, numbers);
        }
    }
}

TEST_F(LumicastEventPageTest, APageWithoutTheListIsRefused) {
    const std::string item = Item("/event/a", "A", "<span class=\"date\">2012/03/04 21:00</span>");
    for (const std::string& html : {
             "<html><body><ul>" + item + "</ul></body></html>",
             // One division short before the list.
             "<html><body><div>1</div><div>2</div><div><div><div>a</div><div><div>x</div><div>y</div><div><ul>" + item +
                 "</ul></div></div></div></div></body></html>",
         }) {
        EXPECT_EQ(Read(html), "放送予定一覧を取得出来ません。");
        EXPECT_TRUE(programmes.empty());
    }
    EXPECT_EQ(Read(EventPage("")), "");
    EXPECT_TRUE(programmes.empty());

    EXPECT_EQ(MessageOf<Exception>([&] { ParseLumicastEventPage(nullptr, programmes, {}); }),
              "ドキュメントが無効です。");
}

}  // namespace
