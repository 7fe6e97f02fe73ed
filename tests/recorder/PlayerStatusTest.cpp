/*
 * Checks how PlayerStatus takes a live id from a watch URL, reads the status XML of a broadcast
 * and fetches that XML over HTTP. Most tests build a Broadcast, turn it into XML and hand the text
 * to Parse directly, so they need no server. The fetch tests at the end call Update, which makes
 * the request and then parses the answer. Failures are compared by the text of ENicoApiError, so a
 * changed message breaks these tests even when the error type stays the same.
 */
#include <gtest/gtest.h>

#include "recorder/nico/NicoApiError.h"
#include "recorder/nico/PlayerStatus.h"
#include "tests/recorder/NicoLiveService.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"

namespace {

using nico::PlayerStatus;
using nicotest::Broadcast;

// The status `xml` gives, read without a request.
PlayerStatus Parsed(const std::string& xml) {
    PlayerStatus status(nicotest::kWatchUrl);
    // Parse reads ResponseText, so the text has to be in place before the call. The watch URL only
    // satisfies the constructor, which throws without a live id.
    status.ResponseText = xml;
    status.Parse();
    return status;
}

// Gives the error text as a value, so valid and broken documents can share one table and one
// EXPECT_EQ. Only ENicoApiError is caught; an exception of another type leaves the function and
// fails the test.
std::string ParseError(const std::string& xml) {
    try {
        Parsed(xml);
    } catch (const nico::ENicoApiError& e) {
        return e.what();
    }
    return "<no error>";
}

// The other fields keep the defaults of Broadcast, so a changed result can only come from the main
// content.
Broadcast WithContent(const std::string& mainContent) {
    Broadcast b;
    b.mainContent = mainContent;
    return b;
}

// The main content is emptied on purpose. It is an error for a live broadcast, as
// BrokenDocumentsAndContents shows, but with archive set to 1 the status is still accepted and the
// quesheet supplies the paths.
Broadcast Timeshift(std::vector<std::string> quesheet) {
    Broadcast b;
    b.archive = "1";
    b.mainContent.clear();
    b.quesheet = std::move(quesheet);
    return b;
}

// An id is "lv" or "co" directly followed by digits, and the first such place in the URL wins,
// even in the query. In "colv77" the "co" has no digit after it, so the id is lv77; in "lvx?c=co1"
// the "lv" fails the same way and co1 is taken.
TEST(PlayerStatusTest, TakesTheFirstLiveIdOfTheUrl) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://live.nicovideo.jp/watch/lv123?from=co9", "lv123"},
        {"http://live.nicovideo.jp/watch/co45", "co45"},
        {"http://live.nicovideo.jp/watch/colv77", "lv77"},
        {"http://live.nicovideo.jp/watch/lvx?c=co1", "co1"},
    };
    for (const auto& [url, id] : cases) EXPECT_EQ(PlayerStatus(url).LiveId, id) << url;
    // The host name contains "co" inside "nico", but a letter follows it, so it must not count as
    // an id.
    for (const char* url : {"http://live.nicovideo.jp/watch/", "https://live.nicovideo.jp:8080/other?q", "lv co"}) {
        // EXPECT_THROW checks only the type. The inner catch therefore compares the text first and
        // throws the same exception again for the macro to see.
        EXPECT_THROW(
            {
                try {
                    PlayerStatus status(url);
                } catch (const nico::ENicoApiError& e) {
                    EXPECT_STREQ(e.what(), "Invalid live_id string.");
                    throw;
                }
            },
            nico::ENicoApiError)
            << url;
    }
}

