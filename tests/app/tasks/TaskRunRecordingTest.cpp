// task_run recording niconico live with the built orbitClipRec: the live API on the fixture web,
// nginx-rtmp for the stream and the scripted comment server, as the recorder's own tests play them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/recorder/CommentServer.h"
#include "tests/recorder/FlvFile.h"
#include "tests/recorder/NginxRtmpPeer.h"
#include "tests/recorder/NicoLiveService.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TextLines.h"

namespace {

using Lines = std::vector<std::string>;

// Compares whole lines, so a line that merely contains the text does not count.
bool Contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The web server is shared by the tests, but its routes are not put in force here: a test first
// collects the routes it needs and then opens one HostOverrideScope before the run.
class TaskRunRecordingTest : public ::testing::Test {
protected:
    FreshCookieStore cookies;
    FreshRegistry registry;
    FixtureWebServer web;
    ScratchFolder scratch;
};

TEST_F(TaskRunRecordingTest, AClosedBroadcastRecordsNothingAndFails) {
    // The API refuses the broadcast at once, so this test needs neither a stream nor a comment
    // server.
    nicotest::ServeLiveApi(web, nicotest::RefusalXml("fail", "closed"));
    const HostOverrideScope routes(web.Routes());

    const ProgramResult run = RunProgram(
        {TASK_RUN, "--record", nicotest::kWatchUrl, scratch / "downloads", scratch / "out"}, std::chrono::seconds(120));

    // Exit code 1 stands for a task that ran and failed; refused arguments give 2.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // A successful recording begins with the same two events. Here nothing follows them, since no
    // file came out that could be converted.
    EXPECT_EQ(LinesStartingWith(run.output, "event: "), (Lines{"3", "4"})) << run.output;
    const Lines log = LinesStartingWith(run.output, "log: ");
    EXPECT_TRUE(Contains(log, "この放送は終了しています。")) << run.output;
    EXPECT_TRUE(Contains(log, "ファイルが存在しない為、エンコードを中止します。")) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "result: "), Lines{"エラー"});
}

TEST_F(TaskRunRecordingTest, RecordsALiveBroadcastAndExtractsItsMp3) {
    // Declared before nginx, so it is destroyed after it and the server never loses its folder
    // while running.
    const ScratchFolder serverFolder;
    NginxRtmpPeer nginx(serverFolder.path());
    // Stops here with the server's own log; otherwise a server that did not start would show up
    // later as a failed recording.
    ASSERT_TRUE(nginx.Ready()) << nginx.ErrorLog();
    const std::string clip = nginx.MediaFolder() + "/clip.flv";
    ASSERT_TRUE(MakeClip(clip, 8));
    nicotest::Broadcast broadcast;
    broadcast.mainContent = "rtmp:rtmp://rtmp.example.test:1935/live,camera1";
    nicotest::ServeLiveApi(web, nicotest::PlayerStatusXml(broadcast));
    // Plays one viewer session: it waits for the request, answers with the thread and a single
    // chat message, then holds the connection until the other side closes it or 60 seconds pass.
    CommentServer comments([](CommentConnection& connection) -> boost::asio::awaitable<void> {
        co_await connection.ReadRequest();
        co_await connection.Send(nicotest::ThreadMessage("last_res=\"1\"") +
                                 nicotest::ChatMessage("no=\"1\" vpos=\"10\"", "こんばんは"));
        co_await connection.WaitForClose(std::chrono::seconds(60));
    });
    // A route reads host:port=address:port. The program asks for the ports 1935 and 2805, and the
    // local servers listen on ports of their own.
    std::vector<std::string> routes = {std::string(nicotest::kRtmpHost) + ":1935=127.0.0.1:" + nginx.Port128(),
                                       std::string(nicotest::kCommentHost) + ":2805=127.0.0.1:" + comments.Port()};
    // The web server's routes join the other two, so a single scope covers all three servers.
    for (const std::string& route : web.Routes()) routes.push_back(route);
    const HostOverrideScope scope(routes);

    // The camera is live before the recording starts; the recording ends with its stream.
    const auto publisher = PublishLive(nginx.Port128(), "camera1", clip);
    // The conversion is given by its command here and not by a format name, and the time limit
    // covers both the recording and the extraction.
    const ProgramResult run = RunProgram({TASK_RUN, "--record", "--command", "Custom:ExtractMp3", nicotest::kWatchUrl,
                                          scratch / "downloads", scratch / "out"},
                                         std::chrono::seconds(120));

    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "event: "), (Lines{"3", "4", "6", "7", "11"})) << run.output;
    // The ampersand has to survive the XML of the API's answer and end up unescaped in the file
    // names.
    const std::string title = "夜の港 & 灯台";
    EXPECT_TRUE(std::filesystem::exists(scratch / ("downloads/" + title + ".flv"))) << run.output;
    EXPECT_TRUE(std::filesystem::exists(scratch / ("downloads/" + title + ".xml"))) << run.output;
    const std::string mp3 = scratch / ("out/" + title + ".mp3");
    EXPECT_EQ(LinesStartingWith(run.output, "output: "), Lines{mp3});
    // A set with just mp3 in it also shows that no video stream was carried along.
    EXPECT_EQ(ProbeCodecs(mp3), std::set<std::string>{"mp3"});
}

}  // namespace
