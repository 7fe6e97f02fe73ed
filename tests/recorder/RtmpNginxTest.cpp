// Recording from a real RTMP server: nginx with its RTMP module, fed by ffmpeg.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <set>
#include <thread>

#include "platform/text/Encoding.h"
#include "platform/time/Clock.h"
#include "tests/recorder/NginxRtmpPeer.h"
#include "tests/recorder/RtmpSession.h"
#include "tests/support/ChildProgram.h"

using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kClipMilliseconds = 10000;
// One frame at 25 frames per second. A recording's last video tag starts one frame before the
// clip's end, so the expected distance from the first to the last tag is 10000 - 40 = 9960.
constexpr std::uint32_t kFrameMilliseconds = 40;

// The media tags a player can use: audio of more than 1 byte, video of more than 5.
std::size_t AudioTags(const FlvFile& file) { return TagsOfType(file, 8, 1).size(); }
std::size_t VideoTags(const FlvFile& file) { return TagsOfType(file, 9, 5).size(); }

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The system's clock, installed while it lives, remembering the tick count it gave out last: the
// session reads it for its progress check right before it logs a progress line, so a line stamped
// with it carries the tick the session decided on.
class LastTickClock : public platform::Clock {
public:
    // The installed clock is fetched before this one replaces it; fetched afterwards, system_
    // could refer to this object and TickCount would call itself.
    LastTickClock() : system_(platform::GetClock()) { platform::SetClock(this); }
    ~LastTickClock() override { platform::SetClock(nullptr); }
    LastTickClock(const LastTickClock&) = delete;
    LastTickClock& operator=(const LastTickClock&) = delete;

    // The value is stored and handed to the caller in one step, so LastTick repeats exactly what
    // the caller saw instead of reading the clock again a little later.
    std::uint32_t TickCount() override { return last_ = system_.TickCount(); }
    platform::SystemTime LocalNow() override { return system_.LocalNow(); }
    platform::SystemTime UtcNow() override { return system_.UtcNow(); }
    std::uint32_t LastTick() const { return last_; }

private:
    platform::Clock& system_;
    std::atomic<std::uint32_t> last_{0};
};

class NginxRecording : public RtmpSession {
protected:
    // One nginx and the source clips for every test: 10 seconds of H.264 with a key frame every
    // 25 frames, and MP3; and its first 2 seconds as a file to play.
    static void SetUpTestSuite() {
        // The folder comes first because nginx is constructed with its path, and TearDownTestSuite
        // releases the two in the opposite order.
        serverFolder = std::make_unique<ScratchFolder>();
        nginx = std::make_unique<NginxRtmpPeer>(serverFolder->path());
        clip = nginx->MediaFolder() + "/clip.flv";
        shortClip = nginx->MediaFolder() + "/short.flv";
        const bool encoded = MakeClip(clip, kClipMilliseconds / 1000);
        const auto cut =
            RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", clip, "-t", "2", "-c", "copy", shortClip});
        clipReady = encoded && cut.exitCode == 0;
        if (!clipReady) std::printf("ffmpeg: %s\n", cut.output.c_str());
    }

    static void TearDownTestSuite() {
        nginx.reset();
        serverFolder.reset();
    }

    void SetUp() override {
        RtmpSession::SetUp();
        ASSERT_TRUE(nginx->Ready()) << nginx->ErrorLog();
        ASSERT_TRUE(clipReady);
    }

    void TearDown() override {
        if (HasFailure()) std::printf("--- nginx\n%s---\n", nginx->ErrorLog().c_str());
        RtmpSession::TearDown();
    }

    // Publishes the clip in real time as a live camera would; with `seconds`, only its start.
    static std::unique_ptr<BackgroundProgram> Publish(const std::string& port, const std::string& stream,
                                                      const std::string& seconds = "") {
        return PublishLive(port, stream, clip, seconds);
    }

    inline static std::unique_ptr<ScratchFolder> serverFolder;
    inline static std::unique_ptr<NginxRtmpPeer> nginx;
    inline static std::string clip;
    inline static std::string shortClip;
    inline static bool clipReady = false;
};

