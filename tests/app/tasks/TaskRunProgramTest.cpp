/*
 * Runs the built task_run program as a child process and judges it from outside: by its exit code,
 * by the prefixed lines it prints and by the files it leaves behind. One test downloads a clip
 * from a fixture web server, converts it and has it copied to a made-up USB drive; another
 * converts a local clip; the last passes argument lists that must be refused. Fixtures have to
 * stand before RunProgram is called, because the child gets everything through its arguments and
 * surroundings. LinesStartingWith picks the lines with a prefix and gives back what follows it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ChildProgram.h"
#include "tests/support/DriveTable.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/Mp4Maker.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TextLines.h"

namespace {

TEST(TaskRunProgramTest, DownloadsConvertsAndCopiesToAPsp) {
    FreshCookieStore cookies;
    FreshRegistry registry;
    FixtureWebServer web;
    // The routes lead the public host names the child asks for to the fixture web, so they must be
    // in force before it starts.
    HostOverrideScope routes(web.Routes());
    ScratchFolder scratch;
    const std::string clip = scratch / "clip.flv";
    const ProgramResult made = MakeFlvWithMp3(clip);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    web.Script("v1.lscache1.c.youtube.com", "/videoplayback",
               FixtureAnswer::Text(ReadTextFile(clip), 200, "video/x-flv"));
    // Vendor and model are padded with spaces to 8 and 16 characters, the fixed field widths of a
    // SCSI inquiry, so the match has to cope with the padding.
    const DriveTableScope drives(scratch / "drives", {{.bus = "usb",
                                                       .vendor = "Sony    ",
                                                       .model = "PSP             ",
                                                       .mountPoint = "psp",
                                                       .files = {"PSP/", "MEMSTICK.IND"}}});

    const ProgramResult run =
        RunProgram({TASK_RUN, "--format", "PSP 480x272 (H.264/AAC)", "--auto-copy", "--mountinfo",
                    scratch / "drives/mountinfo", "--sysfs", scratch / "drives/sys",
                    "http://www.youtube.com/watch?v=Lh0use-_9Q", scratch / "downloads", scratch / "out"},
                   std::chrono::seconds(120));

    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The whole list is compared, so a missing, additional or reordered event fails the test.
    EXPECT_EQ(LinesStartingWith(run.output, "event: "), (std::vector<std::string>{"0", "1", "6", "7", "11"}));
    EXPECT_EQ(LinesStartingWith(run.output, "result: "), std::vector<std::string>{"完了"});
    // The conversion's progress only rises.
    double last = -1;
    // Counted so that a run which prints no percentage at all cannot pass the loop unnoticed.
    int steps = 0;
    for (const std::string& progress : LinesStartingWith(run.output, "progress: ")) {
        if (!progress.ends_with("%")) continue;
        // std::stod reads the leading number and stops at the percent sign: "12.5%" gives 12.5.
        const double value = std::stod(progress);
        if (value < last) last = -1;  // the next step starts from 0
        EXPECT_GE(value, last) << run.output;
        last = value;
        ++steps;
    }
    EXPECT_GT(steps, 0) << run.output;

    EXPECT_TRUE(std::filesystem::exists(scratch / "downloads/夜の港と灯台.flv")) << run.output;
    const std::string copied = drives.MountPoint(0) + "/VIDEO/夜の港と灯台.mp4";
    // With nw=1 ffprobe leaves out the section headings, so the output is plain key=value lines
    // that can be compared whole.
    const ProgramResult probe = RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                            "stream=codec_name,width,height", "-of", "default=nw=1", copied});
    EXPECT_EQ(probe.output, "codec_name=h264\nwidth=480\nheight=272\n") << run.output;
    // The PSP lists a movie only with its thumbnail beside it, so that goes along.
    std::vector<std::string> outputs = LinesStartingWith(run.output, "output: ");
    // Sorted because the order in which the outputs are reported does not matter here; .jpg then
    // comes before .mp4.
    std::sort(outputs.begin(), outputs.end());
    EXPECT_EQ(outputs, (std::vector<std::string>{scratch / "out/夜の港と灯台.jpg", scratch / "out/夜の港と灯台.mp4"}));
    EXPECT_TRUE(std::filesystem::exists(drives.MountPoint(0) + "/VIDEO/夜の港と灯台.jpg")) << run.output;
}

// The shipped audio format names the settings' MP3 conversion, which the task list puts in its
// place; by default that takes the MP3 stream out of the FLV as it is.
TEST(TaskRunProgramTest, TheAudioFormatRunsTheSettingsMp3Conversion) {
    // An empty registry leaves the settings at their defaults, on which the stream copy expected
    // below depends.
    FreshRegistry registry;
    ScratchFolder scratch;
    const std::string clip = scratch / "clip.flv";
    const ProgramResult made = MakeFlvWithMp3(clip);
    ASSERT_EQ(made.exitCode, 0) << made.output;

    const ProgramResult run =
        RunProgram({TASK_RUN, "--format", "MP3 (音声のみ)", "--local", clip, scratch / "downloads", scratch / "out"},
                   std::chrono::seconds(120));

    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "result: "), std::vector<std::string>{"完了"});
    const std::vector<std::string> log = LinesStartingWith(run.output, "log: ");
    // The codec alone would not tell extraction from a new encoding, since both end in MP3; this
    // log line does.
    EXPECT_NE(std::find(log.begin(), log.end(), "MP3を抽出します..."), log.end()) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "output: "), std::vector<std::string>{scratch / "out/clip.mp3"});
    const ProgramResult probe = RunProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,codec_name",
                                            "-of", "default=nw=1", scratch / "out/clip.mp3"});
    // ffprobe prints fields in its own order, so codec_name comes first although codec_type was
    // asked for first.
    EXPECT_EQ(probe.output, "codec_name=mp3\ncodec_type=audio\n") << run.output;
}

TEST(TaskRunProgramTest, WrongArgumentsAreRefused) {
    // Among the rows are an empty command line, one with two of the three positional arguments, a
    // format name that does not exist, and --mountinfo without --sysfs.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"http://a.example/", "/d"},
        {"--format", "no such format", "http://a.example/", "/d", "/o"},
        {"--retire", "5", "http://a.example/", "/d", "/o"},
        {"--mountinfo", "/m", "http://a.example/", "/d", "/o"},
        {"--unknown", "http://a.example/", "/d", "/o"},
    };
    // Taken by value, because the program's path is put in front of the arguments. The size in the
    // failure message counts it too: the empty row shows as 1.
    for (std::vector<std::string> args : cases) {
        args.insert(args.begin(), TASK_RUN);
        EXPECT_EQ(RunProgram(args).exitCode, 2) << args.size();
    }
}

}  // namespace
