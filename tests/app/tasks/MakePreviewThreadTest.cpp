/*
 * Runs preview threads on video clips and checks the picture path that each hands back together
 * with its key. One test uses a working converter and clips made by ffmpeg; the others put a shell
 * script in the converter's place that fails or hangs. RunPreviews sets up, starts and waits for a
 * group of threads, while the cancel test drives a single thread itself. The converter is looked
 * up in the process-wide program folder, so that must be set before a thread starts.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "app/tasks/MakePreviewThread.h"
#include "platform/process/ProgramPath.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/ScratchFolder.h"

namespace {

class MakePreviewThreadTest : public ::testing::Test {
protected:
    ~MakePreviewThreadTest() override { platform::SetProgramFolderForTesting(""); }

    // A converter of the test's own making in place of the program folder's.
    void StandInConverter(const std::string& body) {
        // The converter is expected as ffmpeg/ffmpeg below the program folder, so the script takes
        // exactly that place and needs the execute bit.
        std::filesystem::create_directories(scratch / "program/ffmpeg");
        const std::string path = scratch / "program/ffmpeg/ffmpeg";
        WriteTextFile(path, "#!/bin/sh\n" + body);
        chmod(path.c_str(), 0755);
        platform::SetProgramFolderForTesting(scratch / "program");
    }

    // Runs a preview thread to its end; the results it reported, by key.
    std::map<std::string, std::string> RunPreviews(const std::vector<std::pair<std::string, std::string>>& sources,
                                                   int timeoutMs = 10000) {
        // The handlers hold a reference to this map, so the threads must be finished before it is
        // returned.
        std::map<std::string, std::string> results;
        std::vector<ThreadPtr<TMakePreviewThread>> threads;
        for (const auto& [file, key] : sources) {
            threads.push_back(MakeThread<TMakePreviewThread>());
            TMakePreviewThread& thread = *threads.back();
            thread.TimeoutMs = timeoutMs;
            thread.SetSource(file, key);
            thread.OnPreviewDone = [&](const AnsiString& preview, const AnsiString& sourceKey) {
                // The insert fails for a key already present, so the sources of one call need
                // different keys. A thread that never answers is not noticed here; the tests look
                // for their keys themselves.
                EXPECT_TRUE(results.emplace(sourceKey, preview).second) << "one result per thread";
            };
        }
        // Everything is started before the first wait, so the conversions can overlap and a mix-up
        // of their keys would show.
        for (const auto& thread : threads) thread->Start();
        for (const auto& thread : threads) thread->WaitFor();
        return results;
    }

    ScratchFolder scratch;
};

TEST_F(MakePreviewThreadTest, TwoPreviewsComeBackWithTheirKeys) {
    platform::SetProgramFolderForTesting(PROGRAM_FOLDER);
    std::vector<std::pair<std::string, std::string>> sources;
    for (const char* name : {"a", "b"}) {
        const std::string clip = scratch / (std::string(name) + ".flv");
        const ProgramResult made = RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                               "testsrc=size=640x480:rate=25:duration=6", "-c:v", "flv", clip});
        ASSERT_EQ(made.exitCode, 0) << made.output;
        sources.emplace_back(clip, std::string("key-") + name);
    }
    const auto results = RunPreviews(sources);
    ASSERT_EQ(results.size(), 2u);
    // Different paths show that threads running side by side do not share a picture file.
    EXPECT_NE(results.at("key-a"), results.at("key-b"));
    for (const auto& [key, preview] : results) {
        const ProgramResult probe = RunProgram({"ffprobe", "-v", "error", "-show_entries",
                                                "stream=codec_name,width,height", "-of", "default=nw=1", preview});
        // The 640x480 clip comes back as a JPEG of half the width and height.
        EXPECT_EQ(probe.output, "codec_name=mjpeg\nwidth=320\nheight=240\n") << key;
        EXPECT_TRUE(preview.ends_with(".jpg")) << preview;
    }
}

TEST_F(MakePreviewThreadTest, AConverterThatWritesNothingLeavesAnEmptyResult) {
    StandInConverter("exit 1\n");
    const auto results = RunPreviews({{scratch / "clip.flv", "k"}});
    ASSERT_EQ(results.count("k"), 1u);
    // The path is given even though the converter failed, and names a file of 0 bytes. A path
    // alone is therefore no sign of a usable picture; its size has to be looked at too.
    ASSERT_FALSE(results.at("k").empty());
    EXPECT_EQ(std::filesystem::file_size(results.at("k")), 0u);
}

TEST_F(MakePreviewThreadTest, AConverterThatHangsIsKilled) {
    // Saves its arguments first, then becomes sleep by exec, so the kill hits the process that
    // hangs. The 200 ms limit has to leave time for the saving.
    StandInConverter("echo \"$@\" > \"$0.args\"\nexec sleep 60\n");
    const auto results = RunPreviews({{scratch / "clip.flv", "k"}}, 200);
    ASSERT_EQ(results.count("k"), 1u);
    // Unlike a converter that fails, one that is killed gives no path at all.
    EXPECT_EQ(results.at("k"), "");
    // The picture it was to write is gone.
    const std::string args = ReadTextFile(scratch / "program/ffmpeg/ffmpeg.args");
    // Takes the last argument without the newline that echo adds: for "-y p.jpg\n" the last space
    // is at 2 and the size is 9, so 5 characters from 3 give "p.jpg". It needs a picture path
    // without spaces.
    const std::string preview = args.substr(args.rfind(' ') + 1, args.size() - args.rfind(' ') - 2);
    EXPECT_TRUE(preview.ends_with(".jpg")) << args;
    EXPECT_FALSE(std::filesystem::exists(preview));
}

TEST_F(MakePreviewThreadTest, CancelKillsTheConverterAndTheThreadAnswersNothingMade) {
    // A converter that would run for a minute, far beyond this program's time limit: only the kill
    // ends the thread.
    StandInConverter("echo $$ > \"$0.pid\"\nexec sleep 60\n");
    const ThreadPtr<TMakePreviewThread> thread = MakeThread<TMakePreviewThread>();
    // Ten minutes, so the time limit cannot be what ends the converter.
    thread->TimeoutMs = 600000;
    thread->SetSource(scratch / "clip.flv", "k");
    // Starts without a value, so that a handler never called differs from one called with an empty
    // path.
    std::optional<AnsiString> result;
    thread->OnPreviewDone = [&result](const AnsiString& preview, const AnsiString&) { result = preview; };
    thread->Start();
    const std::string pidFile = scratch / "program/ffmpeg/ffmpeg.pid";
    while (!ReadTextFile(pidFile).ends_with("\n")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Reached only after the pid file ends in a newline, so the id is completely written and the
    // converter is running. A cancel before that would test a different case.
    thread->Cancel();
    thread->WaitFor();
    EXPECT_EQ(result, AnsiString(""));
    const std::string pid = ReadTextFile(pidFile);
    // The id is still right after exec, which keeps it. A killed process stays in /proc until its
    // parent has waited for it, so a missing entry shows both steps.
    EXPECT_FALSE(std::filesystem::exists("/proc/" + pid.substr(0, pid.size() - 1))) << "killed and reaped";
}

}  // namespace
