// The session's connection: name resolution and the address walk, the handshake, and the ways a
// connection ends without a closing message.
#include <gtest/gtest.h>

#include <boost/system/system_error.hpp>

#include "tests/recorder/RtmpSession.h"
#include "tests/recorder/ScriptedPeer.h"
#include "tests/support/HostOverrideScope.h"

using boost::asio::awaitable;
using boost::asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

// The lines from the first that begins with `first` on.
std::vector<std::string> LinesFrom(const std::vector<std::string>& lines, const std::string& first) {
    // When no line begins with the text, start is the end and the result is empty, so a comparison
    // with the expected lines fails.
    auto start =
        std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(first, 0) == 0; });
    return {start, lines.end()};
}

// A port on which connects hang, as on an address that drops them: its listener never accepts,
// and the one place of its queue is taken.
class BlackHole {
public:
    // Port 0 lets the system pick a free one.
    explicit BlackHole(const std::string& address = "127.0.0.1", unsigned short port = 0) {
        acceptor_.open(tcp::v4());
        acceptor_.bind(tcp::endpoint(boost::asio::ip::make_address(address), port));
        acceptor_.listen(0);
        // The system completes this connect without an accept, and the connection stays in the
        // queue while filler_ is open, so later connects find no place.
        filler_.connect(acceptor_.local_endpoint());
    }

    std::string Port() const { return std::to_string(acceptor_.local_endpoint().port()); }

private:
    // Has to come first: the acceptor and the socket are built on it and have to be destroyed
    // before it.
    boost::asio::io_context io_;
    tcp::acceptor acceptor_{io_};
    tcp::socket filler_{io_};
};

awaitable<void> PlayThenUnpublish(PeerConnection& peer) {
    co_await peer.StartPlaying();
    co_await peer.Send(Status("NetStream.Play.UnpublishNotify"));
    EXPECT_TRUE(co_await peer.WaitForClose());
}

using RtmpConnection = RtmpSession;

TEST_F(RtmpConnection, TriesTheAddressesOfAHostInTurn) {
    ScriptedPeer peer(PlayThenUnpublish);
    // All three entries carry the peer's port, but only the last address has a listener, so the
    // first two connects fail. The override has to stay in scope until Record returns.
    const HostOverrideScope hosts(
        {"rtmp.example=127.0.0.2:" + peer.Port() + ",127.0.0.3:" + peer.Port() + ",127.0.0.1:" + peer.Port()});
    auto client = MakeClient({.Host = "rtmp.example", .Port = peer.Port()});
    EXPECT_NO_THROW(Record(*client));
    EXPECT_TRUE(peer.Finish());

    const std::vector<std::string> expected = {
        "録画を開始します。",
        "サーバー: rtmp.example:" + peer.Port(),
        "IPアドレス: 127.0.0.2",
        "接続中...",
        "接続失敗。別のIPアドレスに接続します。",
        "IPアドレス: 127.0.0.3",
        "接続中...",
        "接続失敗。別のIPアドレスに接続します。",
        "IPアドレス: 127.0.0.1",
        "接続中...",
        "接続成功。",
        "認証開始...",
        "認証完了。",
    };
    auto lines = LinesFrom(logger->Lines(), "録画を開始します。");
    // Lines after the handshake do not matter and are cut off. With std::min a log that is too
    // short stays short; a plain resize would pad it with empty strings.
    lines.resize(std::min(lines.size(), expected.size()));
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(logger->Contains("ライブストリームが終了しました。"));
}

TEST_F(RtmpConnection, EndsWithTheErrorOfTheLastAddress) {
    // A port nothing listens on: take one and give it back.
    const std::string port = [] {
        // A peer for 0 connections takes a port and frees it when the lambda returns.
        ScriptedPeer closed([](PeerConnection&) -> awaitable<void> { co_return; }, 0);
        return closed.Port();
    }();
    const HostOverrideScope hosts({"rtmp.example=127.0.0.2:" + port + ",127.0.0.1:" + port});
    auto client = MakeClient({.Host = "rtmp.example", .Port = port});
    const auto message = RecordExpectingError<boost::system::system_error>(*client);
    EXPECT_NE(message.find("refused"), std::string::npos) << message;
    const auto lines = logger->Lines();
    // The line announces a further attempt, so it appears after the first address and not after
    // the last: two failures, one line.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "接続失敗。別のIPアドレスに接続します。"), 1);
}