TEST_F(NginxRecording, RecordsLiveStreamsAtBothChunkSizesAndAnswersPings) {
    struct Recording {
        std::string port;
        std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
        std::unique_ptr<TestClient> client;
        std::unique_ptr<BackgroundProgram> publisher;
    };
    // Declared before the recordings so that it outlives them: their loggers hold lambdas that
    // refer to this clock.
    const LastTickClock clock;
    // The vector gets its final size here because the callbacks below keep references to its
    // elements, and a later growth would leave them dangling.
    std::vector<Recording> recordings(2);
    recordings[0].port = nginx->Port128();
    recordings[1].port = nginx->Port4096();
    for (Recording& r : recordings) {
        // The recorder plays before anyone publishes; the publisher starts once it plays.
        r.client = MakeClient({.Port = r.port, .Stream = "camera", .Title = platform::Utf8ToWide("Live " + r.port)});
        r.logger->TickSource = [&clock] { return clock.LastTick(); };
        // MakeClient has already set the fixture's shared logger; replacing it gives each
        // recording its own lines and leaves the shared one to the idle player.
        r.client->SetLogger(r.logger);
        r.client->OnPlaying = [&r] { r.publisher = Publish(r.port, "camera"); };
        ASSERT_TRUE(r.client->Initialize());
    }
    // Meanwhile a third player waits 9 seconds for its stream, long enough for nginx to ping it:
    // it pings a player after 3 seconds without traffic.
    auto idle = MakeClient({.Port = nginx->Port128(), .Stream = "later", .Title = L"Later"});
    std::unique_ptr<BackgroundProgram> latePublisher;
    // The timer lives in the test's scope, as destroying it would cancel the wait before the late
    // publisher starts.
    boost::asio::steady_timer wait(io());
    idle->OnPlaying = [&] {
        wait.expires_after(9s);
        wait.async_wait(
            [&](const boost::system::error_code&) { latePublisher = Publish(nginx->Port128(), "later", "1"); });
    };
    ASSERT_TRUE(idle->Initialize());

    // All three sessions share this one context, so their waits overlap: a recording takes about
    // 10 seconds, the idle player about 9 + 1. run_for returns early once no work is left, and
    // then stopped() is true.
    io().run_for(30s);
    ASSERT_TRUE(io().stopped()) << "every recording ended on its own";

    const std::string trace = Trace();
    const std::size_t ping = trace.find("[RTMP] << PING type(6) time(");
    ASSERT_NE(ping, std::string::npos) << "nginx pinged";
    // The searched prefix is 28 characters long, so ping + 28 is the first character of the time.
    // If the trace goes on with 4711), the closing bracket lies at ping + 32 and the length is 32
    // - 28 = 4.
    const std::string value = trace.substr(ping + 28, trace.find(')', ping + 28) - ping - 28);
    // The search starts at the ping, so an answer traced earlier doesn't count, and the answer has
    // to carry the same time.
    EXPECT_NE(trace.find("[RTMP] >> PING type(7) time(" + value + ")", ping), std::string::npos) << "and was answered";
    EXPECT_FALSE(logger->Contains("接続が切断されました。"));
    EXPECT_TRUE(logger->Contains("ライブストリームが終了しました。"));
    EXPECT_TRUE(idle->DataReceived());

    const FlvFile source = ReadFlvFile(clip);
    for (Recording& r : recordings) {
        SCOPED_TRACE("chunk size of the server on port " + r.port);
        ASSERT_TRUE(r.publisher);
        EXPECT_TRUE(r.publisher->Wait(5000));
        EXPECT_EQ(r.publisher->ExitCode(), 0) << r.publisher->Output();
        EXPECT_TRUE(r.logger->Contains("ライブストリームが終了しました。"));
        EXPECT_EQ(r.client->ShutdownCount, 1);
        EXPECT_TRUE(r.client->DataReceived());
        // The path is taken while the client still exists; the client is then destroyed before its
        // file is read.
        const std::string path = platform::WideToUtf8(r.client->OutputFilePath());
        r.client.reset();

        const FlvFile file = ReadFlvFile(path);
        ASSERT_TRUE(file.Valid);
        EXPECT_FALSE(file.Truncated);
        // In the FLV header 0x04 announces audio and 0x01 video, so 0x05 means both.
        EXPECT_EQ(file.Flags, 0x05);
        EXPECT_EQ(VideoTags(file), VideoTags(source)) << "no video tag lost";
        EXPECT_EQ(AudioTags(file), AudioTags(source)) << "no audio tag lost";
        const auto video = TagsOfType(file, 9, 5);
        ASSERT_FALSE(video.empty());
        const std::uint32_t duration = video.back().Timestamp - video.front().Timestamp;
        EXPECT_NEAR(duration, kClipMilliseconds - kFrameMilliseconds, 100);
        EXPECT_EQ(ProbeCodecs(path), (std::set<std::string>{"h264", "mp3"}));

        // Title, file path, then progress: the first at the first media message, the others
        // more than a second apart by the session's clock.
        std::vector<std::string> reports;
        std::vector<std::uint32_t> ticks;
        const auto lines = r.logger->Lines();
        const auto lineTicks = r.logger->Ticks();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (StartsWith(lines[i], "!")) {
                reports.push_back(lines[i]);
                ticks.push_back(lineTicks[i]);
            }
        }
        // Ten lines are the title, the path and at least eight progress lines; stopping here also
        // keeps the fixed indexes below in range.
        ASSERT_GE(reports.size(), 10u);
        EXPECT_EQ(reports[0], "! title:\"Live " + r.port + "\"");
        EXPECT_EQ(reports[1], "! file_path:\"" + path + "\"");
        const auto firstMedia = std::find_if(file.Tags.begin(), file.Tags.end(),
                                             [](const FlvTag& tag) { return tag.Type == 8 || tag.Type == 9; });
        // The size expected in the first progress line: 9 bytes of FLV header and 4 of the first
        // previous-tag size, then for each tag up to and including the first media tag an 11-byte
        // header, its data and a 4-byte trailing size. A script tag of 200 bytes and an audio tag
        // of 50 give 13 + 215 + 65 = 293.
        std::size_t firstSize = 13;
        for (auto tag = file.Tags.begin(); tag <= firstMedia; ++tag) firstSize += 11 + tag->Data.size() + 4;
        EXPECT_EQ(reports[2], "! size:" + std::to_string(firstSize) + " time:" + std::to_string(firstMedia->Timestamp));
        // Starts at 3 because the first progress line has no earlier one to keep a distance from.
        // The unsigned difference also holds when the tick count wraps: 0x00000300 - 0xFFFFFF00 =
        // 0x400, or 1024.
        for (std::size_t i = 3; i < reports.size(); ++i) {
            EXPECT_TRUE(StartsWith(reports[i], "! size:")) << reports[i];
            EXPECT_GT(ticks[i] - ticks[i - 1], 1000u) << reports[i];
        }
    }
}

