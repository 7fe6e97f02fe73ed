#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "platform/time/UnixTime.h"
#include "recorder/nico/NicoClient.h"
#include "tests/recorder/CommentServer.h"
#include "tests/recorder/NicoLiveService.h"
#include "tests/recorder/RtmpSession.h"
#include "tests/recorder/ScriptedPeer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ManualClock.h"

namespace {

using boost::asio::awaitable;
using nicotest::Broadcast;
using namespace std::chrono_literals;

// The value of a dumped AMF value list, for comparing what a peer received.
std::vector<std::string> Texts(const ClientMessage& message) {
    std::vector<std::string> texts;
    for (const flash::AMFValue& value : message.Values) {
        // The pointer form of boost::get yields null on another type, so the chain falls through
        // to the next one; what matches none, such as an object, becomes "object".
        if (value.IsNull()) texts.push_back("null");
        else if (const auto* s = boost::get<std::string>(&value.Get())) texts.push_back(*s);
        else if (const auto* n = boost::get<double>(&value.Get()))
            texts.push_back(std::to_string(static_cast<int>(*n)));
        else if (const auto* b = boost::get<bool>(&value.Get())) texts.push_back(*b ? "true" : "false");
        else texts.push_back("object");
    }
    return texts;
}

// Plays the client's stream and ends it with UnpublishNotify once the comment receiver is done
// with its part, after `pause`.
awaitable<void> PlayThenUnpublish(PeerConnection& connection, std::chrono::milliseconds pause) {
    co_await connection.StartPlaying();
    co_await connection.Pause(pause);
    co_await connection.Send(Status("NetStream.Play.UnpublishNotify"));
    // Returning only after the client has closed lets a caller copy the connection's messages
    // complete.
    co_await connection.WaitForClose();
}

class NicoClientTest : public RtmpSession {
protected:
    // Routes the API to the fixture web, the RTMP host to `peer` and the comment host to
    // `comments` when given; every other host is unresolvable.
    void Route(const ScriptedPeer* peer, const CommentServer* comments) {
        std::vector<std::string> routes = web.Routes(nicotest::kApiHost);
        // Both hosts are named with the port the client dials and mapped to the port the local
        // server really has.
        if (peer) routes.push_back(std::string(nicotest::kRtmpHost) + ":1935=127.0.0.1:" + peer->Port());
        if (comments) routes.push_back(std::string(nicotest::kCommentHost) + ":2805=127.0.0.1:" + comments->Port());
        scope.reset();  // the scope before goes first, restoring what it replaced
        scope = std::make_unique<HostOverrideScope>(routes);
    }

    // The logger is handed over as it is now, so a test that loops over cases replaces it before
    // calling this.
    std::unique_ptr<nico::NicoClient> MakeNico(const std::string& url = nicotest::kWatchUrl) {
        auto client = std::make_unique<nico::NicoClient>(io(), url);
        client->SetLogger(logger);
        client->SetOutputDirectory(folder.path());
        return client;
    }

    // Starts the session and runs it to its end; the message of an error that ended it.
    std::string Run(nico::NicoClient& client) {
        // An exception thrown by Initialize or by a handler leaves run_for and ends up here as
        // text, so an empty result means that none was thrown.
        std::string error;
        try {
            EXPECT_TRUE(client.Initialize());
            io().run_for(20s);
            // The context is stopped when its work ran out. If the 20 seconds pass first it is
            // not, and the check fails instead of the test hanging.
            EXPECT_TRUE(io().stopped()) << "the session ended";
        } catch (const std::exception& e) {
            error = e.what();
        }
        return error;
    }

    // The names in the output folder, the trace left out.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            if (name != "trace.log") names.push_back(name);
        }
        // The directory iterator gives no fixed order, so the names are sorted to be comparable
        // with a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    FreshCookieStore cookies;
    FixtureWebServer web;
    // Declared last and so destroyed first of the three, while the web server its routes lead to
    // still exists.
    std::unique_ptr<HostOverrideScope> scope;
};

