/*
 * Runs the comment receiver against a scripted comment server and a fixture web server, both
 * reached through host overrides. Each test writes the server's side as a coroutine, calls Start
 * to build a receiver from a player status, and then runs the io_context until the receiver ends
 * by shutdown or by an exception. The results are read from the comment file, the commands handed
 * to the callback, the log and the requests the servers recorded. Live tests cover writing and
 * reconnecting; time-shift tests cover fetching past comments in blocks, each with its own key.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/system_error.hpp>

#include "platform/time/UnixTime.h"
#include "recorder/nico/CommentClient.h"
#include "tests/recorder/CommentServer.h"
#include "tests/recorder/NicoLiveService.h"
#include "tests/recorder/RecordingLogger.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScratchFolder.h"

namespace {

using boost::asio::awaitable;
using namespace std::chrono_literals;

// The file opens with a UTF-8 byte order mark and uses CRLF line ends. The tests compare whole
// files, so each byte of this head counts.
const std::string kHead = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<message>\r\n";
// Requests are compared as text, so the order of the attributes and the spacing matter.
const std::string kLiveRequest = "<thread thread=\"1000001\" res_from=\"-1000\" version=\"20061206\"/>";

// The request for a block of past comments.
std::string TimeshiftRequest(int from, std::int64_t when) {
    // The first block asks from -1000; later ones ask from the number after the last chat
    // received. The time is in Unix seconds and sets the end of the block.
    return "<thread thread=\"1000001\" res_from=\"" + std::to_string(from) + "\" version=\"20061206\" when=\"" +
           std::to_string(when) + "\" waybackkey=\"wbk.1234\" user_id=\"77\"/>";
}

// A clock whose calendar time moves on by `step` every time it is read, so that the failures the
// retry limiter counts lie that far apart.
class SteppingClock : public ManualClock {
public:
    // The time is read before the clock is advanced, so the first reading is the starting time and
    // each later one lies a further step on.
    explicit SteppingClock(std::chrono::seconds step) : step_(step) {}
    platform::SystemTime UtcNow() override {
        const platform::SystemTime now = utc;
        Advance(step_);
        return now;
    }

private:
    std::chrono::seconds step_;
};

// The defaulted comparison covers all three texts, so a missing date or premium attribute must
// show up as an empty string.
struct Command {
    std::string text, date, premium;
    friend bool operator==(const Command&, const Command&) = default;
};

// Members are destroyed in reverse order: the client goes before the timer and the io_context they
// both use, and the host overrides go before the web server they lead to. Keep that order when
// adding members.
class CommentClientTest : public ::testing::Test {
protected:
    // A receiver for the comment server `server` of a live or time-shift broadcast. The command
    // "/test-end" shuts it down; every command is kept.
    void Start(const CommentServer& server, bool timeshift, const std::string& filePath = "") {
        routes.reset();  // the scope before it goes first, restoring what it replaced
        routes = std::make_unique<HostOverrideScope>(std::vector<std::string>{
            std::string(nicotest::kCommentHost) + "=127.0.0.1:" + server.Port(),
            std::string(nicotest::kApiHost) + ":80=127.0.0.1:" + std::to_string(web.HttpPort())});
        nicotest::Broadcast broadcast;
        broadcast.commentPort = server.Port();
        if (timeshift) {
            // The receiver is given no mode of its own. Whether it works live or in time shift
            // follows from the parsed status, so these fields must be set before the XML is built.
            broadcast.archive = "1";
            broadcast.mainContent.clear();
            broadcast.quesheet = {"/publish p1 /p/p1.flv"};
        }
        nico::PlayerStatus status(nicotest::kWatchUrl);
        status.ResponseText = nicotest::PlayerStatusXml(broadcast);
        status.Parse();
        client = std::make_unique<nico::CommentClient>(status, *context, filePath.empty() ? path : filePath);
        client->SetLogger(logger);
        // Short waits keep the tests quick; a reconnection would otherwise use up the time Run
        // allows.
        client->SetLogWait(50ms);
        client->SetRetryWait(10ms);
        // Shutdown is called from inside the client's own callback, while it is still handling a
        // message. The chat that caused it must nevertheless reach the file, as the expected files
        // with /test-end show.
        client->SetCommandHandler([this](const std::string& text, const std::string& date, const std::string& premium) {
            commands.push_back({text, date, premium});
            if (text == "/test-end") client->Shutdown();
        });
    }

    // Runs until the receiver has nothing left to do; the message of an error that ended it.
    std::string Run() {
        std::string error;
        try {
            // An error in the receiver leaves run_for as an exception, and its message becomes the
            // answer. An empty answer means the context ran out of work; reaching the 20 seconds
            // with work left fails the check below.
            context->run_for(20s);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_TRUE(context->stopped() || !error.empty()) << "the receiver ended";
        return error;
    }

    // Runs, expecting a system error with that code.
    void RunExpecting(boost::system::error_code code) {
        try {
            context->run_for(20s);
            // Reached only when run_for returned normally. An exception of another type is not
            // caught and fails the test by itself.
            ADD_FAILURE() << "no error";
        } catch (const boost::system::system_error& e) {
            EXPECT_EQ(e.code(), code) << e.what();
        }
    }

    // Shuts the receiver down once the server has received `count` requests.
    void ShutDownAfterRequests(const CommentServer& server, std::size_t count) {
        // Polls every 10 ms on the receiver's own context, so Shutdown runs on the thread that
        // runs the receiver. The wait is armed again until the count is reached; if it never is,
        // the time limit in Run ends the test.
        shutdownTimer->expires_after(10ms);
        shutdownTimer->async_wait([this, &server, count](const boost::system::error_code& error) {
            if (error) return;
            if (server.Requests().size() >= count) client->Shutdown();
            else ShutDownAfterRequests(server, count);
        });
    }

    std::string File() const { return ReadTextFile(path); }

    // A new context for the next receiver; the last one's leftovers never run.
    void NextSession() {
        // The timer and the client refer to the context, so they must go before it is replaced,
        // and the new timer can only be made afterwards.
        shutdownTimer.reset();
        client.reset();
        context = std::make_unique<boost::asio::io_context>();
        shutdownTimer = std::make_unique<boost::asio::steady_timer>(*context);
    }

    FreshCookieStore cookies;
    FixtureWebServer web;
    ScratchFolder folder;
    // The name is not ASCII, so the tests that use this path also cover opening a file with a
    // UTF-8 name.
    std::string path = folder.path() + "/コメント.xml";
    std::unique_ptr<HostOverrideScope> routes;
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
    std::unique_ptr<boost::asio::io_context> context = std::make_unique<boost::asio::io_context>();
    std::unique_ptr<boost::asio::steady_timer> shutdownTimer = std::make_unique<boost::asio::steady_timer>(*context);
    std::unique_ptr<nico::CommentClient> client;
    std::vector<Command> commands;
};

// Only complete chat elements reach the file: the thread and ping messages and the unclosed chat
// leave nothing. The text is not decoded, so &amp; stays as it is, but a lone line feed becomes
// CRLF.
TEST_F(CommentClientTest, WritesEveryChatAsItCameOnceItsNulArrived) {
    const std::string date = "1420070401";
    CommentServer server([&](CommentConnection& connection) -> awaitable<void> {
        co_await connection.ReadRequest();
        // Two messages in one write, then one split over two writes.
        co_await connection.Send(nicotest::ThreadMessage("last_res=\"3\"") +
                                 nicotest::ChatMessage("no=\"1\"", "first"));
        // The cut after 20 bytes falls inside the opening tag. The first part holds no NUL, so the
        // receiver has to keep it until the rest arrives, and the pause makes it likely that the
        // parts come in separate reads.
        const std::string second = nicotest::ChatMessage("no=\"2\" mail=\"184\"", "split &amp; joined");
        co_await connection.Send(second.substr(0, 20));
        co_await connection.Pause(30ms);
        co_await connection.Send(second.substr(20));
        co_await connection.Send(nicotest::ChatMessage("no=\"3\"", "two\nlines") + "<ping>x</ping>" +
                                 std::string(1, '\0') + "<chat>" + std::string(1, '\0'));
        // A chat is a command when its text begins with a slash, so "hi /there" is written but not
        // reported. Date and premium are passed on as text.
        co_await connection.Send(nicotest::ChatMessage("no=\"4\" date=\"" + date + "\" premium=\"3\"", "/disconnect") +
                                 nicotest::ChatMessage("no=\"5\" premium=\"1\"", "hi /there"));
        // This chat has no number and no premium. A live receiver accepts that and still reports
        // the command, whereas in time shift a chat without a number is an error.
        co_await connection.Send(nicotest::ChatMessage("", "/test-end"));
        co_await connection.WaitForClose();
    });
    Start(server, false);
    EXPECT_EQ(Run(), "");
    ASSERT_TRUE(server.Finish());
    EXPECT_EQ(server.Requests(), std::vector<std::string>{kLiveRequest});
    EXPECT_EQ(File(), kHead +
                          "<chat thread=\"1000001\" no=\"1\">first</chat>\r\n"
                          "<chat thread=\"1000001\" no=\"2\" mail=\"184\">split &amp; joined</chat>\r\n"
                          "<chat thread=\"1000001\" no=\"3\">two\r\nlines</chat>\r\n"
                          "<chat thread=\"1000001\" no=\"4\" date=\"" +
                          date +
                          "\" premium=\"3\">/disconnect</chat>\r\n"
                          "<chat thread=\"1000001\" no=\"5\" premium=\"1\">hi /there</chat>\r\n"
                          "<chat thread=\"1000001\" >/test-end</chat>\r\n"
                          "</message>");
    EXPECT_EQ(commands, (std::vector<Command>{{"/disconnect", date, "3"}, {"/test-end", "", ""}}));
    EXPECT_TRUE(logger->Contains("コメントサーバーに接続します。"));
    EXPECT_TRUE(logger->Contains("サーバー: msg.example.test:" + server.Port()));
}

// The head and the closing tag are written even though no chat came, so the shutdown leaves a
// well-formed file.
TEST_F(CommentClientTest, AFileWithoutCommentsIsAnEmptyDocument) {
    CommentServer server([](CommentConnection& connection) -> awaitable<void> {
        co_await connection.ReadRequest();
        co_await connection.WaitForClose();
    });
    Start(server, false);
    ShutDownAfterRequests(server, 1);
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(File(), kHead + "</message>");
}

// The failures count as 0, 5, 10 and 15 seconds on the stepping clock. All four fall within one
// minute, so the fourth is not retried and its end-of-file error leaves the receiver.
TEST_F(CommentClientTest, ReadErrorsFiveSecondsApartReconnectUntilTheFourthWithinAMinute) {
    SteppingClock clock(5s);
    // A live reconnection asks for the last comments again, and they are written again.
    CommentServer server(
        [](CommentConnection& connection) -> awaitable<void> {
            co_await connection.ReadRequest();
            co_await connection.Send(nicotest::ChatMessage("no=\"1\"", "again"));
        },
        4);
    Start(server, false);
    RunExpecting(boost::asio::error::eof);
    EXPECT_EQ(server.Accepted(), 4);
    EXPECT_EQ(server.Requests(), std::vector<std::string>(4, kLiveRequest));
    std::string chats;
    // Chats are not checked for duplicates: each of the four connections adds the same line again.
    for (int i = 0; i < 4; ++i) chats += "<chat thread=\"1000001\" no=\"1\">again</chat>\r\n";
    EXPECT_EQ(File(), kHead + chats + "</message>");
}

TEST_F(CommentClientTest, ReadErrorsFurtherApartReconnectUntilAReconnectionFails) {
    // With failures 30 seconds apart, at 0, 30, 60, 90 and so on, no minute holds four of them and
    // the limit is not reached. Only the refused connection ends the run.
    SteppingClock clock(30s);
    CommentServer server([](CommentConnection& connection) -> awaitable<void> { co_await connection.ReadRequest(); },
                         6);
    Start(server, false);
    RunExpecting(boost::asio::error::connection_refused);
    EXPECT_EQ(server.Accepted(), 6) << "the seventh connection is refused and ends the receiver at once";
}

TEST_F(CommentClientTest, AsksForPastCommentsBlockByBlock) {
    // The key request carries the session cookie, so it has to be stored before the receiver
    // starts.
    nicotest::StoreSessionCookie();
    nicotest::ServeLiveApi(web, "", "waybackkey=wbk.1234");
    // The blocks end 120, 180 and 240 seconds after this time, at 1420070520, 1420070580 and
    // 1420070640: the first after two minutes, each later one a minute further on.
    const std::int64_t start = 1420070400;
    CommentServer server(
        [&](CommentConnection& connection) -> awaitable<void> {
            const std::string request = co_await connection.ReadRequest();
            // The answer is chosen by the request's text, so a wrong number or time falls through
            // to the last branch and shows up in the list of requests below.
            if (request == TimeshiftRequest(-1000, start + 120)) {
                // The block ends with the chat that last_res names; the receiver closes then.
                co_await connection.Send(nicotest::ThreadMessage("last_res=\"57\"") +
                                         nicotest::ChatMessage("no=\"56\"", "a") +
                                         nicotest::ChatMessage("no=\"57\"", "b"));
                EXPECT_TRUE(co_await connection.WaitForClose());
            } else if (request == TimeshiftRequest(58, start + 180)) {
                // No more comments: closed at once, asked again a block later.
                co_await connection.Send(nicotest::ThreadMessage());
                // This block brought no chat, so the next request keeps 58 as its starting number
                // and only its time moves on, from start + 180 to start + 240.
                EXPECT_TRUE(co_await connection.WaitForClose());
            } else {
                co_await connection.Send(nicotest::ChatMessage("no=\"58\"", "/test-end"));
                co_await connection.WaitForClose();
            }
        },
        3);
    Start(server, true);
    EXPECT_EQ(Run(), "");
    ASSERT_TRUE(server.Finish());
    EXPECT_EQ(server.Requests(),
              (std::vector<std::string>{TimeshiftRequest(-1000, start + 120), TimeshiftRequest(58, start + 180),
                                        TimeshiftRequest(58, start + 240)}));
    const auto keys = web.Requests("/api/getwaybackkey");
    // A key is not reused: three blocks take three key requests.
    ASSERT_EQ(keys.size(), 3u);
    for (const FixtureRequest& key : keys) {
        EXPECT_EQ(key.target, "/api/getwaybackkey?thread=1000001");
        EXPECT_EQ(key.Header("Cookie"), std::string("user_session=") + nicotest::kSessionValue + ";");
    }
    EXPECT_EQ(File(), kHead +
                          "<chat thread=\"1000001\" no=\"56\">a</chat>\r\n"
                          "<chat thread=\"1000001\" no=\"57\">b</chat>\r\n"
                          "<chat thread=\"1000001\" no=\"58\">/test-end</chat>\r\n"
                          "</message>");
}

TEST_F(CommentClientTest, ASilentBlockTimesOutAndIsAskedForAgain) {
    nicotest::StoreSessionCookie();
    nicotest::ServeLiveApi(web, "");
    // The wait is short only from the server's first answer to the time-out: a slow key request
    // or connection never meets it.
    constexpr auto kNever = std::chrono::hours(1);
    // Atomic because the handler posted to the receiver's context sets it while the server's
    // coroutine polls it.
    std::atomic<bool> shortWait{false};
    CommentServer server(
        [this, &shortWait, first = true](CommentConnection& connection) mutable -> awaitable<void> {
            co_await connection.ReadRequest();
            // The flag lives in the mutable lambda and is true only for the first connection,
            // which falls silent; the second answers and ends the test.
            if (std::exchange(first, false)) {
                // Posted so that the timeout changes on the thread running the receiver. The
                // server waits for the flag because a ping sent earlier could start another wait
                // of an hour.
                boost::asio::post(*context, [this, &shortWait] {
                    client->SetReceiveTimeout(100ms);
                    shortWait = true;
                });
                while (!shortWait) co_await connection.Pause(1ms);
                // The wait already running was armed with the hour. Only new data arms the next
                // one, which then lasts 100 ms and runs out because nothing follows.
                co_await connection.Send(std::string("<ping>x</ping>") + '\0');  // restarts the wait
                EXPECT_TRUE(co_await connection.WaitForClose());
            } else {
                co_await connection.Send(nicotest::ChatMessage("no=\"1\"", "/test-end"));
                co_await connection.WaitForClose();
            }
        },
        2);
    Start(server, true);
    client->SetReceiveTimeout(kNever);
    // The long wait is put back as soon as the time-out is logged, before the second request is
    // answered, so that a slow reconnection cannot time out as well.
    logger->OnLine = [this, kNever](const std::string& line) {
        if (line == "コメントの受信中に接続がタイムアウトしました。") client->SetReceiveTimeout(kNever);
    };
    EXPECT_EQ(Run(), "");
    EXPECT_TRUE(logger->Contains("コメントの受信中に接続がタイムアウトしました。"));
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(CommentClientTest, FailuresEndTheReceiver) {
    struct Case {
        std::string name;
        bool cookie;
        std::string keyAnswer;
        std::string answer;  // what the comment server sends
        std::string error;
    };
    // The first three cases fail over the session or the key, so their server sends nothing. In
    // the fourth, 2147483648 is one more than the largest signed 32-bit number, 2147483647.
    const Case cases[] = {
        {"no log-in", false, "waybackkey=k", "", "Could not get session cookie."},
        {"a bad key", true, "error=invalid", "", "Invalid WaybackKey result."},
        {"an empty key", true, "waybackkey=", "", "Invalid WaybackKey result."},
        {"a last_res beyond 32 bits", true, "waybackkey=k", nicotest::ThreadMessage("last_res=\"2147483648\""),
         "Invalid thread format."},
        {"a chat without its number", true, "waybackkey=k", nicotest::ChatMessage("date=\"1\"", "x"),
         "Invalid chat format."},
        {"a chat number beyond 32 bits", true, "waybackkey=k", nicotest::ChatMessage("no=\"99999999999\"", "x"),
         "Invalid chat format."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A store of its own for each case keeps the cookie of one case from reaching the next;
        // the case without a log-in depends on it being empty.
        FreshCookieStore empty;
        if (c.cookie) nicotest::StoreSessionCookie();
        nicotest::ServeLiveApi(web, "", c.keyAnswer);
        CommentServer server([&c](CommentConnection& connection) -> awaitable<void> {
            // With no answer to give, the server does not wait for a request, as the receiver may
            // fail before it sends one.
            if (!c.answer.empty()) {
                co_await connection.ReadRequest();
                co_await connection.Send(c.answer);
            }
            co_await connection.WaitForClose();
        });
        // The receiver of the case before ended with an exception and may have left handlers
        // behind, so each case gets a new context.
        NextSession();
        Start(server, true);
        EXPECT_EQ(Run(), c.error);
    }
}

TEST_F(CommentClientTest, AFileThatCannotBeMadeEndsTheReceiver) {
    // A plain file stands where the path needs a folder, so the comment file cannot be made
    // whatever rights the test runs with.
    WriteTextFile(folder.path() + "/file", "x");
    CommentServer server([](CommentConnection& connection) -> awaitable<void> { co_await connection.WaitForClose(); });
    Start(server, false, folder.path() + "/file/comments.xml");
    EXPECT_EQ(Run(), "Could not create comment file.");
}

}  // namespace
