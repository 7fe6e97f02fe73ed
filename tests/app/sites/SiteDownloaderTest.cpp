/*
 * Checks what the downloader base does for a site, through a subclass that adds no rules of its
 * own. The tests script an answer on a fixture server and let LoadPage fetch it. They then compare
 * the text left in Page, which depends on the charset the page declares. Further tests cover the
 * referrer, the status check, the account and the defaults for live pages and players. The EUC-JP
 * to Shift_JIS conversion is also tested alone, since its byte arithmetic decides what a converted
 * page reads like.
 */
#include <gtest/gtest.h>

#include "app/sites/EucJpToShiftJis.h"
#include "app/sites/SiteDownloader.h"
#include "tests/app/sites/SiteTestHelpers.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"

namespace {

const std::string kPageUrl = "http://www.example.test/page.html";

// "日本語①ｶﾅ" in the three encodings.
const std::string kShiftJisText = "\x93\xFA\x96\x7B\x8C\xEA\x87\x40\xB6\xC5";
// Two bytes per character, also for the half-width katakana, which carry the prefix 0x8E here: 12
// bytes against 10 in Shift_JIS.
const std::string kEucJpText = "\xC6\xFC\xCB\xDC\xB8\xEC\xAD\xA1\x8E\xB6\x8E\xC5";
const std::string kUtf8Text = "日本語①ｶﾅ";

// Builds both the sent and the expected page, so that the two can differ in nothing but the body
// text.
std::string Page(const std::string& meta, const std::string& body) {
    return "<html><head>" + meta + "<title>t</title></head><body><p>" + body + "</p></body></html>";
}

class SiteDownloaderPageTest : public ::testing::Test {
protected:
    // The page as LoadPage leaves it when the server sends `bytes`.
    std::string Load(const std::string& bytes) {
        // The answer has to be scripted before LoadPage sends its request.
        web.Script("www.example.test", "/page.html", FixtureAnswer::Text(bytes));
        TNeutralDownloader reader;
        reader.Url = kPageUrl;
        reader.LoadPage();
        return reader.Page;
    }

