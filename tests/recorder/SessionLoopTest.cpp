/*
 * Drives RunSessionLoop without real waiting and checks when it opens another session, how long it
 * waits and what it logs. Run hands it two seams: one counts the passes and calls the test's
 * client factory, the other records each wait and moves the manual clock on by that much. Elapsed
 * time in the tests therefore comes from the waits, plus what a test adds itself. Clients that
 * decline at once stand for an offline broadcast; other tests connect to a closed port, to a
 * ScriptedPeer or through the site's own factory.
 */
#include <gtest/gtest.h>

#include "recorder/entry/CommandLine.h"
#include "recorder/entry/SessionLoop.h"
#include "recorder/nico/NicoApiError.h"
#include "tests/recorder/NicoLiveService.h"
#include "tests/recorder/RecordingLogger.h"
#include "tests/recorder/ScriptedPeer.h"
#include "tests/recorder/TestClient.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScratchFolder.h"

namespace {

using boost::asio::awaitable;
using namespace std::chrono_literals;

const std::string kUrl = nicotest::kWatchUrl;
const std::string kStart = "ダウンロードを開始します。";
const std::string kUrlLine = "URL: " + kUrl;

// Inside the fixture's tests the plain name Offline finds the static member that makes a client,
// so this log line has to be written ::Offline there.
std::string Offline(int minutes) { return "現在オフライン状態が" + std::to_string(minutes) + "分間続いています。"; }
std::string Waiting(int minutes) { return "次の再試行まで待機します... (" + std::to_string(minutes) + "分)"; }
std::string GivingUp(int minutes) { return std::to_string(minutes) + "分間オフライン状態が続いた為、終了します。"; }

// The session loop on the manual clock: each wait moves the clock on instead of sleeping.
class SessionLoopTest : public ::testing::Test {
protected:
    using MakeClient = std::function<std::unique_ptr<rtmp::Client>(boost::asio::io_context& io, int pass)>;

    // Runs the loop with the options `args`; `make` gives the client of each pass (from 1).
    int Run(std::vector<std::string> args, MakeClient make) {
        // The URL goes in after the options, so a test lists options alone. `args` is a copy,
        // which leaves the caller's list unchanged when a case is reused.
        args.push_back(kUrl);
        SessionLoopSeams seams;
        // The count goes up before `make` is entered, so a factory that throws still counts as a
        // pass.
        seams.makeClient = [this, make](boost::asio::io_context& io) { return make(io, ++sessions); };
        seams.sleep = [this](std::chrono::milliseconds wait) {
            sleeps.push_back(wait);
            clock.Advance(wait);
        };
        return RunSessionLoop(ParseCommandLine(args), logger, kUrl, seams);
    }

    // A client of a broadcast that is not on the air: it declines at once.
    static std::unique_ptr<rtmp::Client> Offline(boost::asio::io_context& io, int) {
        // Declining returns before a file is opened, so these passes need neither a server nor an
        // output folder.
        auto client = std::make_unique<TestClient>(io, TestTarget{});
        client->Decline = true;
        return client;
    }

    ManualClock clock;
    ScratchFolder folder;
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
    int sessions = 0;
    std::vector<std::chrono::milliseconds> sleeps;
};

TEST_F(SessionLoopTest, RetriesAnOfflineBroadcastUntilTheRetireTime) {
    // The passes fall at 0, 3, 6, 9 and 12 minutes. Twelve is the first beyond the limit of 10, so
    // the fifth pass ends the run without a wait, and its line names the limit, not the 12 minutes
    // that went by.
    EXPECT_EQ(Run({"--retire-time", "10", "--retry-interval", "3"}, Offline), 0);
    std::vector<std::string> expected;
    for (int minutes : {0, 3, 6, 9}) {
        for (const std::string& line : {kStart, kUrlLine, ::Offline(minutes), Waiting(3)}) expected.push_back(line);
    }
    for (const std::string& line : {kStart, kUrlLine, GivingUp(10)}) expected.push_back(line);
    EXPECT_EQ(logger->Lines(), expected);
    EXPECT_EQ(sessions, 5);
    EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(4, 180000ms));
}

TEST_F(SessionLoopTest, WithoutBothRetrySettingsThereIsOneSession) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--retire-time", "30", "--retry-interval", "0"},
        {"--retire-time", "-5", "--retry-interval", "3"},
        {"--retry-interval", "3"},
    };
    for (const auto& args : cases) {
        // The counter and the logger start afresh for each case, while `sleeps` gathers over all
        // of them, so the one check after the loop covers every case.
        sessions = 0;
        logger = std::make_shared<RecordingLogger>();
        EXPECT_EQ(Run(args, Offline), 0);
        EXPECT_EQ(sessions, 1);
        EXPECT_EQ(logger->Lines(), (std::vector<std::string>{kStart, kUrlLine}));
    }
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(SessionLoopTest, WaitAndLimitAreCountedInSixtyFourBits) {
    // 71 583 minutes are more milliseconds than 32 bits hold; the last pass ends the run.
    const auto make = [](boost::asio::io_context& io, int pass) {
        if (pass > 1) throw nico::ENicoApiError("enough");
        return Offline(io, pass);
    };
    // 71583 minutes are 4294980000 ms, 12704 more than 2^32, so a wait cut to 32 bits would last
    // under 13 seconds. The retire time in milliseconds is far beyond 32 bits too, and must not
    // wrap to something small that ends the run before the first wait.
    EXPECT_THROW(Run({"--retire-time", "2147483647", "--retry-interval", "71583"}, make), nico::ENicoApiError);
    EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>{4294980000ms});
    EXPECT_TRUE(logger->Contains(::Offline(0)));
}

