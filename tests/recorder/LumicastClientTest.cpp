/*
 * Runs LumicastClient against a fixture web server that answers for the channel and, where a
 * stream is played, a scripted RTMP peer. Serve installs the web answer and the host routes, so it
 * comes before Initialize. One test expects Initialize to refuse and leave a single log line; the
 * other runs a session to its end on the io context and then checks the messages the peer
 * collected. The peer's script shares its vectors with the test body, which reads them only after
 * Finish.
 */
#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <filesystem>

#include "recorder/lumicast-live/LumicastClient.h"
#include "tests/lumicast/LumicastService.h"
#include "tests/recorder/RtmpSession.h"
#include "tests/recorder/ScriptedPeer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ManualClock.h"

namespace {

using boost::asio::awaitable;
using namespace std::chrono_literals;

class LumicastClientTest : public RtmpSession {
protected:
    // The channel answers `result`; the RTMP server is reached as rtmp.example.test:1935.
    void Serve(const flash::AMFValue& result, const ScriptedPeer* peer = nullptr) {
        lumicasttest::ServeLiveChannel(web, lumicasttest::ChannelPage(), lumicasttest::GetVideoAnswer(result));
        std::vector<std::string> routes = web.Routes();
        // The peer listens on a port of its own, so the host's port 1935 is mapped to that one.
        if (peer) routes.insert(routes.begin(), "rtmp.example.test:1935=127.0.0.1:" + peer->Port());
        scope.reset();  // the scope before goes first, restoring what it replaced
        // Assignment alone would build the new scope before destroying the old one, whose restore
        // would then undo the new routes.
        scope = std::make_unique<HostOverrideScope>(routes);
    }

    // Hands over the fixture's logger as it is now, so a test that wants a fresh one must replace
    // it before this call.
    std::unique_ptr<lumicast::LumicastClient> MakeLumicast() {
        auto client = std::make_unique<lumicast::LumicastClient>(io(), lumicasttest::kChannelUrl);
        client->SetLogger(logger);
        client->SetOutputDirectory(folder.path());
        return client;
    }

