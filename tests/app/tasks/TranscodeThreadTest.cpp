/*
 * These tests run the conversion thread on small jobs and compare its log, its flags and the files
 * it leaves behind. A test builds a job with Job, mostly writes shell scripts that stand in for
 * converters, and passes the job or a ready thread to Run, which collects the logged lines until
 * the thread has ended. Generated file names are known only then, so paths built from them come
 * after Run. ScriptedTranscodeThread forces copy and disk space failures. The last group uses the
 * real ffmpeg and checks the MP3 files it makes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/foundation/ConfigManager.h"
#include "app/tasks/FlvReader.h"
#include "app/tasks/TranscodeThread.h"
#include "platform/fs/DiskSpace.h"
#include "platform/process/ProgramPath.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/RecordingMessageBoxHost.h"
#include "tests/support/ScratchFolder.h"

namespace {

using Lines = std::vector<std::string>;

// Compares whole lines, so a message logged together with a path or a line break must be given in
// full; a part of it is not found.
bool Contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A conversion thread whose copy out of the work folder fails at a chosen file and whose free
// space is whatever the test says.
class ScriptedTranscodeThread : public TTranscodeThread {
public:
    using TTranscodeThread::TTranscodeThread;

    // Counts from 0, so 1 lets the first copy through and fails the second. The default -1 matches
    // no copy.
    int failCopyAt = -1;                   // the index of the copy that fails
    std::vector<std::uint64_t> freeBytes;  // one answer per question; then the real answer
    // Runs before each answer is given, scripted or real, so a test can change what happens next.
    std::function<void()> onFreeSpaceQuestion;

protected:
    bool ShellCopyFile(const AnsiString& source, const AnsiString& target) override {
        // The counter moves on for the failing copy too, so one run has a single forced failure
        // and later copies are really made.
        if (copies++ == failCopyAt) return false;
        return TTranscodeThread::ShellCopyFile(source, target);
    }
    std::uint64_t FreeBytesOf(const AnsiString& folder) override {
        if (onFreeSpaceQuestion) onFreeSpaceQuestion();
        if (questions < freeBytes.size()) return freeBytes[questions++];
        return TTranscodeThread::FreeBytesOf(folder);
    }

private:
    int copies = 0;
    std::size_t questions = 0;
};

// Converter commands are shell scripts of the test's program folder.
class TranscodeThreadTest : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so scratch and input can be used here.
    // The input holds just three bytes, which is enough for scripts that at most copy it.
    TranscodeThreadTest() {
        std::filesystem::create_directories(scratch / "program/ffmpeg");
        std::filesystem::create_directories(scratch / "in");
        platform::SetProgramFolderForTesting(scratch / "program");
        WriteTextFile(input, "FLV");
    }
    // This body runs before the members are destroyed, so the program folder is reset while the
    // scratch folder still exists.
    ~TranscodeThreadTest() override { platform::SetProgramFolderForTesting(""); }

    // A script of the program folder: "<%AppPath%>/name".
    void Script(const std::string& name, const std::string& body) {
        // The name may contain a subfolder, but it has to exist already; the constructor makes
        // "program/ffmpeg" for that purpose.
        const std::string path = scratch / ("program/" + name);
        WriteTextFile(path, "#!/bin/sh\n" + body);
        // Without the execute permission the script could not be started as a program.
        chmod(path.c_str(), 0755);
    }

    // The output folder ends in a slash, and the log is expected to show it that way. The fixture
    // does not create that folder, so a test that puts files there beforehand has to create it.
    // Options such as DeleteInput and UseWorkFolder are set by the test afterwards.
    TEncodeTask Job(std::vector<AnsiString> commands) {
        TEncodeTask job;
        job.InputFile = input;
        job.OutputFolder = scratch / "out/";
        job.FormatName = "テスト形式";
        job.Commands = std::move(commands);
        return job;
    }

    // Runs the thread to its end on this, the main thread's, calls; the lines it logged.
    Lines Run(TTranscodeThread& thread) {
        Lines lines;
        // The handler is set before Start so that the first header line is not missed. It stores a
        // line before calling onLine, so a line that makes a test stop the thread is still in the
        // result.
        thread.OnOutput = [&](const AnsiString& line) {
            lines.push_back(line);
            if (onLine) onLine(line);
        };
        thread.Start();
        // The main thread waits here while the conversion runs, and the calls meant for the main
        // thread are served during this wait. The free space test relies on it: its boxes must
        // carry this thread's id.
        thread.WaitFor();
        return lines;
    }
    Lines Run(const TEncodeTask& job) {
        const auto thread = MakeThread<TTranscodeThread>(true, job);
        Lines lines = Run(*thread);
        // The thread object ends with this function, so its results are copied into the fixture.
        // Each run overwrites them. A test that needs other members, such as InputDeleted, makes
        // the thread itself and uses the other overload.
        succeeded = thread->Succeeded;
        outputName = thread->OutputName;
        return lines;
    }

    ScratchFolder scratch;
    // Declared after scratch because its initial value is built from scratch, and members are
    // initialised in the order of declaration.
    const std::string input = scratch / "in/clip.flv";
    std::function<void(const std::string&)> onLine;
    bool succeeded = false;
    std::string outputName;
};

// The log must be the same with and without a work folder. The thread makes up the output name
// itself, so the expected line is built from outputName after the run and just the length of the
// name is fixed.
TEST_F(TranscodeThreadTest, NoCommandsLogHeaderAndFooterAndSucceed) {
    for (const bool workFolder : {false, true}) {
        TEncodeTask job = Job({});
        job.UseWorkFolder = workFolder;
        const Lines lines = Run(job);
        EXPECT_TRUE(succeeded);
        EXPECT_EQ(lines,
                  (Lines{"----変換タスク開始----", "入力ファイル: " + input, "出力フォルダ: " + (scratch / "out/"),
                         "出力ファイル名: " + outputName, "変換フォーマット: テスト形式", "入力ファイルの削除: FALSE",
                         "実行コマンド数: 0", "----変換タスク終了----"}));
        EXPECT_EQ(outputName.size(), 36u);
    }
}

// A lone CR ends a line just as CR LF does, and CR LF gives one line, not an extra empty one.
// After "frame=2" nothing more is expected: neither "last", which has no line end before the zero
// byte, nor "after" and "more" behind it.
TEST_F(TranscodeThreadTest, TheConvertersOutputBecomesLines) {
    // Two progress updates ended by lone CRs, a zero byte, and an unfinished last piece.
    Script("conv", "printf 'frame=1\\rframe=2\\r\\nlast\\0after\\nmore\\n'\n");
    const Lines lines = Run(Job({R"("<%AppPath%>/conv" -i "<%InputFile%>")"}));
    EXPECT_TRUE(succeeded);
    // The echoed command is found by its trailing CR LF and serves as the anchor: everything
    // behind it must be the converter's output and the footer. It is logged with the placeholders
    // filled in and the quotes gone.
    const auto command =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with("\r\n"); });
    ASSERT_NE(command, lines.end());
    EXPECT_EQ(*command, (scratch / "program/conv") + " -i " + input + "\r\n");
    EXPECT_EQ(Lines(command + 1, lines.end()), (Lines{"frame=1", "frame=2", "----変換タスク終了----"}));
}

TEST_F(TranscodeThreadTest, AFailedCommandStopsTheRunAndDeletesItsOutputs) {
    // The script creates its output before it fails, so that there is a file to delete.
    Script("conv", "touch \"$1\"; exit 1\n");
    // "$0" is the script's own path, so a start of this command would leave "program/second.ran".
    // The absence of that file shows that the second command was not run.
    Script("second", "touch \"$0.ran\"\n");
    TEncodeTask job = Job({R"("<%AppPath%>/conv" "<%OutputFile%>.mp4")", R"("<%AppPath%>/second")"});
    // With deletion asked for, the input can survive only because the run failed.
    job.DeleteInput = true;
    const Lines lines = Run(job);
    EXPECT_FALSE(succeeded);
    EXPECT_TRUE(Contains(lines, "変換処理が中断された為、出力ファイルを削除します..."));
    const std::string output = scratch / ("out/" + outputName + ".mp4");
    EXPECT_TRUE(Contains(lines, output));
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_FALSE(std::filesystem::exists(scratch / "program/second.ran"));
    EXPECT_TRUE(std::filesystem::exists(input)) << "the input stays";
}

TEST_F(TranscodeThreadTest, ASuccessfulRunDeletesTheInputWhenAsked) {
    Script("conv", "cp \"$1\" \"$2\"\n");
    TEncodeTask job = Job({R"("<%AppPath%>/conv" "<%InputFile%>" "<%OutputFile%>.mp4")"});
    job.DeleteInput = true;
    const auto thread = MakeThread<TTranscodeThread>(true, job);
    const Lines lines = Run(*thread);
    EXPECT_TRUE(thread->Succeeded);
    EXPECT_TRUE(thread->InputDeleted);
    // Message and path arrive as one logged line with a CR LF inside, so both are needed for the
    // match.
    EXPECT_TRUE(Contains(lines, "入力ファイルを削除します...\r\n" + input));
    EXPECT_FALSE(std::filesystem::exists(input));
    EXPECT_TRUE(std::filesystem::exists(scratch / ("out/" + std::string(thread->OutputName) + ".mp4")));
}

TEST_F(TranscodeThreadTest, StoppingKillsTheConverterAndDeletesTheOutputs) {
    // The file is created before "started" is printed, so it exists when the stop comes. With
    // exec, sleep takes over the shell's process, so killing the converter ends the sleep itself;
    // otherwise a child of the shell could live on.
    Script("conv", "touch \"$1\"; echo started; exec sleep 60\n");
    Script("second", "touch \"$0.ran\"\n");
    const auto thread = MakeThread<TTranscodeThread>(
        true, Job({R"("<%AppPath%>/conv" "<%OutputFile%>.mp4")", R"("<%AppPath%>/second")"}));
    // The stop is requested from inside the output handler, at a moment when the converter is
    // certain to be running. The footer must still be the last line of a stopped run.
    onLine = [&](const std::string& line) {
        if (line == "started") thread->Stop();
    };
    const Lines lines = Run(*thread);
    EXPECT_TRUE(Contains(lines, "変換処理が中断された為、出力ファイルを削除します..."));
    EXPECT_EQ(lines.back(), "----変換タスク終了----");
    EXPECT_FALSE(std::filesystem::exists(scratch / ("out/" + std::string(thread->OutputName) + ".mp4")));
    EXPECT_FALSE(std::filesystem::exists(scratch / "program/second.ran"));
    EXPECT_TRUE(std::filesystem::exists(input));
}

TEST_F(TranscodeThreadTest, AConverterThatOutlivesItsOutputIsKilledAndFails) {
    // It closes its output and goes on.
    Script("conv", "exec >/dev/null 2>&1; exec sleep 60\n");
    const auto thread = MakeThread<TTranscodeThread>(true, Job({R"("<%AppPath%>/conv")"}));
    // Set before Run starts the thread; it limits the wait for the process after its output has
    // ended, which keeps the test short.
    thread->ConverterEndWaitMs = 100;
    Run(*thread);
    EXPECT_FALSE(thread->Succeeded);
}

TEST_F(TranscodeThreadTest, ResultsAreCopiedOutOfTheWorkFolder) {
    // A result whose base name is taken in the output folder takes "(1)", and so do its siblings.
    Script("conv", "for f in \"$@\"; do echo x > \"$f\"; done\n");
    std::filesystem::create_directories(scratch / "out");
    // The converter writes with ">", which would replace these files if it wrote straight into the
    // output folder. That they still hold "old" afterwards shows that it wrote elsewhere and that
    // the copy did not overwrite them.
    WriteTextFile(scratch / "out/fixed.mp4", "old");
    WriteTextFile(scratch / "out/fixed.jpg", "old");
    TEncodeTask job =
        Job({R"("<%AppPath%>/conv" "<%OutputPath%>fixed.mp4" "<%OutputPath%>fixed.jpg" "<%OutputFile%>.mp4")"});
    job.UseWorkFolder = true;
    const Lines lines = Run(job);
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(ReadTextFile(scratch / "out/fixed.mp4"), "old");
    EXPECT_EQ(ReadTextFile(scratch / "out/fixed(1).mp4"), "x\n");
    EXPECT_EQ(ReadTextFile(scratch / "out/fixed(1).jpg"), "x\n");
    EXPECT_EQ(ReadTextFile(scratch / ("out/" + outputName + ".mp4")), "x\n");
}

// Results that are not all there are no result: the copies made are removed, the input stays.
TEST_F(TranscodeThreadTest, AFailedCopyFailsTheRun) {
    Script("conv", "for f in \"$@\"; do echo x > \"$f\"; done\n");
    TEncodeTask job = Job({R"("<%AppPath%>/conv" "<%OutputFile%>.mp4" "<%OutputFile%>.jpg")"});
    job.UseWorkFolder = true;
    job.DeleteInput = true;
    const auto thread = MakeThread<ScriptedTranscodeThread>(true, job);
    // The copy with index 0 succeeds, so one result is already in the output folder when the
    // second copy fails. The empty folder checked below therefore means that this first copy was
    // removed again.
    thread->failCopyAt = 1;
    const Lines lines = Run(*thread);
    EXPECT_FALSE(thread->Succeeded);
    EXPECT_FALSE(thread->InputDeleted);
    EXPECT_TRUE(Contains(lines, "'" + (scratch / "out/") + "'にファイルをコピー出来ません。 "));
    EXPECT_TRUE(std::filesystem::is_empty(scratch / "out"));
    EXPECT_TRUE(std::filesystem::exists(input));
}

TEST_F(TranscodeThreadTest, TheFreeSpaceQuestionIsAskedOnTheMainThread) {
    RecordingMessageBoxHost boxes;
    boxes.answer = platform::IDRETRY;
    // The size of this file comes back in the box text as 1,234,567 bytes, the space the copy
    // needs.
    Script("conv", "head -c 1234567 /dev/zero > \"$1\"\n");
    TEncodeTask job = Job({R"("<%AppPath%>/conv" "<%OutputFile%>.mp4")"});
    job.UseWorkFolder = true;
    const auto thread = MakeThread<ScriptedTranscodeThread>(true, job);
    // Both scripted answers are too small. The first question gets 0 and the box is answered with
    // Retry, which leads to the second question. The hook then switches the answer to Cancel
    // before that question also gets 0, so the second box ends the run. That makes exactly two
    // boxes.
    thread->freeBytes = {0, 0};
    int questions = 0;
    thread->onFreeSpaceQuestion = [&] {
        if (++questions == 2) boxes.answer = platform::IDCANCEL;
    };
    const Lines lines = Run(*thread);
    EXPECT_FALSE(thread->Succeeded);
    EXPECT_TRUE(Contains(lines, "コピー先ドライブの容量が不足しているため、処理を中止しました。"));
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& box : shown) {
        EXPECT_EQ(box.thread, std::this_thread::get_id());
        EXPECT_EQ(box.caption, "空き容量が不足しています");
        EXPECT_EQ(box.style, platform::MB_RETRYCANCEL | platform::MB_ICONWARNING);
        // The mount point depends on where the scratch folder lies, so it is looked up and not
        // written out.
        EXPECT_EQ(box.text, "ドライブ '" + platform::MountPointOf(scratch / "out") +
                                "' の容量が不足しています。最低 1,234,567 バイトの空き容量が必要です。\n"
                                "新しいディスクを挿入するか、空き容量を確保してください。");
    }
    EXPECT_TRUE(std::filesystem::is_empty(scratch / "out"));
}

// The built-in commands run the program folder's ffmpeg, here a script that prints its arguments.
TEST_F(TranscodeThreadTest, BuiltInCommands) {
    Script("ffmpeg/ffmpeg", "for a in \"$@\"; do echo \"arg:$a\"; done\n");
    // These two settings are the fallback for parameters that a command leaves out.
    GetConfigManager()->Config.AudioEncode.Mp3Bitrate = "128k";
    GetConfigManager()->Config.AudioEncode.Mp3SamplingRate = "32000";
    struct Case {
        const char* command;
        bool ok;
        Lines expected;  // lines that must be there
    };
    // Parameters are bitrate, then sampling rate. Empty ones are skipped, not kept as gaps: in
    // ",,44100" the 44100 becomes the bitrate and the rate falls back to 32000. A third parameter
    // is ignored. Names are case sensitive, so "extractmp3" is unknown. "Custom:" with nothing
    // behind it gives a start error instead of the unknown command message.
    const Case cases[] = {
        {"Custom:EncodeMp3,,44100", true, {"arg:-ab", "arg:44100", "arg:-ar", "arg:32000"}},
        {"Custom:EncodeMp3,64k,22050,x", true, {"arg:-ar", "arg:22050", "arg:-ab", "arg:64k"}},
        {"Custom:EncodeMp3", true, {"arg:-ar", "arg:32000", "arg:-ab", "arg:128k"}},
        {"Custom:extractmp3", false, {"不明なコマンドです。: extractmp3"}},
        {"Custom:,,", false, {"不明なコマンドです。: "}},
        {"Custom:ConvertAudio", false, {"不明なコマンドです。: ConvertAudio"}},
        {"Custom:", false, {"コマンド実行でエラーが発生しました。\nエラー: No such file or directory"}},
    };
    for (const Case& c : cases) {
        const Lines lines = Run(Job({c.command}));
        EXPECT_EQ(succeeded, c.ok) << c.command;
        for (const std::string& line : c.expected) EXPECT_TRUE(Contains(lines, line)) << c.command << ": " << line;
        if (c.ok) {
            EXPECT_TRUE(Contains(lines, "MP3に再変換します...")) << c.command;
            EXPECT_FALSE(Contains(lines, "arg:x")) << c.command;
            const auto ar = std::find(lines.begin(), lines.end(), "arg:-ar");
            const auto ab = std::find(lines.begin(), lines.end(), "arg:-ab");
            ASSERT_TRUE(ar + 1 < lines.end() && ab + 1 < lines.end()) << c.command;
            // Finding the lines alone would not show which value belongs to which option, so the
            // line right after each option is compared. The expected list holds two option and
            // value pairs in either order: if it starts with "arg:-ar", the rate is at index 1,
            // otherwise at 3. In the first case "-ab" leads, so 44100 is at 1 and 32000 at 3.
            EXPECT_EQ(*(ar + 1), c.expected[c.expected[0] == "arg:-ar" ? 1 : 3]) << c.command;
            EXPECT_EQ(*(ab + 1), c.expected[c.expected[0] == "arg:-ab" ? 1 : 3]) << c.command;
            EXPECT_EQ(lines.back(), "----変換タスク終了----");
            EXPECT_TRUE(Contains(lines, "arg:" + (scratch / ("out/" + outputName + ".mp3")))) << c.command;
        }
    }
}

}  // namespace

namespace {

// The built-in commands with the real converter of the build's program folder.
class BuiltInMp3Test : public TranscodeThreadTest {
protected:
    // The base constructor has already pointed the program folder at the scratch folder; this body
    // runs after it and replaces that. Scripts written with Script would not be found here. The
    // base destructor does the reset.
    BuiltInMp3Test() { platform::SetProgramFolderForTesting(PROGRAM_FOLDER); }

    // The encoding holds the inputs and codecs. The path goes last because ffmpeg applies options
    // to the output file that follows them, and its extension selects the container. A failure is
    // reported with EXPECT because ASSERT cannot be used in a function that returns a value.
    std::string Make(const std::string& name, const std::vector<std::string>& encoding) {
        const std::string path = scratch / ("in/" + name);
        std::vector<std::string> make = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
        make.insert(make.end(), encoding.begin(), encoding.end());
        make.push_back(path);
        const ProgramResult made = RunProgram(make);
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return path;
    }

    // ffprobe's "key=value" lines of the audio stream.
    static std::string ProbeAudio(const std::string& path) {
        return RunProgram({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                           "stream=codec_name,sample_rate,bit_rate", "-of", "default=nw=1", path})
            .output;
    }

    // Valid only after the Run overload that takes a job, since that one sets outputName.
    std::string Mp3() const { return scratch / ("out/" + outputName + ".mp3"); }

    FreshRegistry registry;
};

TEST_F(BuiltInMp3Test, ExtractMp3TakesTheAudioOutOfAnFlvWithoutTheConverter) {
    const std::string flv =
        Make("mp3.flv", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                         "sine=frequency=440:duration=2", "-c:v", "flv", "-c:a", "libmp3lame", "-b:a", "64k"});
    TEncodeTask job = Job({"Custom:ExtractMp3"});
    job.InputFile = flv;
    job.UseWorkFolder = true;
    const Lines lines = Run(job);
    EXPECT_TRUE(succeeded);
    EXPECT_TRUE(Contains(lines, "MP3を抽出します..."));
    EXPECT_FALSE(Contains(lines, "MP3に再変換します..."));

    TFlvReader reader;
    reader.Open(flv);
    reader.ExtractMp3(scratch / "reference.mp3");
    // The reference comes from the same reader class, so this checks that the thread passes the
    // extracted audio on unchanged. Comparing inside EXPECT_TRUE keeps binary data out of the
    // failure message.
    EXPECT_TRUE(ReadTextFile(Mp3()) == ReadTextFile(scratch / "reference.mp3"));
}

TEST_F(BuiltInMp3Test, ExtractMp3ReencodesWhatItCannotTakeOut) {
    const std::vector<std::string> clip = {"-f",   "lavfi",   "-i",   "testsrc=size=160x120:rate=25:duration=2",
                                           "-f",   "lavfi",   "-i",   "sine=frequency=440:duration=2",
                                           "-c:v", "libx264", "-c:a", "aac"};
    // One input is an FLV whose audio is AAC, the other is no FLV at all. They fail extraction for
    // different reasons, but both must end in an MP3.
    const std::pair<std::string, std::string> inputs[] = {{"aac.flv", "フォーマットがMP3ではありません。"},
                                                          {"clip.mp4", "FLVファイルではありません。"}};
    for (const auto& [name, error] : inputs) {
        TEncodeTask job = Job({"Custom:ExtractMp3,96k,22050"});
        job.InputFile = Make(name, clip);
        const Lines lines = Run(job);
        EXPECT_TRUE(succeeded) << name;
        const auto failed = std::find(lines.begin(), lines.end(), "エラー: " + error);
        ASSERT_NE(failed, lines.end()) << name;
        // The re-encoding has to follow the error directly, and the run still counts as a success.
        EXPECT_EQ(*(failed + 1), "MP3に再変換します...") << name;
        EXPECT_NE(ProbeAudio(Mp3()).find("codec_name=mp3"), std::string::npos) << name;
    }
}

TEST_F(BuiltInMp3Test, EncodeMp3TakesTheSettingsOfTheStore) {
    TConfigManager* config = GetConfigManager();
    config->LoadSettings();
    config->Config.AudioEncode.Mp3Bitrate = "96k";
    config->Config.AudioEncode.Mp3SamplingRate = "22050";
    config->SaveSettings();
    // Clearing the values in memory before loading proves that they come back from the store.
    config->Config.AudioEncode = {};
    config->LoadSettings();

    TEncodeTask job = Job({"Custom:EncodeMp3"});
    // The source has a different bitrate and sampling rate, so the expected values cannot simply
    // be carried over from it.
    job.InputFile = Make("clip.flv", {"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "libmp3lame",
                                      "-b:a", "192k", "-ar", "44100"});
    Run(job);
    EXPECT_TRUE(succeeded);
    const std::string probe = ProbeAudio(Mp3());
    EXPECT_NE(probe.find("codec_name=mp3"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=22050"), std::string::npos) << probe;
    const std::size_t bitRate = probe.find("bit_rate=");
    ASSERT_NE(bitRate, std::string::npos) << probe;
    // 9 is the length of "bit_rate=". From "bit_rate=96000" the number 96000 is read, and stol
    // stops at the line end. The tolerance accepts 88000 to 104000, far from the 192k of the
    // source.
    const long rate = std::stol(probe.substr(bitRate + 9));
    EXPECT_NEAR(rate, 96000, 8000) << probe;
}

}  // namespace