    FreshCookieStore cookies;
    FixtureWebServer web;
    // Built from `web`, so it has to stay declared after it; it is also destroyed first, while the
    // server still exists.
    HostOverrideScope routes{web.Routes()};
};

struct CharsetCase {
    const char* meta;
    bool converted;  // false: the page stays as received
};

class CharsetDeclarationTest : public SiteDownloaderPageTest, public ::testing::WithParamInterface<CharsetCase> {};

TEST_P(CharsetDeclarationTest, AShiftJisPageBecomesUtf8OnlyWhenItsDeclarationIsRecognised) {
    const CharsetCase& c = GetParam();
    const std::string received = Page(c.meta, kShiftJisText);
    // A converted page keeps its old declaration: the expected text is UTF-8 while the meta tag
    // still says Shift_JIS. Code that reads Page must not go by that tag.
    EXPECT_EQ(Load(received), c.converted ? Page(c.meta, kUtf8Text) : received) << c.meta;
}

// Letter case is free in the attribute values and the charset name, as are blanks around "=" and a
// closing slash. The tag in capitals, single quotes, a quoted charset name, the short form and
// other names for the encoding leave the page as received.
INSTANTIATE_TEST_SUITE_P(
    Declarations, CharsetDeclarationTest,
    ::testing::Values(
        CharsetCase{R"(<meta http-equiv="Content-Type" content="text/html; charset=Shift_JIS">)", true},
        CharsetCase{R"(<meta http-equiv="content-type" content="text/html; charset=shift_jis" />)", true},
        CharsetCase{R"(<meta http-equiv="Content-Type" content="text/html;charset = SHIFT_JIS">)", true},
        // Not detected.
        CharsetCase{R"(<META http-equiv="Content-Type" content="text/html; charset=Shift_JIS">)", false},
        CharsetCase{R"(<meta http-equiv="Content-Type" content="text/html; charset="Shift_JIS"">)", false},
        CharsetCase{R"(<meta charset="Shift_JIS">)", false},
        CharsetCase{R"(<meta name="x1" charset=Shift_JIS>)", false},
        CharsetCase{R"(<meta http-equiv="Content-Type" content="text/html; v1.0 charset=Shift_JIS">)", false},
        CharsetCase{R"(<meta http-equiv="Content-Type" content="text/html: charset=Shift_JIS">)", false},
        CharsetCase{R"(<meta http-equiv='Content-Type' content='text/html; charset=Shift_JIS'>)", false},
        CharsetCase{R"(<meta http-equiv="Content-Type" content="text/html; charset=x-sjis">)", false},
        CharsetCase{R"(<meta http-equiv="Content-Type" content="text/html; charset=Windows-31J">)", false},
        CharsetCase{"", false}));

TEST_F(SiteDownloaderPageTest, AnEucJpPageReadsLikeTheSamePageServedAsShiftJis) {
    const std::string fromEuc =
        Load(Page(R"(<meta http-equiv="Content-Type" content="text/html; charset=EUC-JP">)", kEucJpText));
    const std::string fromShiftJis =
        Load(Page(R"(<meta http-equiv="Content-Type" content="text/html; charset=Shift_JIS">)", kShiftJisText));
    EXPECT_EQ(fromEuc, Page(R"(<meta http-equiv="Content-Type" content="text/html; charset=EUC-JP">)", kUtf8Text));
    // The heads differ in the declared charset, so the comparison starts at the body.
    EXPECT_EQ(fromEuc.substr(fromEuc.find("<body>")), fromShiftJis.substr(fromShiftJis.find("<body>")));
}

TEST_F(SiteDownloaderPageTest, AJisX0212CharacterIsMappedAsAPairAndTheRestOfThePageStays) {
    // 0x8F 0xB0 becomes "xO"; the third byte takes the line break as its partner (0x81 0xAA, "↑").
    const std::string meta = R"(<meta http-equiv="Content-Type" content="text/html; charset=euc-jp">)";
    // The four bytes 8F B0 A1 0A are used up as two pairs, so the text after them starts on a lead
    // byte again. An odd byte left over would shift the pairs that follow.
    EXPECT_EQ(Load(Page(meta, kEucJpText + "\x8F\xB0\xA1\n" + kEucJpText)), Page(meta, kUtf8Text + "xO↑" + kUtf8Text));
}

TEST_F(SiteDownloaderPageTest, AUtf8PageStaysByteForByte) {
    for (const char* name : {"UTF-8", "utf-8", "Utf-8"}) {
        // The body ends in bytes that are not valid UTF-8, so a page that was checked or encoded
        // again on the way would come out changed.
        const std::string received =
            Page(std::string(R"(<meta http-equiv="Content-Type" content="text/html; charset=)") + name + "\">",
                 kUtf8Text + "\xFF\xFE" + kShiftJisText);
        EXPECT_EQ(Load(received), received) << name;
    }
}

TEST_F(SiteDownloaderPageTest, AnIso2022JpPageIsRefusedAndKeptAsReceived) {
    const std::string received =
        Page(R"(<meta http-equiv="Content-Type" content="text/html; charset=ISO-2022-JP">)", "\x1B$BF|K\\8l\x1B(B");
    web.Script("www.example.test", "/page.html", FixtureAnswer::Text(received));
    // The reader is made here and not through Load, because its Page is still needed after
    // LoadPage has thrown.
    TNeutralDownloader reader;
    reader.Url = kPageUrl;
    try {
        reader.LoadPage();
        FAIL() << "no error";
    } catch (const ESiteDownloader& e) {
        EXPECT_EQ(e.Message, "未対応文字コードです。(ISO-2022-JP)");
    }
    // The refusal comes after Page was filled, so a caller that catches the error still finds the
    // received bytes there.
    EXPECT_EQ(reader.Page, received);
}

TEST_F(SiteDownloaderPageTest, ThePageIsReadWithItsOwnUrlAsReferrerAndCutAtAZeroByte) {
    // The length is given because the literal holds a zero byte: 9 + 1 + 9 = 19. Without it the
    // string would end before the server ever saw the zero.
    EXPECT_EQ(Load(std::string("<p>before\0after</p>", 19)), "<p>before");
    const auto requests = web.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Referer"), kPageUrl);
}

TEST_F(SiteDownloaderPageTest, APageWithoutUrlIsRefusedWithoutARequest) {
    TNeutralDownloader reader;
    try {
        reader.LoadPage();
        FAIL() << "no error";
    } catch (const ESiteDownloader& e) {
        EXPECT_EQ(e.Message, "URLが指定されていません。");
    }
    // The missing address is noticed before anything is sent.
    EXPECT_TRUE(web.Requests().empty());
}

TEST_F(SiteDownloaderPageTest, OnlyAnAnswerOtherThan200FailsTheStatusCheck) {
    TNeutralDownloader reader;
    EXPECT_NO_THROW(reader.CheckHttpStatus()) << "no answer yet";
    reader.Url = kPageUrl;
    web.Script("www.example.test", "/page.html", FixtureAnswer::Text("<p>ok</p>"));
    reader.LoadPage();
    EXPECT_NO_THROW(reader.CheckHttpStatus());
    web.Script("www.example.test", "/page.html", FixtureAnswer::Text("<p>gone</p>", 404));
    // LoadPage accepts the 404 without an error. A caller that cares about the status has to call
    // CheckHttpStatus after it.
    reader.LoadPage();
    try {
        reader.CheckHttpStatus();
        FAIL() << "no error";
    } catch (const ESiteDownloader& e) {
        EXPECT_EQ(e.Message, "404 Not Found");
    }
}

TEST(SiteDownloaderTest, TheAccountComesBackAsItWasSet) {
    TNeutralDownloader reader;
    reader.SetAccount("harbor@example.test", "p%ss w0rd");
    // Both start with a value, so an account that was not written back would show.
    AnsiString userName = "old";
    AnsiString password = "old";
    reader.GetAccount(userName, password);
    EXPECT_EQ(userName, "harbor@example.test");
    EXPECT_EQ(password, "p%ss w0rd");
}

TEST(SiteDownloaderTest, ASiteWithoutItsOwnRulesIsNoLivePageAndFindsNoPlayers) {
    TNeutralDownloader reader;
    EXPECT_FALSE(reader.IsLive());
    // One address is in the list already, which shows that the base neither adds the player of the
    // page nor empties the list.
    std::vector<std::string> urls{"http://already.test/"};
    reader.PickupEmbedMovies(urls, R"(<embed src="http://www.youtube.com/v/Lh0use-_9Q">)");
    EXPECT_EQ(urls, std::vector<std::string>{"http://already.test/"});
}

struct EucCase {
    const char* name;
    std::string euc;
    std::string shiftJis;
};

TEST(EucJpToShiftJisTest, MapsByTheArithmeticOfJisX0208) {
    // For 0xB1 0xE0 the row is 0x31, odd, so the lead is (0x31 + 1) / 2 + 0x70 = 0x89. The trail
    // is 0x60 + 0x1F = 0x7F, which Shift_JIS skips, so it becomes 0x80. From lead 0xDF on, 0xB0 is
    // added instead of 0x70: 0x60 / 2 + 0xB0 = 0xE0. A lead byte or prefix without its partner at
    // the end is dropped.
    const EucCase cases[] = {
        {"ASCII", "abc<>\n", "abc<>\n"},
        {"kanji", "\xC6\xFC\xCB\xDC\xB8\xEC", "\x93\xFA\x96\x7B\x8C\xEA"},
        {"NEC row 13", "\xAD\xA1", "\x87\x40"},
        {"half-width katakana", "\x8E\xB6\x8E\xC5", "\xB6\xC5"},
        {"lead byte 0xDF and above", "\xDF\xA1\xF4\xA6", "\xE0\x40\xEA\xA4"},
        {"odd lead, trail past 0x7E", "\xB1\xE0", "\x89\x80"},
        {"JIS X 0212 as a pair", "\x8F\xB0\xA1\xA2", "\x78\x4F\x81\x41"},
        {"lead byte at the end", "ab\xC6", "ab"},
        {"katakana prefix at the end", "ab\x8E", "ab"},
        {"empty", "", ""},
    };
    for (const EucCase& c : cases) EXPECT_EQ(EucJpToShiftJis(c.euc), c.shiftJis) << c.name;
}

}  // namespace