TEST_F(SessionLoopTest, AnErrorEndsTheSessionAndTheRetryRulesApply) {
    // Nothing listens on the port of a peer that is gone.
    std::string port;
    {
        ScriptedPeer gone([](PeerConnection&) -> awaitable<void> { co_return; }, 0);
        port = gone.Port();
    }
    EXPECT_EQ(Run({"--retire-time", "1", "--retry-interval", "1", "--output-dir", folder.path()},
                  [&](boost::asio::io_context& io, int) {
                      return std::make_unique<TestClient>(io, TestTarget{.Port = port});
                  }),
              0);
    const auto lines = logger->Lines();
    // The passes at 0, 1 and 2 minutes are each refused. One minute equals the limit and still
    // leads to a wait; two is past it.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Connection refused"), 3);
    EXPECT_TRUE(logger->Contains(::Offline(1))) << "a minute is still within the retire time";
    EXPECT_EQ(lines.back(), GivingUp(1));
    EXPECT_EQ(sessions, 3);
}

TEST_F(SessionLoopTest, ARecordingRestartsTheOfflineClock) {
    ScriptedPeer peer(
        [](PeerConnection& connection) -> awaitable<void> {
            co_await connection.StartPlaying();
            co_await connection.Send(Media(8, 0, "\x2F" + Pattern(100)));
        },
        1);
    const auto make = [&](boost::asio::io_context& io, int pass) -> std::unique_ptr<rtmp::Client> {
        // Pass 2 comes after one wait of 3 minutes and is the only one that records.
        if (pass != 2) return Offline(io, pass);
        auto client = std::make_unique<TestClient>(io, TestTarget{.Port = peer.Port()});
        // The hour is longer than the retire time, so a loop that still counted from the first
        // offline pass would give up right after the recording.
        client->OnPlaying = [this] { clock.Advance(std::chrono::hours(1)); };
        return client;
    };
    EXPECT_EQ(Run({"--retire-time", "10", "--retry-interval", "3", "--output-dir", folder.path()}, make), 0);
    std::vector<std::string> offline;
    for (const std::string& line : logger->Lines()) {
        if (line.starts_with("現在オフライン状態が") || line.ends_with("終了します。")) offline.push_back(line);
    }
    // The second zero belongs to the pass that recorded: counting begins again when it ends. The
    // passes after it stand at 3, 6 and 9 minutes, and the one at 12 gives up.
    EXPECT_EQ(offline, (std::vector<std::string>{::Offline(0), ::Offline(0), ::Offline(3), ::Offline(6), ::Offline(9),
                                                 GivingUp(10)}));
    EXPECT_TRUE(logger->Contains("接続が切断されました。"));
}

TEST_F(SessionLoopTest, AnErrorOfTheClientsConstructorPassesOn) {
    EXPECT_THROW(Run({"--retire-time", "10", "--retry-interval", "3"},
                     [](boost::asio::io_context&, int) -> std::unique_ptr<rtmp::Client> {
                         throw nico::ENicoApiError("Invalid live_id string.");
                     }),
                 nico::ENicoApiError);
    // The client is made before the start line is logged, so a factory that throws leaves the log
    // empty. A refused connection, by contrast, is logged and retried.
    EXPECT_TRUE(logger->Lines().empty());
}

TEST_F(SessionLoopTest, ATimeshiftBroadcastIsNeverRetried) {
    FreshCookieStore cookies;
    FixtureWebServer web;
    nicotest::Broadcast broadcast;
    broadcast.archive = "1";
    broadcast.mainContent.clear();
    broadcast.quesheet = {"/publish p1 /content/p1.flv"};
    nicotest::ServeLiveApi(web, nicotest::PlayerStatusXml(broadcast));
    // The RTMP and comment servers cannot be reached, so the session ends at once.
    HostOverrideScope routes(web.Routes(nicotest::kApiHost));
    const SessionLoopSeams site = SiteSessions(RecorderSite::NicoLive, kUrl);
    // The site's factory is wrapped so that Run still counts the sessions it makes.
    EXPECT_EQ(Run({"--retire-time", "10", "--retry-interval", "3", "--output-dir", folder.path()},
                  [&](boost::asio::io_context& io, int) { return site.makeClient(io); }),
              0);
    EXPECT_EQ(sessions, 1);
    EXPECT_TRUE(sleeps.empty());
    const auto lines = logger->Lines();
    // This stops the test early because the next check indexes from the end, and with fewer lines
    // the unsigned subtraction would wrap.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Host not found (authoritative)");
    EXPECT_EQ(lines.back(), "タイムシフト動画のダウンロード時は自動再試行はオフになります。");
}

}  // namespace