TEST_F(NginxRecording, AStreamNobodyPublishesIsRefused) {
    auto client = MakeClient({.Port = nginx->Port4096(), .App = "gone", .Stream = "nobody"});
    EXPECT_NO_THROW(Record(*client));
    const auto lines = logger->Lines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) {
                               return StartsWith(line, "<< Invoke:") &&
                                      line.find("NetStream.Play.StreamNotFound") != std::string::npos;
                           }),
              lines.end());
    EXPECT_EQ(lines.back(), "接続が切断されました。") << "the server closes the connection";
    EXPECT_EQ(client->ShutdownCount, 1);
    EXPECT_FALSE(client->DataReceived());
}

TEST_F(NginxRecording, TheServerLogsItsSessionsInItsOwnFolder) {
    auto client = MakeClient({.Port = nginx->Port4096(), .App = "gone", .Stream = "logged"});
    EXPECT_NO_THROW(Record(*client));
    // nginx writes its log from another process, so the line may appear after the client's session
    // has ended; polling every 20 ms gives it up to 10 seconds.
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (nginx->AccessLog().find("\"logged\"") == std::string::npos && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(20ms);
    EXPECT_NE(nginx->AccessLog().find("\"gone\" \"logged\""), std::string::npos) << nginx->AccessLog();
}

TEST_F(NginxRecording, PlaysAFileToItsEnd) {
    auto client = MakeClient({.Port = nginx->Port128(), .App = "vod", .Stream = "short.flv"});
    EXPECT_NO_THROW(Record(*client));
    EXPECT_TRUE(logger->Contains("ストリーミングが終了しました。"));
    const std::string path = platform::WideToUtf8(client->OutputFilePath());
    // As with the live recordings, the client goes before its file is read.
    client.reset();
    const FlvFile source = ReadFlvFile(shortClip);
    const FlvFile file = ReadFlvFile(path);
    EXPECT_EQ(file.Flags, 0x05);
    EXPECT_EQ(VideoTags(file), VideoTags(source));
    EXPECT_EQ(AudioTags(file), AudioTags(source));
}

}  // namespace