    FreshCookieStore cookies;
    FixtureWebServer web;
    // Declared after web and so destroyed before it: the routes go while the server they lead to
    // still exists.
    std::unique_ptr<HostOverrideScope> scope;
};

TEST_F(LumicastClientTest, AChannelThatDoesNotBroadcastRecordsNothing) {
    flash::AMFValue failed = lumicasttest::LiveStreamResult("online", "rtmp://rtmp.example.test/live", "");
    // The status stays "online", so the flag alone has to bring about this refusal.
    failed.AsObject()["success"] = flash::MakeBool(false);
    // The capitalised "Online" counts as ended like "offline" does: the status is compared with
    // its case.
    const std::pair<flash::AMFValue, std::string> cases[] = {
        {lumicasttest::LiveStreamResult("offline", "rtmp://rtmp.example.test/live", ""), "この放送は終了しています。"},
        {lumicasttest::LiveStreamResult("Online", "rtmp://rtmp.example.test/live", ""), "この放送は終了しています。"},
        {failed, "放送の詳細を取得できません。"},
    };
    for (const auto& [result, line] : cases) {
        Serve(result);
        logger = std::make_shared<RecordingLogger>();
        auto client = MakeLumicast();
        EXPECT_FALSE(client->Initialize());
        EXPECT_EQ(logger->Lines(), std::vector<std::string>{line});
        EXPECT_FALSE(std::filesystem::exists(folder / "港の灯台ライブ.flv")) << "no file";
    }
}

TEST_F(LumicastClientTest, ConnectsNamingTheChannelAndAnswersPings) {
    ManualClock clock;
    // A start above zero tells elapsed time from absolute time: the first pong is due at tick 6000
    // and must carry 5000.
    clock.tick = 1000;
    std::vector<ClientMessage> received;
    std::vector<ClientMessage> pongs;
    // Built outside the coroutine: GCC 12 cannot keep an initializer list in a coroutine's frame.
    const PeerMessage ping = Command({flash::MakeString("ping"), flash::MakeNumber(0), {}});
    const std::vector<std::uint32_t> pauses = {5000, 250};
    ScriptedPeer peer([&](PeerConnection& connection) -> awaitable<void> {
        co_await connection.StartPlaying();
        for (const std::uint32_t after : pauses) {
            // The clock moves on the client's thread before the ping reaches it.
            boost::asio::post(io(), [&clock, after] { clock.tick += after; });
            co_await connection.Send(ping);
            // Waiting for the pong here keeps the next pause from being added to the clock while
            // this ping is still unanswered.
            pongs.push_back(co_await connection.ReadCommand());
        }
        co_await connection.Send(Status("NetStream.Play.UnpublishNotify"));
        EXPECT_TRUE(co_await connection.WaitForClose());
        // Copied after the close, so that the commands sent up to the end are in it.
        received = connection.Received;
    });
    Serve(lumicasttest::LiveStreamResult("online", "rtmp://rtmp.example.test/live/room", ""), &peer);
    auto client = MakeLumicast();
    ASSERT_TRUE(client->Initialize());
    // Returns as soon as the session leaves no work; the limit keeps a session that hangs from
    // blocking the test run.
    io().run_for(20s);
    ASSERT_TRUE(peer.Finish());
    EXPECT_TRUE(logger->Contains("ライブストリームが終了しました。"));

    ASSERT_FALSE(received.empty());
    const ClientMessage& connect = received.front();
    ASSERT_EQ(connect.Name(), "connect");
    EXPECT_EQ(connect.Values.size(), 3u) << "no arguments after the object";
    const flash::AMFValue& object = connect.Values[2];
    // The app is the whole path, both segments. The tcUrl below carries port 1935 although the
    // served URL names none.
    EXPECT_EQ(flash::SafeString(object["app"]), "live/room");
    EXPECT_EQ(flash::SafeString(object["swfUrl"]), lumicasttest::kViewerUrl);
    EXPECT_EQ(flash::SafeString(object["tcUrl"]), "rtmp://rtmp.example.test:1935/live/room");
    EXPECT_EQ(flash::SafeString(object["pageUrl"]), lumicasttest::kChannelUrl);
    EXPECT_EQ(flash::SafeString(object["channel"]), "4711");

    std::vector<std::string> play;
    for (const ClientMessage& m : received) {
        // Type 17 is the AMF3 command message of RTMP. The pongs are checked below as type 20, the
        // AMF0 form, and so stay out of this list.
        if (m.Type == 17) {
            play.push_back(m.Name());
            EXPECT_EQ(m.ChunkStreamId, 8u);
            EXPECT_EQ(m.StreamId, 1u);
        }
    }
    EXPECT_EQ(play, (std::vector<std::string>{"receiveVideo", "receiveAudio", "play"}));
    const auto playCommand =
        std::find_if(received.begin(), received.end(), [](const ClientMessage& m) { return m.Name() == "play"; });
    ASSERT_NE(playCommand, received.end());
    // Name, transaction id, command object and stream make four values; a start would be a fifth.
    ASSERT_EQ(playCommand->Values.size(), 4u) << "the stream and no start";
    EXPECT_EQ(flash::SafeString(playCommand->Values[3]), "live_4711");

    // Fatal, because both pongs are indexed below.
    ASSERT_EQ(pongs.size(), 2u);
    for (const ClientMessage& pong : pongs) {
        EXPECT_EQ(pong.Name(), "pong");
        EXPECT_EQ(pong.Type, 20);
        EXPECT_EQ(pong.ChunkStreamId, 3u);
        EXPECT_EQ(pong.StreamId, 0u);
        ASSERT_EQ(pong.Values.size(), 3u);
        EXPECT_TRUE(pong.Values[2].IsNull());
    }
    EXPECT_EQ(pongs[0].TimestampField, 5000u) << "since the connect";
    // The ticks run 1000, 6000, 6250, so the second pong carries 6250 - 6000 = 250 and not the
    // 5250 since the connect.
    EXPECT_EQ(pongs[1].TimestampField, 250u) << "since the last pong";
    EXPECT_NE(pongs[0].TransactionId(), pongs[1].TransactionId()) << "each pong keeps its id";
    const auto lines = logger->Lines();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with(">> pong:\n"); }), 2);
}

}  // namespace