TEST_F(RtmpConnection, AConnectThatHangsGivesWayToTheNextAddress) {
    ScriptedPeer peer([](PeerConnection& connection) -> awaitable<void> {
        co_await connection.StartPlaying();
        co_await connection.Send(Media(8, 0, Pattern(10)));
        co_await connection.Send(Status("NetStream.Play.UnpublishNotify"));
        EXPECT_TRUE(co_await connection.WaitForClose());
    });
    // The same port can be bound twice because the addresses differ; the peer has to exist first,
    // since the hole takes over its port number.
    const BlackHole hole("127.0.0.2", static_cast<unsigned short>(std::stoi(peer.Port())));
    const HostOverrideScope hosts({"rtmp.example=127.0.0.2:" + peer.Port() + ",127.0.0.1:" + peer.Port()});
    auto client = MakeClient({.Host = "rtmp.example", .Port = peer.Port()});
    // Without a limit of its own the hanging connect would last as long as the system's TCP
    // timeout.
    client->SetConnectTimeout(300ms);
    client->SetSilenceLimit(1000ms);  // applies only once connected
    EXPECT_NO_THROW(Record(*client));
    EXPECT_TRUE(peer.Finish());

    const std::vector<std::string> expected = {
        "IPアドレス: 127.0.0.2", "接続中...", "接続失敗。別のIPアドレスに接続します。",
        "IPアドレス: 127.0.0.1", "接続中...", "接続成功。",
    };
    auto lines = LinesFrom(logger->Lines(), "IPアドレス: ");
    lines.resize(std::min(lines.size(), expected.size()));
    EXPECT_EQ(lines, expected);
    EXPECT_NE(Trace().find("[RTMP] Connect timed out."), std::string::npos);
    EXPECT_TRUE(logger->Contains("ライブストリームが終了しました。"));
    EXPECT_EQ(TagsOfType(Recording(*client), 8).size(), 1u) << "recorded from the second address";
}

TEST_F(RtmpConnection, AConnectThatHangsAtTheLastAddressEndsTheSessionWithATimeout) {
    const BlackHole hole;
    // The host is a single address here, which makes the first address the last one too, so the
    // timeout reaches the caller instead of leading to another attempt.
    auto client = MakeClient({.Port = hole.Port()});
    client->SetConnectTimeout(300ms);
    const auto message = RecordExpectingError<boost::system::system_error>(*client);
    // The expected text comes from the error code itself, since its wording differs between
    // systems.
    EXPECT_EQ(message, boost::system::system_error(boost::asio::error::timed_out).what());
    EXPECT_FALSE(logger->Contains("接続失敗。別のIPアドレスに接続します。"));
}

TEST_F(RtmpConnection, AHostWithoutAddressesEndsTheSessionWithTheResolverError) {
    const HostOverrideScope hosts({"nowhere.example=unresolvable"});
    auto client = MakeClient({.Host = "nowhere.example", .Port = "1935"});
    const auto message = RecordExpectingError<boost::system::system_error>(*client);
    EXPECT_EQ(message, boost::system::system_error(boost::asio::error::host_not_found).what());
    EXPECT_FALSE(logger->Contains("接続中..."));
}

TEST_F(RtmpConnection, DecliningFetchStreamInfoStartsNothing) {
    auto client = MakeClient({.Port = "1935"});
    client->Decline = true;
    EXPECT_FALSE(client->Initialize());
    EXPECT_EQ(client->ShutdownCount, 1);
    // run returns the number of handlers executed; 0 shows that nothing was queued.
    EXPECT_EQ(io().run(), 0u) << "no resolution, no connection";
    EXPECT_TRUE(logger->Lines().empty());
    EXPECT_NE(Trace().find("Client::Initialize failed."), std::string::npos);
}

TEST_F(RtmpConnection, TheHandshakeChecksOnlyTheRandomPartOfS2) {
    // The first eight bytes of S2 may differ from C1 because they are time fields a server may
    // fill in itself; the random bytes after them have to match.
    for (const S2Form form : {S2Form::Echo, S2Form::FirstEightChanged}) {
        ScriptedPeer peer([form](PeerConnection& connection) -> awaitable<void> {
            co_await connection.Handshake(form);
            co_await connection.ReadCommand();  // connect
            const PeerMessage close = Command({flash::MakeString("close")});
            co_await connection.Send(close);
            EXPECT_TRUE(co_await connection.WaitForClose());
        });
        auto client = MakeClient({.Port = peer.Port()});
        EXPECT_NO_THROW(Record(*client));
        EXPECT_TRUE(peer.Finish());
        EXPECT_TRUE(logger->Contains("認証完了。"));
        EXPECT_TRUE(logger->Contains("サーバーが接続を閉じました。"));
        io().restart();
    }
}