// With an rtmp main content the server and stream come from that content, while the host, port,
// application and connect ticket come from the rtmp part of the status. Here both name the same
// URL. ErrorCode and Quesheet have to stay empty, since later tests tell refusals and timeshifts
// by them.
TEST(PlayerStatusTest, ReadsALiveBroadcastOfAnRtmpContent) {
    const PlayerStatus status = Parsed(nicotest::PlayerStatusXml(Broadcast()));
    EXPECT_EQ(status.Status, "ok");
    EXPECT_EQ(status.ErrorCode, "");
    EXPECT_EQ(status.WatchUrl, "http://live.nicovideo.jp/watch/lv1");
    EXPECT_EQ(status.UserId, "77");
    EXPECT_FALSE(status.IsArchive);
    EXPECT_EQ(status.RtmpUrl, "rtmp://rtmp.example.test:1935/live");
    EXPECT_EQ(status.RtmpHost, "rtmp.example.test");
    EXPECT_EQ(status.RtmpPort, "1935");
    EXPECT_EQ(status.RtmpApp, "live");
    EXPECT_EQ(status.Ticket, "connect-ticket-5d1e8b2a90c4");
    EXPECT_EQ(status.ContentServerUrl, "rtmp://rtmp.example.test:1935/live");
    EXPECT_EQ(status.StreamName, "stream");
    EXPECT_EQ(status.PlayStream, "stream");
    EXPECT_TRUE(status.IsRtmpContent);
    EXPECT_FALSE(status.IsAkamaiContent);
    EXPECT_EQ(status.CommentServerAddress, "msg.example.test");
    EXPECT_EQ(status.CommentServerPort, "2805");
    EXPECT_EQ(status.CommentThread, "1000001");
    // The title holds non-ASCII text and an ampersand, so this covers both the decoding to wide
    // text and the XML entity.
    EXPECT_EQ(status.Title, L"夜の港 & 灯台");
    EXPECT_EQ(status.Description, L"港から");
    EXPECT_EQ(status.BaseTime, 1420070000);
    EXPECT_EQ(status.OpenTime, 1420070100);
    EXPECT_EQ(status.StartTime, 1420070400);
    EXPECT_TRUE(status.Quesheet.empty());
}

TEST(PlayerStatusTest, AByteOrderMarkChangesNothing) {
    const std::string xml = nicotest::PlayerStatusXml(Broadcast());
    const PlayerStatus plain = Parsed(xml);
    // The three bytes are the UTF-8 byte order mark, put in front of the XML declaration or root
    // element, where a parser could take them for stray text.
    const PlayerStatus marked = Parsed("\xEF\xBB\xBF" + xml);
    EXPECT_EQ(marked.Status, "ok");
    EXPECT_EQ(marked.Title, plain.Title);
    EXPECT_EQ(marked.StreamName, plain.StreamName);
}

// Parse does not throw when the server refuses; the caller has to look at Status and ErrorCode.
// The two forms of refusal differ: the first leaves Status empty and gives a description, the
// second sets Status to "fail" and gives only a code.
TEST(PlayerStatusTest, RefusalsFillTheErrorFieldsWithoutAnError) {
    const PlayerStatus apiError = Parsed(nicotest::ApiErrorXml("notfound", "no such broadcast"));
    EXPECT_EQ(apiError.Status, "");
    EXPECT_EQ(apiError.ErrorCode, "notfound");
    EXPECT_EQ(apiError.ErrorDescription, "no such broadcast");

    const PlayerStatus refused = Parsed(nicotest::RefusalXml("fail", "closed"));
    EXPECT_EQ(refused.Status, "fail");
    EXPECT_EQ(refused.ErrorCode, "closed");
    EXPECT_EQ(refused.ErrorDescription, "");
    // A refusal carries no rtmp data, and the missing URL must not end in the rtmp_url parse
    // error.
    EXPECT_EQ(refused.RtmpUrl, "");
}

// An rtmp content fills ContentServerUrl, StreamName and PlayStream and keeps the connect ticket.
// An akamai content replaces RtmpUrl with its own URL and uses the stream name plus "?" plus the
// stream ticket as both StreamName and Ticket. Another kind, such as hls, is accepted and fills
// none of these fields. The stream name may be empty after the comma, and parts after a second
// comma are dropped, so "s1,s2" gives s1.
TEST(PlayerStatusTest, MainContents) {
    struct Case {
        std::string content;
        std::string contentServer, streamName, playStream, ticket, rtmpUrl;
        bool rtmp, akamai;
    };
    const std::string server = "rtmp://rtmp.example.test:1935/live";
    const std::string akamai = "rtmp://akamai.example.test:1935/live2";
    const Case cases[] = {
        {"rtmp:" + server + ",stream", server, "stream", "stream", "connect-ticket-5d1e8b2a90c4", server, true, false},
        {"rtmp:" + server + ",", server, "", "", "connect-ticket-5d1e8b2a90c4", server, true, false},
        {"rtmp:" + server + ",s1,s2", server, "s1", "s1", "connect-ticket-5d1e8b2a90c4", server, true, false},
        {"akamai:" + akamai + ",s1", "", "s1?st-1", "", "s1?st-1", akamai, false, true},
        {"akamai:" + akamai + ",other", "", "other?", "", "other?", akamai, false, true},
        {"akamai:" + akamai + ",it's", "", "it's?", "", "it's?", akamai, false, true},
        {"hls:http://hls.example.test/live.m3u8", "", "", "", "connect-ticket-5d1e8b2a90c4", server, false, false},
    };
    for (const Case& c : cases) {
        Broadcast b = WithContent(c.content);
        // Only s1 has a stream ticket, so the akamai row with s1 gives "s1?st-1", while "other"
        // and "it's" find none and end in a bare "?".
        b.streamTickets = {{"s1", "st-1"}};
        const PlayerStatus status = Parsed(nicotest::PlayerStatusXml(b));
        EXPECT_EQ(status.ContentServerUrl, c.contentServer) << c.content;
        EXPECT_EQ(status.StreamName, c.streamName) << c.content;
        EXPECT_EQ(status.PlayStream, c.playStream) << c.content;
        EXPECT_EQ(status.Ticket, c.ticket) << c.content;
        EXPECT_EQ(status.RtmpUrl, c.rtmpUrl) << c.content;
        EXPECT_EQ(status.IsRtmpContent, c.rtmp) << c.content;
        EXPECT_EQ(status.IsAkamaiContent, c.akamai) << c.content;
    }
}