TEST_F(NicoClientTest, RefusalsAreLoggedAndRecordNothing) {
    // Known codes have a message of their own. An unknown one is shown as code and description, so
    // "weird", which comes without a description, leaves the trailing ", ".
    const std::pair<std::string, std::string> cases[] = {
        {nicotest::RefusalXml("fail", "closed"), "この放送は終了しています。"},
        {nicotest::RefusalXml("fail", "notlogin"), "ログインしていない為、詳細を取得できませんでした。"},
        {nicotest::RefusalXml("fail", "maintenance"), "メンテナンス中です。"},
        {nicotest::RefusalXml("fail", "require_community_member"),
         "コミュニティ限定放送です。この放送を視聴するにはコミュニティに入会して下さい。"},
        {nicotest::RefusalXml("fail", "weird"), "放送の詳細を取得できません。ERROR: weird, "},
        {nicotest::ApiErrorXml("notfound", "no such broadcast"),
         "放送の詳細を取得できません。ERROR: notfound, no such broadcast"},
    };
    Route(nullptr, nullptr);
    for (const auto& [xml, line] : cases) {
        nicotest::ServeLiveApi(web, xml);
        // A fresh logger for each case, so that Lines() holds just the one refusal.
        logger = std::make_shared<RecordingLogger>();
        auto client = MakeNico();
        EXPECT_FALSE(client->Initialize());
        EXPECT_EQ(logger->Lines(), std::vector<std::string>{line});
        // This run has no time limit and returns once nothing is pending, so a refused session
        // must not leave work that keeps going.
        io().run();
    }
    EXPECT_TRUE(Files().empty());
}

TEST_F(NicoClientTest, AContentItCannotPlayIsNoStream) {
    Broadcast hls;
    hls.mainContent = "hls:http://hls.example.test/live.m3u8";
    Broadcast emptyQuesheet;
    emptyQuesheet.archive = "1";
    emptyQuesheet.mainContent.clear();
    // An archive whose only line is a "/play" has no "/publish" line, and so names no part to
    // record.
    emptyQuesheet.quesheet = {"/play smile:sm9 main"};
    Route(nullptr, nullptr);
    for (const Broadcast& broadcast : {hls, emptyQuesheet}) {
        nicotest::ServeLiveApi(web, nicotest::PlayerStatusXml(broadcast));
        logger = std::make_shared<RecordingLogger>();
        auto client = MakeNico();
        EXPECT_FALSE(client->Initialize());
        // The order counts: first that there is no stream information, then that the format cannot
        // be recorded.
        EXPECT_EQ(logger->Lines(), (std::vector<std::string>{"ライブストリームの情報を取得できません。",
                                                             "録画できない形式の生放送です。"}));
    }
    EXPECT_TRUE(Files().empty());
}