TEST_F(RtmpConnection, AnS2ThatDoesNotEchoC1FailsAfterC2WasSent) {
    // The peer's handshake checks that C2 arrives.
    ScriptedPeer peer([](PeerConnection& connection) -> awaitable<void> {
        co_await connection.Handshake(S2Form::RandomPartChanged);
        EXPECT_TRUE(co_await connection.WaitForClose());
    });
    auto client = MakeClient({.Port = peer.Port()});
    EXPECT_EQ(RecordExpectingError<std::runtime_error>(*client), "RTMP handshake failed.");
    EXPECT_TRUE(logger->Contains("認証失敗。"));
    EXPECT_FALSE(logger->Contains("認証完了。"));
    // The script is still waiting for the close, and destroying the client closes its socket, so
    // this has to happen before Finish.
    client.reset();
    EXPECT_TRUE(peer.Finish());
}

TEST_F(RtmpConnection, APeerThatClosesEndsTheSession) {
    // The script returns right after the handshake, which closes the connection; the client treats
    // this as an ordinary end and not as an error.
    ScriptedPeer peer([](PeerConnection& connection) -> awaitable<void> { co_await connection.Handshake(); });
    auto client = MakeClient({.Port = peer.Port()});
    EXPECT_NO_THROW(Record(*client));
    EXPECT_TRUE(peer.Finish());
    EXPECT_TRUE(logger->Contains("接続が切断されました。"));
    EXPECT_EQ(client->ShutdownCount, 1);
    EXPECT_NE(Trace().find("[RTMP] Connection closed."), std::string::npos);
}

TEST_F(RtmpConnection, ASilentPeerEndsTheSessionAfterTheSilenceLimit) {
    struct Case {
        const char* name;
        ScriptedPeer::Script script;
    };
    // The first script does not even answer the handshake, so the limit has to run from the
    // connect on and not from the first data received.
    const Case cases[] = {
        {"silent from the start",
         [](PeerConnection& connection) -> awaitable<void> { EXPECT_TRUE(co_await connection.WaitForClose()); }},
        {"silent while playing",
         [](PeerConnection& connection) -> awaitable<void> {
             co_await connection.StartPlaying();
             EXPECT_TRUE(co_await connection.WaitForClose());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(c.script);
        auto client = MakeClient({.Port = peer.Port()});
        client->SetSilenceLimit(300ms);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_NO_THROW(Record(*client));
        // Only a lower bound is checked; an upper one would depend on the load of the machine.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
        EXPECT_TRUE(peer.Finish());
        EXPECT_TRUE(logger->Contains("接続が切断されました。"));
        EXPECT_EQ(client->ShutdownCount, 1);
        io().restart();
    }
}

// Once media flows, small messages are read at the latest at the next tick (200 ms).
TEST_F(RtmpConnection, DataKeepsTheSilenceLimitAway) {
    ScriptedPeer peer([](PeerConnection& connection) -> awaitable<void> {
        co_await connection.StartPlaying();
        // The eight pauses add up to 1200 ms, twice the limit, so the session survives only if
        // data restarts the count. The longest gap is about 150 ms plus a 200 ms tick, well below
        // 600.
        for (int i = 0; i < 8; ++i) {
            co_await connection.Pause(150ms);
            co_await connection.Send(Media(8, 20 * i, Pattern(10)));
        }
        co_await connection.Send(Status("NetStream.Play.UnpublishNotify"));
        EXPECT_TRUE(co_await connection.WaitForClose());
    });
    auto client = MakeClient({.Port = peer.Port()});
    client->SetSilenceLimit(600ms);
    EXPECT_NO_THROW(Record(*client));
    EXPECT_TRUE(peer.Finish());
    EXPECT_FALSE(logger->Contains("接続が切断されました。"));
    EXPECT_TRUE(logger->Contains("ライブストリームが終了しました。"));
    // All eight have to be in the file, including any still unread when the closing status
    // arrives.
    EXPECT_EQ(TagsOfType(Recording(*client), 8).size(), 8u);
}

}  // namespace