// The cases follow the order of the checks: loading the XML, finding the root element, reading its
// status attribute, then the main content. The kind before the colon has to match as a whole, so
// "rtmp2" is refused, and both rtmp and akamai need a comma after the URL.
TEST(PlayerStatusTest, BrokenDocumentsAndContents) {
    const std::pair<std::string, std::string> cases[] = {
        {"not xml", "Could not load XML."},
        {"<other status=\"ok\"/>", "selectSingleNode failed."},
        {"<getplayerstatus time=\"1\"/>", "getNamedItem failed. (status)"},
        {nicotest::PlayerStatusXml(WithContent("")), "Invalid main content."},
        {nicotest::PlayerStatusXml(WithContent("rtmp")), "Invalid main content."},
        {nicotest::PlayerStatusXml(WithContent("rtmp2:x,y")), "Invalid main content."},
        {nicotest::PlayerStatusXml(WithContent("rtmp:only-one")), "Invalid main content parameter."},
        {nicotest::PlayerStatusXml(WithContent("akamai:only-one")), "Invalid main content parameter."},
    };
    for (const auto& [xml, message] : cases) EXPECT_EQ(ParseError(xml), message) << xml;
}

TEST(PlayerStatusTest, TheRtmpUrlNeedsAPlainHostAPortAndAnApplication) {
    const std::pair<std::string, bool> cases[] = {
        {"rtmp://a.b.9:1935/app/x?y", true},
        {"rtmp://fms-1.example.test:1935/live", false},
        {"rtmp://fms_1.example.test:1935/live", false},
        {"rtmp://fms.example.test/live", false},
        {"rtmp://fms.example.test:/live", false},
        {"rtmp://fms.example.test:1935/", false},
        {"rtmpe://fms.example.test:1935/live", false},
    };
    for (const auto& [url, valid] : cases) {
        // An hls content needs no parameters of its own, so an error in this loop can only come
        // from the rtmp URL.
        Broadcast b = WithContent("hls:x");
        b.rtmpUrl = url;
        EXPECT_EQ(ParseError(nicotest::PlayerStatusXml(b)), valid ? "<no error>" : "rtmp_url parse error.") << url;
    }
    Broadcast b = WithContent("hls:x");
    b.rtmpUrl = "rtmp://a.b.9:1935/app/x?y";
    const PlayerStatus status = Parsed(nicotest::PlayerStatusXml(b));
    EXPECT_EQ(status.RtmpHost, "a.b.9");
    EXPECT_EQ(status.RtmpPort, "1935");
    // The application is everything after the first slash behind the port, including further
    // slashes and the query.
    EXPECT_EQ(status.RtmpApp, "app/x?y");
}

// A number counts only when the whole text is one: "12a" gives 0, not 12. Bad numbers are no
// error, so 0 also stands for an unknown time.
TEST(PlayerStatusTest, NumbersThatAreNoNumbersAreIgnored) {
    Broadcast b = Timeshift({"/publish 1 /p/a.flv", "/publish 2 /p/b.flv"});
    b.baseTime = "soon";
    b.openTime = "12a";
    b.startTime = "";
    std::string xml = nicotest::PlayerStatusXml(b);
    // The quesheet items carry vpos 0, 100, 200 and so on by position, so this spoils the second
    // one. The length 10 is that of vpos="100" with its quotes; if the generated XML stops
    // containing it, replace throws std::out_of_range.
    xml.replace(xml.find("vpos=\"100\""), 10, "vpos=\"x1\"");
    const PlayerStatus status = Parsed(xml);
    EXPECT_EQ(status.BaseTime, 0);
    EXPECT_EQ(status.OpenTime, 0);
    EXPECT_EQ(status.StartTime, 0);
    ASSERT_EQ(status.Quesheet.size(), 2u);
    EXPECT_EQ(status.Quesheet[0].Vpos, 0);
    EXPECT_EQ(status.Quesheet[1].Vpos, 0);
}