TEST_F(NicoClientTest, ConnectsWithTheTicketAndAnnouncesAnRtmpContent) {
    const Broadcast broadcast;
    nicotest::ServeLiveApi(web, nicotest::PlayerStatusXml(broadcast));
    std::vector<ClientMessage> received;
    ScriptedPeer peer([&](PeerConnection& connection) -> awaitable<void> {
        co_await PlayThenUnpublish(connection, 0ms);
        // Copied on the peer's side once the client has closed, and read by the test only after
        // Finish.
        received = connection.Received;
    });
    CommentServer comments([](CommentConnection& connection) -> awaitable<void> {
        co_await connection.ReadRequest();
        EXPECT_TRUE(co_await connection.WaitForClose()) << "the receiver stops with the session";
    });
    Route(&peer, &comments);
    auto client = MakeNico();
    EXPECT_EQ(Run(*client), "");
    ASSERT_TRUE(peer.Finish());
    ASSERT_TRUE(comments.Finish());

    std::vector<ClientMessage> commands;
    for (const ClientMessage& m : received) {
        // Types 17 and 20 are AMF3 and AMF0 commands and 4 is user control; other protocol
        // messages are dropped so that the indexes below hold.
        if (m.Type == 17 || m.Type == 20 || m.Type == 4) commands.push_back(m);
    }
    // The connect is at 0, the notice at 2, the buffer length at 3 and the three play commands at
    // 4 to 6. The one at 1 is not looked at.
    ASSERT_EQ(commands.size(), 7u);
    const ClientMessage& connect = commands[0];
    // Name, transaction id and command object, then the ticket as an extra argument.
    ASSERT_EQ(connect.Values.size(), 4u);
    const flash::AMFValue& object = connect.Values[2];
    EXPECT_EQ(flash::SafeString(object["app"]), "live");
    EXPECT_EQ(flash::SafeString(object["swfUrl"]), "http://live.nicovideo.jp/liveplayer.swf?rev=20100825.0");
    EXPECT_EQ(flash::SafeString(object["tcUrl"]), broadcast.rtmpUrl);
    EXPECT_EQ(flash::SafeString(object["pageUrl"]), "http://live.nicovideo.jp/watch/lv1");
    EXPECT_EQ(flash::SafeString(object["flashVer"]), "WIN 11,1,102,55");
    EXPECT_EQ(flash::SafeString(connect.Values[3]), broadcast.ticket);

    const ClientMessage& notice = commands[2];
    EXPECT_EQ(notice.Type, 17);
    EXPECT_EQ(notice.ChunkStreamId, 3u);
    EXPECT_EQ(notice.StreamId, 0u);
    // The notice names the stream twice and ends in the same -2 that the play command carries as
    // its start.
    EXPECT_EQ(Texts(notice),
              (std::vector<std::string>{"nlPlayNotice", "0", "null", broadcast.rtmpUrl, "stream", "stream", "-2"}));
    const ClientMessage& buffer = commands[3];
    EXPECT_EQ(buffer.Type, 4);
    EXPECT_EQ(buffer.ChunkStreamId, 2u);
    // Event type 3 in two bytes, then stream id and milliseconds in four each, big-endian: 0xEA60
    // is 60000. The length has to be given, because the text begins with a zero byte.
    EXPECT_EQ(buffer.Payload, std::string("\x00\x03\x00\x00\x00\x01\x00\x00\xEA\x60", 10)) << "stream 1, 60000 ms";
    const std::vector<std::vector<std::string>> play = {{"receiveVideo", "0", "null", "true"},
                                                        {"receiveAudio", "0", "null", "true"},
                                                        {"play", "0", "null", "stream", "-2"}};
    for (std::size_t i = 0; i < play.size(); ++i) {
        const ClientMessage& command = commands[4 + i];
        EXPECT_EQ(command.Type, 17);
        EXPECT_EQ(command.ChunkStreamId, 8u);
        EXPECT_EQ(command.StreamId, 1u);
        EXPECT_EQ(Texts(command), play[i]);
    }
    // A logged command goes on after its name, so the search is for a line that begins with this
    // text.
    for (const char* line : {">> nlPlayNotice:", ">> receiveVideo:", ">> receiveAudio:", ">> play:"}) {
        const auto lines = logger->Lines();
        EXPECT_NE(
            std::find_if(lines.begin(), lines.end(), [line](const std::string& l) { return l.rfind(line, 0) == 0; }),
            lines.end())
            << line;
    }
    std::string log;
    // The lines are joined so that a single search covers the whole log for the full ticket.
    for (const std::string& line : logger->Lines()) log += line + "\n";
    EXPECT_EQ(log.find(broadcast.ticket), std::string::npos) << "the ticket shows only as a prefix";
    EXPECT_NE(Trace().find("[NicoClient] DoShutdown()"), std::string::npos);

    EXPECT_EQ(comments.Requests(),
              std::vector<std::string>{"<thread thread=\"1000001\" res_from=\"-1000\" version=\"20061206\"/>"});
    // The session leaves the recording and an XML file, both named after the title.
    EXPECT_EQ(Files(), (std::vector<std::string>{"夜の港 & 灯台.flv", "夜の港 & 灯台.xml"}));
}

TEST_F(NicoClientTest, AnAkamaiContentPlaysItsTicketedStreamWithoutANotice) {
    Broadcast broadcast;
    // The part after "akamai:" is split at the comma: the URL goes into the connect, and the
    // stream "s1" is looked up in streamTickets.
    broadcast.mainContent = "akamai:rtmp://rtmp.example.test:1935/live2,s1";
    broadcast.streamTickets = {{"s1", "stream-ticket-9b7c"}};
    nicotest::ServeLiveApi(web, nicotest::PlayerStatusXml(broadcast));
    std::vector<ClientMessage> received;
    ScriptedPeer peer([&](PeerConnection& connection) -> awaitable<void> {
        co_await PlayThenUnpublish(connection, 0ms);
        received = connection.Received;
    });
    CommentServer comments(
        [](CommentConnection& connection) -> awaitable<void> { co_await connection.WaitForClose(); });
    Route(&peer, &comments);
    auto client = MakeNico();
    EXPECT_EQ(Run(*client), "");
    ASSERT_TRUE(peer.Finish());

    std::vector<std::vector<std::string>> commands;
    for (const ClientMessage& m : received) {
        // The exact comparison below also shows that no nlPlayNotice was sent, since the notice
        // would be of type 17 as well.
        if (m.Type == 17) commands.push_back(Texts(m));
        if (m.Name() == "connect") {
            EXPECT_EQ(flash::SafeString(m.Values[2]["tcUrl"]), "rtmp://rtmp.example.test:1935/live2");
            EXPECT_EQ(flash::SafeString(m.Values[2]["app"]), "live2");
            // Stream and ticket are joined by "?" and used twice, as the connect's extra argument
            // and as the name to play.
            EXPECT_EQ(flash::SafeString(m.Values[3]), "s1?stream-ticket-9b7c");
        }
    }
    EXPECT_EQ(commands, (std::vector<std::vector<std::string>>{{"receiveVideo", "0", "null", "true"},
                                                               {"receiveAudio", "0", "null", "true"},
                                                               {"play", "0", "null", "s1?stream-ticket-9b7c", "-2"}}));
    std::string log;
    for (const std::string& line : logger->Lines()) log += line + "\n";
    EXPECT_EQ(log.find("stream-ticket-9b7c"), std::string::npos);
}

