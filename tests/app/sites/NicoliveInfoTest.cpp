/*
 * Checks what TNicoliveInfo reads from the page of a live broadcast, using the fixture site or a
 * page scripted for the test. Prepare fetches the page, the title and description are then read
 * from it without further requests, and the community icon takes a second request. A broadcast
 * offers no movie to download. A test that supplies its own page has to do so before Prepare.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "app/sites/NicoliveInfo.h"
#include "platform/vcl/MemoryStream.h"
#include "tests/app/sites/NicoSite.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/Fixtures.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/HostilePages.h"

namespace {

using namespace nicotest;

// The fixture site's live page lv1280453, or a page a test scripts in its place.
class NicoliveInfoTest : public ::testing::Test {
protected:
    // The complete site is set up, though these tests use just the live page and the icon host.
    NicoliveInfoTest() { ServeNicoSite(web); }

    // Replaces the page at the address of kLiveUrl, so Url stays the same in all cases.
    void ServePage(const std::string& html) {
        web.Script("live.nicovideo.jp", "/watch/lv1280453", FixtureAnswer::Text(html));
    }

    void Prepare() {
        live.Url = kLiveUrl;
        live.Prepare();
    }

    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes{web.Routes()};
    TNicoliveInfo live;
};

TEST_F(NicoliveInfoTest, ThePageDescribesTheBroadcast) {
    Prepare();
    EXPECT_EQ(live.GetTitle().Text(), L"夜の港から生放送 - ニコニコ生放送");
    EXPECT_EQ(live.GetDescription().Text(), L"灯台の下から\r\n港の夜を中継します。") << "the id wins over infobox";
    EXPECT_EQ(live.GetExtension().Text(), L"");
    EXPECT_TRUE(live.IsLive());
    TMemoryStream stream;
    std::wstring note = L"untouched";
    // A live broadcast gives false and touches neither the stream nor the note; the single request
    // counted below is the page fetched by Prepare.
    EXPECT_FALSE(live.DownloadMovie(&stream, &note));
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(note, L"untouched");
    EXPECT_EQ(web.Requests().size(), 1u);
}

TEST_F(NicoliveInfoTest, TheInfoboxIsFoundAmongSeveralClasses) {
    // The first div has the class box alone and the span is no div, so both are passed over. The
    // third matches because infobox is one of its blank-separated classes, in whatever case and
    // position.
    ServePage(
        "<html><head><title>t</title></head><body><div class=\"box\">no</div>"
        "<div><span class=\"infobox\">not a DIV</span></div>"
        "<DIV class=\" box  INFOBOX wide \"><p>説明</p></DIV></body></html>");
    Prepare();
    EXPECT_EQ(live.GetDescription().Text(), L"説明");
}

// Comments that each leave an element open nest the page past the parser's depth bound: the
// description below them is still found by its id, before the infobox above them, as browsers
// find it.
TEST_F(NicoliveInfoTest, TheDescriptionBelowCommentsLeftOpenIsFound) {
    for (const LeftOpen kind : kLeftOpenKinds) {
        for (const std::size_t items : {600, 2000}) {
            SCOPED_TRACE(testing::Message() << LeftOpenName(kind) << " " << items);
            const std::string comments = LeftOpenItems(kind, items, [](std::size_t i) {
                return "<a href=\"http://www.nicovideo.jp/user/" + std::to_string(i) + "\">コメント " +
                       std::to_string(i) + "</a>";
            });
            // The infobox above holds a different text, so losing the element below the comments
            // would show up as a wrong description instead of an empty one.
            ServePage(
                "<html><head><title>夜の港から生放送 - ニコニコ生放送</title></head><body>"
                "<div class=\"box infobox\">コミュニティの放送です。</div>" +
                comments + "<div id=\"stream_description\">港の夜を中継します。</div></body></html>");
            TNicoliveInfo info;
            info.Url = kLiveUrl;
            EXPECT_NO_THROW(info.Prepare());
            EXPECT_EQ(info.GetTitle().Text(), L"夜の港から生放送 - ニコニコ生放送");
            EXPECT_EQ(info.GetDescription().Text(), L"港の夜を中継します。");
        }
    }
}

TEST_F(NicoliveInfoTest, MissingPartsGiveEmptyTexts) {
    struct Case {
        const char* name;
        const char* html;
        const wchar_t* title;
        const wchar_t* description;
    };
    // A page without a title gives an empty title, not the name of the site, and even an empty
    // page counts as loaded. The class infoboxes does not match, as the whole class name has to be
    // infobox.
    for (const Case& c : {Case{"an empty title element", "<title></title><div class=infobox>説明</div>", L"", L"説明"},
                          Case{"no title element", "<p id=stream_description>説明</p>", L"", L"説明"},
                          Case{"an empty description", "<title>t</title><div id=stream_description></div>", L"t", L""},
                          Case{"no description", "<title>t</title><div class=infoboxes>x</div>", L"t", L""},
                          Case{"an empty page", "", L"", L""}}) {
        ServePage(c.html);
        TNicoliveInfo info;
        info.Url = kLiveUrl;
        info.Prepare();
        EXPECT_EQ(info.GetTitle().Text(), c.title) << c.name;
        EXPECT_EQ(info.GetDescription().Text(), c.description) << c.name;
    }
}

TEST_F(NicoliveInfoTest, WithoutADocumentTheTitleIsTheSitesName) {
    // Before any page is loaded the title falls back to the name of the site.
    EXPECT_EQ(live.GetTitle().Text(), L"ニコニコ生放送");
    EXPECT_EQ(live.GetDescription().Text(), L"");
    // The missing address is reported as ESiteDownloader, while the unreachable host below gives
    // EHttpError.
    EXPECT_THROW(live.Prepare(), ESiteDownloader) << "no URL";
    // Takes the place of the fixture's routes until the end of the test, so the host can no longer
    // be reached.
    HostOverrideScope unresolvable({});
    live.Url = kLiveUrl;
    EXPECT_THROW(live.Prepare(), EHttpError);
    // The failed Prepare leaves no document behind, so the fallback title still applies.
    EXPECT_EQ(live.GetTitle().Text(), L"ニコニコ生放送");
}

TEST_F(NicoliveInfoTest, TheCommunityIconIsRequestedWithItsDigits) {
    Prepare();
    TMemoryStream icon;
    EXPECT_TRUE(live.DownloadThumbnail(&icon));
    EXPECT_EQ(std::string(static_cast<const char*>(icon.Memory()), static_cast<std::size_t>(icon.GetSize())),
              ReadFixture("web/icon.nicovideo.jp/community/co12345.jpg"));
    const auto requests = web.Requests("/community/co12345.jpg");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].host, "icon.nicovideo.jp");
    // The digits after the question mark are part of the request and must not be cut off.
    EXPECT_EQ(requests[0].target, "/community/co12345.jpg?1280000000");
    EXPECT_EQ(requests[0].Header("Referer"), kLiveUrl);
}

TEST_F(NicoliveInfoTest, AnIconIsAPictureOnlyWithQuestionMarkAndStatus200) {
    struct Case {
        const char* name;
        std::string icon;
        // Whether the address is taken for an icon at all; picture then tells whether the answer
        // was accepted.
        bool requested;
        bool picture;
    };
    // Requested but refused as a picture because of its status, unlike a video's thumbnail, where
    // a 404 body is passed on.
    web.Script("icon.nicovideo.jp", "/community/co404.jpg", FixtureAnswer::Text("Not Found", 404, "text/plain"));
    for (const Case& c :
         {Case{"digits after the question mark", "http://icon.nicovideo.jp/community/co12345.jpg?1", true, true},
          Case{"no digits after it", "http://icon.nicovideo.jp/community/co12345.jpg?", true, true},
          Case{"no question mark", "http://icon.nicovideo.jp/community/co12345.jpg", false, false},
          Case{"a missing icon", "http://icon.nicovideo.jp/community/co404.jpg?1", true, false},
          Case{"another host", "http://img.nicovideo.jp/community/co12345.jpg?1", false, false}}) {
        ServePage("<title>t</title><img src=\"" + c.icon + "\">");
        // The server's record grows over all rounds, so the difference is what counts: one request
        // for the page, and a second if the icon was asked for.
        const std::size_t before = web.Requests().size();
        TNicoliveInfo info;
        info.Url = kLiveUrl;
        info.Prepare();
        TMemoryStream icon;
        EXPECT_EQ(info.DownloadThumbnail(&icon), c.picture) << c.name;
        EXPECT_EQ(web.Requests().size() - before, c.requested ? 2u : 1u) << c.name;
    }
}

}  // namespace
