/*
 * Runs the recording thread against a shell script that stands in for the recorder program and
 * checks the command line, the parsed output, the log file and the final state. Recorder writes
 * the script into a scratch program folder, and Thread makes a recording thread that writes to the
 * fixture's log. A test then starts the thread, waits for it, and only afterwards reads its
 * results and the log. The program folder is a process-wide setting, so the fixture sets it and
 * puts it back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/tasks/LiveRecordingThread.h"
#include "platform/process/ProgramPath.h"
#include "platform/text/Encoding.h"
#include "platform/thread/MainThread.h"
#include "tests/app/tasks/StandInTaskThreads.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TextLines.h"

namespace {

using Lines = std::vector<std::string>;

// Writes each UTF-16 unit low byte first. A character beyond U+FFFF takes two units: U+1F600 is
// D83D DE00 and becomes the bytes 3D D8 00 DE.
std::string Utf16Le(const std::wstring& text) {
    std::string bytes;
    for (const char16_t unit : platform::WideToUtf16(text)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Counts the niconico log-ins instead of making them.
class CountingRecordingThread : public TLiveRecordingThread {
public:
    using TLiveRecordingThread::TLiveRecordingThread;
    // Read after WaitFor, when the thread no longer changes it.
    int logins = 0;

protected:
    void LoginNicoSync() override { ++logins; }
};

// The recorder is a script of the test's program folder.
class LiveRecordingThreadTest : public ::testing::Test {
protected:
    // The folders must exist before the log and the script are written into them. No recorder is
    // placed here, so a test that never calls Recorder has none to start.
    LiveRecordingThreadTest() {
        std::filesystem::create_directories(scratch / "program");
        std::filesystem::create_directories(scratch / "rec");
        platform::SetProgramFolderForTesting(scratch / "program");
        log = std::make_shared<TLogStream>(platform::Utf8ToWide(scratch / "log.txt"), leUtf8);
    }
    ~LiveRecordingThreadTest() override { platform::SetProgramFolderForTesting(""); }

    // The recorder writes the chunks one after another, a pause between, then exits with `exitCode`.
    void Recorder(const std::vector<std::string>& chunks, int exitCode, const std::string& tail = "") {
        // The ".ran" file beside the script is proof that it was started at all.
        std::string script = "#!/bin/sh\ntouch \"$0.ran\"\n";
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            // Each chunk goes into a file of its own because UTF-16 text is full of zero bytes,
            // which a shell script cannot hold as literals. The pause gives the thread time to
            // read one chunk before the next arrives.
            const std::string chunk = scratch / ("chunk" + std::to_string(i));
            WriteTextFile(chunk, chunks[i]);
            script += "cat '" + chunk + "'; sleep 0.05\n";
        }
        // The tail runs before the exit line; a tail that uses exec never gets to it.
        script += tail + "exit " + std::to_string(exitCode) + "\n";
        const std::string path = scratch / "program/orbitClipRec";
        WriteTextFile(path, script);
        // Without the execute bit the script could not be started as a program.
        chmod(path.c_str(), 0755);
    }

    std::unique_ptr<CountingRecordingThread> Thread(const std::string& url = "http://ch.lumicast.example/live/1") {
        // The two zeros are the retire and retry times, which leave both options off the command
        // line.
        auto thread = std::make_unique<CountingRecordingThread>(true, url, platform::Utf8ToWide(scratch / "rec"), 0, 0);
        thread->LogStream = log;
        return thread;
    }

    Lines LogLines() { return ReadLogFileLines(scratch / "log.txt"); }

    ScratchFolder scratch;
    std::shared_ptr<TLogStream> log;
};

TEST_F(LiveRecordingThreadTest, TheCommandLine) {
    struct Case {
        const char* folder;
        int retire, retry;
        const wchar_t* options;
    };
    // The two time options appear only together, when both values are above 0: 5 with 0 and 0 with
    // 2 both give none. A slash at the end of the folder is dropped.
    const Case cases[] = {
        {"/rec/folder", 5, 0, L""},
        {"/rec/folder/", 0, 2, L""},
        {"/rec/folder", -10, -2, L""},
        {"/rec/folder/", 10, 2, L" --retire-time 10 --retry-interval 2"},
    };
    const std::string program = scratch / "program/orbitClipRec";
    for (const Case& c : cases) {
        // A quote in the URL stays inside its argument.
        const TLiveRecordingThread thread(true, "http://live.nicovideo.jp/watch/lv1\" --output-dir \"/x",
                                          platform::Utf8ToWide(c.folder), c.retire, c.retry);
        const TRecorderCommand command = thread.MakeCommandLine();
        // The text form only wraps the URL in quotes, so the quote inside it looks like the start
        // of another option. The argument list is what keeps the URL in one piece.
        EXPECT_EQ(command.Text, platform::Utf8ToWide("\"" + program) +
                                    L"\" --unicode-log --output-dir \"/rec/folder\" "
                                    L"\"http://live.nicovideo.jp/watch/lv1\" --output-dir \"/x\"" +
                                    c.options);
        std::vector<std::string> arguments = {program, "--unicode-log", "--output-dir", "/rec/folder",
                                              "http://live.nicovideo.jp/watch/lv1\" --output-dir \"/x"};
        // An options text that is empty has the terminator as its first character, so this adds
        // the four extra arguments for the last case only.
        if (*c.options) arguments.insert(arguments.end(), {"--retire-time", "10", "--retry-interval", "2"});
        EXPECT_EQ(command.Arguments, arguments) << c.folder << " " << c.retire << " " << c.retry;
    }
}

TEST_F(LiveRecordingThreadTest, TheRecordersUtf16OutputBecomesLines) {
    const std::string folder = scratch / "rec";
    const std::string report = Utf16Le(L"! title:\"番組😀\"\r\n! file_path:\"" + platform::Utf8ToWide(folder) +
                                       L"/番組.flv\"\r\n! size:4096 time:61000\r\n");
    // The offset in bytes where the emoji starts: 11 units before it, so 22.
    const std::size_t emoji = Utf16Le(L"! title:\"番組").size();
    // Odd chunks, one cut inside the surrogate pair, one between CR and LF, and a last line
    // without its break.
    Recorder({report.substr(0, 3), report.substr(3, emoji + 3 - 3), report.substr(emoji + 3, 3),
              report.substr(emoji + 6, report.find(Utf16Le(L"\n"), emoji) - emoji - 6),
              report.substr(report.find(Utf16Le(L"\n"), emoji)), Utf16Le(L"接続しました\r\nunfinished")},
             0);
    const auto thread = Thread();
    thread->Start();
    thread->WaitFor();
    EXPECT_TRUE(thread->Succeeded);
    EXPECT_FALSE(thread->Stopped);
    EXPECT_EQ(thread->logins, 0) << "only niconico live logs in";
    EXPECT_EQ(thread->GetTitle(), L"番組😀");
    EXPECT_EQ(thread->GetSize(), 4096u);
    EXPECT_EQ(thread->GetTime(), L"61000");
    ASSERT_EQ(thread->GetFiles().size(), 1u);
    EXPECT_EQ(thread->GetFiles()[0].FullPath, platform::Utf8ToWide(folder + "/番組.flv"));
    const Lines lines = LogLines();
    // The command line and four finished lines. "unfinished" never got its line break and is not
    // logged.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], platform::WideToUtf8(thread->MakeCommandLine().Text));
    EXPECT_EQ(Lines(lines.begin() + 1, lines.end()),
              (Lines{"! title:\"番組😀\"", "! file_path:\"" + folder + "/番組.flv\"", "! size:4096 time:61000",
                     "接続しました"}));
}

TEST_F(LiveRecordingThreadTest, OnlyExitCodeZeroSucceeds) {
    // The log-in happens once whatever the exit code, since this URL is a niconico live one.
    for (const int code : {0, 255, 1}) {
        Recorder({Utf16Le(L"line\r\n")}, code);
        const auto thread = Thread("http://live.nicovideo.jp/watch/lv1");
        thread->Start();
        thread->WaitFor();
        EXPECT_EQ(thread->Succeeded, code == 0) << code;
        EXPECT_EQ(thread->logins, 1);
    }
}

TEST_F(LiveRecordingThreadTest, StoppingKillsTheRecorder) {
    // Here exec turns the shell into sleep under the same process id, so killing the recorder
    // leaves no child behind. The exit code 0 is never reached.
    Recorder({Utf16Le(L"! size:10 time:1\r\n")}, 0, "exec sleep 60\n");
    const auto thread = Thread();
    thread->Start();
    // Seeing the size shows that the recorder is running and its output is being parsed, so the
    // stop really meets a live process.
    ASSERT_TRUE(PumpMainThreadUntil([&] { return thread->GetSize() == 10; }));
    thread->Stop();
    thread->WaitFor();
    EXPECT_TRUE(thread->Stopped);
    EXPECT_FALSE(thread->Succeeded);
}

TEST_F(LiveRecordingThreadTest, AStopBeforeTheStartStartsNoRecorder) {
    // This recorder would exit with 0, so a false Succeeded can come only from the early stop. The
    // thread still runs to its end and logs the command line.
    Recorder({Utf16Le(L"line\r\n")}, 0);
    const auto thread = Thread();
    thread->Stop();
    thread->Start();
    thread->WaitFor();
    EXPECT_TRUE(thread->Stopped);
    EXPECT_FALSE(thread->Succeeded);
    EXPECT_FALSE(std::filesystem::exists(scratch / "program/orbitClipRec.ran"));
    EXPECT_EQ(LogLines().size(), 1u) << "the command line only";
}

TEST_F(LiveRecordingThreadTest, ARecorderThatCannotStartIsLogged) {
    // No script was written, so starting it fails. The log then has the command line, a general
    // message and the system's text for the error.
    const auto thread = Thread();
    thread->Start();
    thread->WaitFor();
    EXPECT_FALSE(thread->Succeeded);
    const Lines lines = LogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "コマンド実行でエラーが発生しました。");
    EXPECT_EQ(lines[2], "エラー: No such file or directory");
}

}  // namespace