TEST_F(NicoClientTest, OnlyAFreshDisconnectOfTheBroadcasterEndsTheSession) {
    ManualClock clock;
    const std::int64_t now = platform::UnixTimeNow();
    // The dates are offsets from the single reading of now above, so the cases keep their distance
    // from each other.
    const auto disconnect = [](std::int64_t date, const std::string& premium, const std::string& text = "/disconnect") {
        return nicotest::ChatMessage("date=\"" + std::to_string(date) + "\" premium=\"" + premium + "\"", text);
    };
    struct Case {
        std::string name;
        std::string chats;
        int ended;  // how many commands ended the session
    };
    // The cases mark the limits: premium 2 and 3 count as the broadcaster, 1 or none do not. A
    // date 29 seconds back still counts, while 40 back or 30 ahead do not, and a missing date is
    // accepted.
    const Case cases[] = {
        {"a listener", disconnect(now, "1"), 0},
        {"no premium", nicotest::ChatMessage("", "/disconnect"), 0},
        {"40 seconds ago", disconnect(now - 40, "2"), 0},
        {"in 30 seconds", disconnect(now + 30, "3"), 0},
        {"another command", disconnect(now, "3", "/vote start"), 0},
        {"29 seconds ago", disconnect(now - 29, "2"), 1},
        {"the broadcaster now", disconnect(now, "3"), 1},
        {"without a date", nicotest::ChatMessage("premium=\"3\"", "/disconnect"), 1},
    };
    nicotest::ServeLiveApi(web, nicotest::PlayerStatusXml(Broadcast()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextSession();
        logger = std::make_shared<RecordingLogger>();
        // Once the stream plays, each chat comes before a fresh disconnect of the broadcaster, which
        // ends the session in any case.
        std::promise<void> playing;
        CommentServer comments([&](CommentConnection& connection) -> awaitable<void> {
            co_await connection.ReadRequest();
            // This wait blocks its thread instead of suspending the coroutine, so it relies on the
            // peer running on another one. A promise gives out its future once, hence a new
            // promise for each case.
            EXPECT_EQ(playing.get_future().wait_for(10s), std::future_status::ready);
            // Both chats go out in one piece, the case's own first, so it is judged before the
            // closing one can end the session.
            co_await connection.Send(c.chats + disconnect(now, "3"));
            co_await connection.WaitForClose();
        });
        ScriptedPeer peer([&](PeerConnection& connection) -> awaitable<void> {
            co_await connection.StartPlaying();
            playing.set_value();
            EXPECT_TRUE(co_await connection.WaitForClose());
        });
        Route(&peer, &comments);
        auto client = MakeNico();
        EXPECT_EQ(Run(*client), "");
        const auto lines = logger->Lines();
        // The closing disconnect logs the line once, and a case's chat that counts adds another:
        // "29 seconds ago" gives 2, "a listener" gives 1.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "放送が終了しました。"), 1 + c.ended);
        EXPECT_FALSE(logger->Contains("接続が切断されました。")) << "the read side ends quietly";
        client.reset();
    }
}

TEST_F(NicoClientTest, ADisconnectBeforeTheStreamPlaysEndsTheSessionQuietly) {
    ManualClock clock;
    nicotest::ServeLiveApi(web, nicotest::PlayerStatusXml(Broadcast()));
    // Premium 3 with the current date is a disconnect that counts, so what is tested is the moment
    // it arrives.
    const std::string chat =
        nicotest::ChatMessage("date=\"" + std::to_string(platform::UnixTimeNow()) + "\" premium=\"3\"", "/disconnect");
    CommentServer comments([&](CommentConnection& connection) -> awaitable<void> {
        co_await connection.ReadRequest();
        co_await connection.Send(chat);
        co_await connection.WaitForClose();
    });
    // The server never finishes the handshake.
    ScriptedPeer peer([](PeerConnection& connection) -> awaitable<void> {
        // 1537 bytes are the client's opening of the RTMP handshake, one version byte and a block
        // of 1536. With no reply, the client is still connecting when the chat reaches it.
        co_await connection.Read(1537);
        EXPECT_TRUE(co_await connection.WaitForClose());
    });
    Route(&peer, &comments);
    auto client = MakeNico();
    EXPECT_EQ(Run(*client), "");
    EXPECT_TRUE(logger->Contains("放送が終了しました。"));
    // The message of a completed connect must be absent, which shows that the session ended before
    // that point.
    EXPECT_FALSE(logger->Contains("認証完了。"));
}

TEST_F(NicoClientTest, ATimeshiftBroadcastRecordsEachPartIntoAFileOfItsOwn) {
    nicotest::StoreSessionCookie();
    Broadcast broadcast;
    broadcast.archive = "1";
    // Without a main content the parts have to come from the quesheet, where each "/publish" line
    // gives a name, a server URL and, after the comma, a path.
    broadcast.mainContent.clear();
    broadcast.quesheet = {"/publish p1 rtmp://vod.example.test:1935/vod,/content/p1.flv",
                          "/publish p2 rtmp://vod.example.test:1935/vod,/content/p2.mp4"};
    nicotest::ServeLiveApi(web, nicotest::PlayerStatusXml(broadcast));
    // Built outside the coroutine: GCC 12 cannot keep an initializer list in a coroutine's frame.
    const PeerMessage complete = Data({flash::MakeString("onPlayStatus"),
                                       flash::MakeObject({{"code", flash::MakeString("NetStream.Play.Complete")}})});
    std::vector<std::vector<std::string>> commands;
    ScriptedPeer peer([&](PeerConnection& connection) -> awaitable<void> {
        co_await connection.StartPlaying();
        // Completing the first part must make the client close its stream and create another on
        // the same connection; the second completion, with no part left, makes it disconnect.
        co_await connection.Send(complete);
        const ClientMessage closeStream = co_await connection.ReadCommand();
        EXPECT_EQ(closeStream.Name(), "closeStream");
        const ClientMessage createStream = co_await connection.ReadCommand();
        EXPECT_EQ(createStream.Name(), "createStream");
        // The answer repeats the request's transaction id, by which RTMP pairs a result with its
        // call, and gives 2 as the id of the new stream.
        co_await connection.Send(Result(createStream.TransactionId(), flash::MakeNumber(2)));
        // Skips the notice and the two receive commands, so the second completion is sent only
        // once the second part has been asked for.
        while ((co_await connection.ReadCommand()).Name() != "play") {}
        co_await connection.Send(complete);
        EXPECT_TRUE(co_await connection.WaitForClose());
        for (const ClientMessage& m : connection.Received) {
            if (m.Type == 17) commands.push_back(Texts(m));
        }
    });
    CommentServer comments(
        [](CommentConnection& connection) -> awaitable<void> { co_await connection.WaitForClose(); });
    Route(&peer, &comments);
    auto client = MakeNico();
    EXPECT_EQ(Run(*client), "");
    ASSERT_TRUE(peer.Finish());
    // For p2.mp4 both the path and the stream name get an "mp4:" prefix, while p1.flv gets none.
    // Unlike the live session, the notice ends in 0 and play has no start value.
    EXPECT_EQ(
        commands,
        (std::vector<std::vector<std::string>>{
            {"nlPlayNotice", "0", "null", "rtmp://vod.example.test:1935/vod", "/content/p1.flv", "p1.flv_77_0", "0"},
            {"receiveVideo", "0", "null", "true"},
            {"receiveAudio", "0", "null", "true"},
            {"play", "0", "null", "p1.flv_77_0"},
            {"nlPlayNotice", "0", "null", "rtmp://vod.example.test:1935/vod", "mp4:/content/p2.mp4", "mp4:p2.mp4_77_0",
             "0"},
            {"receiveVideo", "0", "null", "true"},
            {"receiveAudio", "0", "null", "true"},
            {"play", "0", "null", "mp4:p2.mp4_77_0"},
        }));
    EXPECT_TRUE(logger->Contains("ストリーミングが終了しました。"));
    // Two parts give two recordings but a single XML file. The name with "(1)" sorts first because
    // "(" comes before "." in byte order.
    EXPECT_EQ(Files(), (std::vector<std::string>{"夜の港 & 灯台(1).flv", "夜の港 & 灯台.flv", "夜の港 & 灯台.xml"}));
    EXPECT_EQ(client->GetPlayerStatus().QuesheetIndex, 0u);
    EXPECT_TRUE(client->GetPlayerStatus().IsArchive);
}

}  // namespace