// Only "/publish" items become parts; the "/play" and the empty item are skipped but still take up
// a position. That is why the first part, third in the list, has vpos 200. Repeated and trailing
// spaces between the fields do not matter, as the second part shows.
TEST(PlayerStatusTest, ReadsTheRecordedPartsOfATimeshiftBroadcast) {
    const PlayerStatus status = Parsed(nicotest::PlayerStatusXml(Timeshift({
        "/play smile:sm9 main",
        "",
        "/publish p1 rtmp://vod.example.test:1935/vod,/content/20150101/p1.flv",
        "/publish  p2   /content/20150101/p2.MP4 ",
        "/publish p3 rtmp://vod.example.test:1935/vod,/content/p3.F4v",
    })));
    EXPECT_TRUE(status.IsArchive);
    ASSERT_EQ(status.Quesheet.size(), 3u);
    const nico::QuesheetItem& p1 = status.Quesheet[0];
    EXPECT_EQ(p1.Vpos, 200);
    EXPECT_EQ(p1.PublishId, "p1");
    EXPECT_EQ(p1.ServerUrl, "rtmp://vod.example.test:1935/vod");
    // With "server,path" the text before the comma is the server and the text after it the path. A
    // path without a comma uses the rtmp URL of the status instead.
    EXPECT_EQ(p1.PlayPath, "/content/20150101/p1.flv");
    EXPECT_EQ(p1.FileName, "p1.flv");
    const nico::QuesheetItem& p2 = status.Quesheet[1];
    EXPECT_EQ(p2.PublishId, "p2");
    EXPECT_EQ(p2.ServerUrl, "rtmp://rtmp.example.test:1935/live") << "a single path plays from the rtmp url";
    EXPECT_EQ(p2.PlayPath, "mp4:/content/20150101/p2.MP4");
    // The prefix survives although the folders are cut off, so the file name is not simply the
    // last piece of PlayPath.
    EXPECT_EQ(p2.FileName, "mp4:p2.MP4");
    EXPECT_EQ(status.Quesheet[2].PlayPath, "mp4:/content/p3.F4v");
    EXPECT_TRUE(status.IsRtmpContent) << "the form of the last part";

    EXPECT_EQ(status.GetCurrentFileName(), "p1.flv");
    // The timeshift name is the file name followed by more fields; 77 is the user id of the
    // default broadcast. MakeTimeshiftName cuts off folders itself, so it takes a full path as
    // well as a bare name.
    EXPECT_EQ(status.GetCurrentTimeshiftName(), "p1.flv_77_0");
    EXPECT_EQ(status.MakeTimeshiftName("mp4:p2.MP4"), "mp4:p2.MP4_77_0");
    EXPECT_EQ(status.MakeTimeshiftName("/a/b/c.flv"), "c.flv_77_0");
}

// A "/publish" item without a path fails the whole status, even after a good one. Other commands
// are not checked for length, so "/clear" passes.
TEST(PlayerStatusTest, AShortPublishItemIsAnError) {
    EXPECT_EQ(ParseError(nicotest::PlayerStatusXml(Timeshift({"/publish p1 /p/a.flv", "/publish p2"}))),
              "Invalid quesheet item.");
    EXPECT_EQ(ParseError(nicotest::PlayerStatusXml(Timeshift({"/play x", "/clear"}))), "<no error>");
}

// QuesheetIndex is a public field that callers move on. An index equal to the size is allowed and
// gives empty strings, which also covers an empty quesheet at index 0.
TEST(PlayerStatusTest, TheCurrentItemsAccessorsPastTheEndAreEmpty) {
    PlayerStatus status = Parsed(nicotest::PlayerStatusXml(Timeshift({"/publish p1 /p/a.flv"})));
    EXPECT_EQ(status.GetCurrentPlayPath(), "/p/a.flv");
    EXPECT_EQ(status.GetCurrentServerUrl(), "rtmp://rtmp.example.test:1935/live");
    status.QuesheetIndex = 1;
    EXPECT_EQ(status.GetCurrentFileName(), "");
    EXPECT_EQ(status.GetCurrentPlayPath(), "");
    EXPECT_EQ(status.GetCurrentServerUrl(), "");
    EXPECT_EQ(status.GetCurrentTimeshiftName(), "");
    EXPECT_EQ(Parsed(nicotest::PlayerStatusXml(Timeshift({}))).GetCurrentTimeshiftName(), "");
}

// The prefix is added for paths ending in .mp4 or .f4v in either case, and at least one character
// must come before the dot, so ".mp4" alone stays as it is. A newline counts as such a character.
// "a.mp4x" stays too, since the extension must end the path.
TEST(PlayerStatusTest, AddMp4Prefix) {
    const std::pair<std::string, std::string> cases[] = {
        {"a.mp4", "mp4:a.mp4"},   {"/x/y.MP4", "mp4:/x/y.MP4"}, {"b.F4v", "mp4:b.F4v"}, {".mp4", ".mp4"},
        {"a.flv", "a.flv"},       {"a.mp4x", "a.mp4x"},         {"mp4", "mp4"},         {"", ""},
        {"\n.mp4", "mp4:\n.mp4"},
    };
    for (const auto& [path, prefixed] : cases) EXPECT_EQ(nico::AddMp4Prefix(path), prefixed) << path;
    EXPECT_EQ(nico::GetFileName("/a/b.flv"), "b.flv");
    EXPECT_EQ(nico::GetFileName("b.flv"), "b.flv");
    // A path that ends in a slash has an empty file name rather than the folder's name.
    EXPECT_EQ(nico::GetFileName("a/"), "");
}

class PlayerStatusFetchTest : public ::testing::Test {
protected:
    FreshCookieStore cookies;
    FixtureWebServer web;
    // The routes are built from the server, so web has to be declared before this member.
    // Destruction runs the other way round and drops the routes before the server goes.
    HostOverrideScope routes{web.Routes()};
};

TEST_F(PlayerStatusFetchTest, AsksTheLiveApiWithTheUsersCookies) {
    // The cookie must be in the store before Update, which sends the request.
    nicotest::StoreSessionCookie();
    nicotest::ServeLiveApi(web, nicotest::PlayerStatusXml(Broadcast()));
    PlayerStatus status("http://live.nicovideo.jp/watch/lv1?ref=top");
    status.Update();
    EXPECT_EQ(status.Status, "ok");
    EXPECT_EQ(status.Title, L"夜の港 & 灯台");
    const auto requests = web.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].host, "watch.live.nicovideo.jp");
    // Only the id taken from the watch URL is sent; "ref=top" does not reach the API.
    EXPECT_EQ(requests[0].target, "/api/getplayerstatus?v=lv1");
    EXPECT_EQ(requests[0].Header("Cookie"), std::string("user_session=") + nicotest::kSessionValue);
}

// The fields are given values first, so the test can tell cleared ones from ones never set. After
// a failed Update the live id and the URL are gone too, so the object no longer says which
// broadcast it was for.
TEST_F(PlayerStatusFetchTest, AFailedUpdateClearsTheRecord) {
    web.Script(nicotest::kApiHost, "/api/getplayerstatus", FixtureAnswer::Text("<getplayerstatus"));
    PlayerStatus status(nicotest::kWatchUrl);
    status.Quesheet.resize(2);
    status.QuesheetIndex = 1;
    try {
        status.Update();
        ADD_FAILURE() << "no error";
    } catch (const nico::ENicoApiError& e) {
        EXPECT_STREQ(e.what(), "Could not load XML.");
    }
    EXPECT_EQ(status.LiveId, "");
    EXPECT_EQ(status.WatchUrl, "");
    EXPECT_EQ(status.ResponseText, "");
    EXPECT_EQ(status.QuesheetIndex, 0u);
    EXPECT_EQ(status.Quesheet.size(), 2u) << "the quesheet stays";
}

// No server is started and the scope has no routes, so the request itself fails. The failure has
// to arrive as ENicoApiError, the same type that a broken document gives, so callers need one
// handler.
TEST(PlayerStatusUnreachableTest, AnApiThatCannotBeReachedIsAnApiError) {
    HostOverrideScope nowhere({});
    PlayerStatus status(nicotest::kWatchUrl);
    try {
        status.Update();
        ADD_FAILURE() << "no error";
    } catch (const nico::ENicoApiError& e) {
        EXPECT_STREQ(e.what(), "Could not open URL.");
    }
}

}  // namespace
