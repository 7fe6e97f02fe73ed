/*
 * Feeds converter output to TFFMpegParser line by line and checks its public fields afterwards.
 * The parser carries state from line to line, so the order of a real run matters: banner, input
 * head with its streams, output head with its streams, then status lines. Tests on the shared
 * fixture use hand-written lines and set the clock themselves, because remaining time depends on
 * the ticks since the banner. CapturedOutputTest replays stored output through the same parser,
 * and its last test runs the ffmpeg that is installed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tasks/FFMpegParser.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScratchFolder.h"

namespace {

// The converter's output cut into lines as the conversion thread cuts it: at every run of CR and
// LF; a last piece without a line end is dropped.
std::vector<std::string> OutputLines(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        // Skipping the whole run of CR and LF means that no empty lines arise: "a\r\r\nb\nc" gives
        // "a" and "b", and "c" is dropped for want of a line end.
        start = output.find_first_not_of("\r\n", start);
        if (start == std::string::npos) break;
        const std::size_t end = output.find_first_of("\r\n", start);
        if (end == std::string::npos) break;
        lines.push_back(output.substr(start, end - start));
        // Stays on the line end just found; the next search steps over it.
        start = end;
    }
    return lines;
}

// The head of a run of the converter that first shipped, up to its first status line.
std::vector<std::string> OldHead(const std::string& inputStream, const std::string& outputStream) {
    // Both stream lines are parameters because the frame estimate hangs on them. The lines after
    // `outputStream` are needed too: a line that gives a rate is used up by that, and the total is
    // only worked out on a later one.
    return {
        "FFmpeg version SVN-r19352, Copyright (c) 2000-2009 Fabrice Bellard, et al.",
        "  configuration: --enable-gpl",
        "Input #0, flv, from 'C:\\in.flv':",
        "  Duration: 00:01:30.50, start: 0.000000, bitrate: 64 kb/s",
        inputStream,
        "    Stream #0.1: Audio: mp3, 44100 Hz, stereo, s16, 64 kb/s",
        "Output #0, psp, to 'C:\\out.mp4':",
        outputStream,
        "    Stream #0.1: Audio: libfaac, 48000 Hz, stereo, s16, 128 kb/s",
        "Stream mapping:",
        "Press [q] to stop encoding",
    };
}

// Has no fps figure, so the rate must come from tbr and not from the "1k" values beside it.
const char kOldInputStream[] = "    Stream #0.0: Video: flv, yuv420p, 320x240, 29.97 tbr, 1k tbn, 1k tbc";
// The output rate is the number before tbc, here 25.
const char kOldOutputStream[] = "    Stream #0.0: Video: libx264, yuv420p, 480x272, q=10-51, 768 kb/s, 25 tbn, 25 tbc";

class FFMpegParserTest : public ::testing::Test {
protected:
    // The clock stands still while lines are fed, so all of them share one tick unless a test
    // changes it in between.
    void Feed(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) parser.ParseLine(line);
    }

    // Declared before the parser, so it is constructed first and destroyed last.
    ManualClock clock;
    TFFMpegParser parser;
};

TEST_F(FFMpegParserTest, OldOutputGivesTheFrameEstimate) {
    // Has to be set before the banner is fed, since the banner copies the current tick into
    // `StartTick`.
    clock.tick = 5000;
    Feed(OldHead(kOldInputStream, kOldOutputStream));
    EXPECT_EQ(parser.StartTick, 5000u);
    EXPECT_EQ(parser.Section, 2);
    EXPECT_FLOAT_EQ(parser.Duration, 90.5f);
    EXPECT_FLOAT_EQ(parser.InputFrameRate, 29.97f);
    EXPECT_FLOAT_EQ(parser.OutputFrameRate, 25);
    EXPECT_EQ(parser.TotalFrames, 2262u) << "the integer part of 2262.5";
    EXPECT_TRUE(parser.TotalFramesKnown);
    EXPECT_EQ(parser.RemainingTime, L"不明");
}

TEST_F(FFMpegParserTest, InputFrameRates) {
    struct Case {
        std::vector<std::string> lines;
        float rate;
    };
    // If a line has both figures, fps goes before tbr, as in the first row with 25 against 29.97.
    // A later "framerate" line replaces a rate already found. The last row gives nothing because
    // "Stream" has to come before "Video:".
    const Case cases[] = {
        {{"    Stream #0.0: Video: flv, yuv420p, 320x240, 25.00 fps, 29.97 tbr, 1k tbn"}, 25},
        {{"    Stream #0.0: Video: flv, yuv420p, 320x240, 29.97 tbr, 1k tbn"}, 29.97f},
        {{"  Stream #0:1: Video: flv1, yuv420p, 160x120, 200 kb/s, 25 fps, 25 tbr, 1k tbn"}, 25},
        {{"    Stream #0.0: Video: flv, yuv420p, 320x240, 29.97 tbr", "  framerate : 15"}, 15},
        {{"    Stream #0.0: Audio: mp3, 44100 Hz, stereo"}, 0},
        // The rate after the last "Video:" that a rate follows, from the first rate on.
        {{"  Stream #0:0: Video: h264, 25 fps, Stream #0:1: Video: mjpeg, 90k fps"}, 25},
        {{"Stream Video: 1.5 fps Video: 2 fps Video: x fps"}, 2},
        {{"StreamVideo:7 fps"}, 7},
        {{"Video: 25 fps Stream"}, 0},
    };
    for (const Case& c : cases) {
        // A new parser for each row, so that a row expecting 0 cannot see the rate of the row
        // before.
        TFFMpegParser fresh;
        // Without this head the stream lines would not be read as input streams.
        fresh.ParseLine("Input #0, flv, from 'in.flv':");
        for (const std::string& line : c.lines) fresh.ParseLine(line);
        EXPECT_FLOAT_EQ(fresh.InputFrameRate, c.rate) << c.lines.back();
    }
}

// Guards against a matcher that backtracks: these lines run to about a million characters, on
// which one would throw or take far too long. There is no time limit in the test itself, so a slow
// matcher shows up as a test that does not finish.
TEST_F(FFMpegParserTest, LongRepetitiveLinesAreReadWithoutErrorInOnePass) {
    const auto repeat = [](const std::string& piece, std::size_t times) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i) text += piece;
        return text;
    };
    struct Case {
        std::string line;
        int section;  // the section the line is read in
        float inputRate;
        float outputRate;
    };
    // In the tbr row only the last 3 is followed by " tbr", so the whole line has to be read to
    // find it. "1 fpsx" still counts as a rate, because nothing is required after "fps". The rows
    // with heads and blanks only show that such lines leave both rates at 0.
    const Case cases[] = {
        {repeat("Stream Video: ", 80), 1, 0, 0},
        {repeat("Stream Video: ", 70000) + "Video: 12.5 fps", 1, 12.5f, 0},
        {repeat("Stream Video: 3", 70000) + " tbr", 1, 3, 0},
        {"Stream #0.0" + repeat(" Video: 1", 100000) + " tbc", 2, 0, 1},
        {"  Stream #0:0" + repeat(" Video: 1 fpsx", 70000), 2, 0, 1},
        {"Input #0, " + repeat("from 'x", 100000) + "':", 0, 0, 0},
        {"Output #0, " + repeat("to 'x", 100000) + "':", 1, 0, 0},
        {repeat(" ", 1000000) + "frame= 5 fps= 1", 2, 0, 0},
    };
    for (const Case& c : cases) {
        TFFMpegParser fresh;
        // Set directly instead of feeding a head, so that each long line is the only one its
        // parser reads.
        fresh.Section = c.section;
        fresh.ParseLine(c.line);
        // Only the start of the line goes into the message, which would otherwise be up to a
        // million characters long.
        EXPECT_FLOAT_EQ(fresh.InputFrameRate, c.inputRate) << c.line.substr(0, 40);
        EXPECT_FLOAT_EQ(fresh.OutputFrameRate, c.outputRate) << c.line.substr(0, 40);
    }
    // The loop checks rates only. Here one parser takes both long heads in turn, to show that each
    // is recognised and moves `Section` on.
    TFFMpegParser heads;
    heads.ParseLine("Input #0, " + repeat("from 'x", 100000) + "':");
    EXPECT_EQ(heads.Section, 1);
    heads.ParseLine("Output #0, " + repeat("to 'x", 100000) + "':");
    EXPECT_EQ(heads.Section, 2);
}

TEST_F(FFMpegParserTest, WithoutTheOutputStreamLineThereIsNoEstimate) {
    // This output line names neither tbc nor fps, so the output rate stays 0 and the estimate is 0
    // * 90.5 = 0.
    Feed(OldHead(kOldInputStream, "    Stream #0.0: Video: libx264, yuv420p, 480x272"));
    parser.ParseLine("frame=  150 fps= 30 q=28.0 size=     256kB time=6.00 bitrate= 349.5kbits/s");
    EXPECT_EQ(parser.TotalFrames, 0u);
    EXPECT_FALSE(parser.TotalFramesKnown);
    EXPECT_EQ(parser.CurrentFrame, 150u);
    // The frame number is still read, but with a total of 0 there is nothing to divide by and
    // progress keeps its value.
    EXPECT_EQ(parser.Progress, 0);
}

TEST_F(FFMpegParserTest, VideoStatusGivesProgressAndRemainingTime) {
    clock.tick = 1000;
    Feed(OldHead(kOldInputStream, kOldOutputStream));

    // Within the first second after the banner no remaining time is computed.
    clock.tick = 1999;
    // 999 ms after the banner count as 0 whole seconds. Frame number and progress are taken all
    // the same; only the average and the remaining time wait.
    parser.ParseLine("frame=   40 fps= 40 q=28.0 size=     256kB time=1.60 bitrate= 349.5kbits/s");
    EXPECT_EQ(parser.CurrentFrame, 40u);
    EXPECT_FLOAT_EQ(parser.Progress, 40.0f / 2262);
    EXPECT_EQ(parser.RemainingTime, L"不明");
    EXPECT_EQ(parser.AverageFrameRate, 0);

    // The time= of a status line with frames is not read.
    clock.tick = 3000;
    // If time=99.00 were read, progress would be above 1, as the duration is 90.5 seconds.
    parser.ParseLine("frame=   62 fps= 20 q=28.0 size=     256kB time=99.00 bitrate= 349.5kbits/s");
    EXPECT_FLOAT_EQ(parser.Progress, 62.0f / 2262);
    EXPECT_FLOAT_EQ(parser.AverageFrameRate, 20);
    // 2200 frames at 20 a second are 110 seconds.
    EXPECT_EQ(parser.RemainingTime, L"00:01:50");  // (2262 - 62) / 20

    parser.ParseLine("frame= 1000 fps= 30 q=28.0 size=    4096kB time=40.00 bitrate= 838.9kbits/s");
    // The mean of the old average 20 and the new rate 30. The 1262 frames left then take 50.48
    // seconds, cut to 50.
    EXPECT_FLOAT_EQ(parser.AverageFrameRate, 25);
    EXPECT_EQ(parser.RemainingTime, L"00:00:50");  // (2262 - 1000) / 25

    // Up to 100 frames over the estimate the last remaining time stays.
    parser.ParseLine("frame= 2362 fps= 25 q=28.0 size=    8192kB time=94.48 bitrate= 710.3kbits/s");
    // 2362 is exactly 100 over the estimate of 2262 and is still accepted; 2363 is the first frame
    // number that is not.
    EXPECT_TRUE(parser.TotalFramesKnown);
    EXPECT_EQ(parser.RemainingTime, L"00:00:50");
    // Progress is not limited to 1, so whoever displays it has to expect a little more.
    EXPECT_GT(parser.Progress, 1);

    parser.ParseLine("frame= 2363 fps= 25 q=28.0 size=    8192kB time=94.52 bitrate= 710.3kbits/s");
    EXPECT_FALSE(parser.TotalFramesKnown);
    EXPECT_EQ(parser.RemainingTime, L"不明");
}

TEST_F(FFMpegParserTest, HoursOfRemainingTimeAreNotCapped) {
    clock.tick = 1000;
    Feed({"FFmpeg version 0.5", "Input #0, flv, from 'a.flv':", "  Duration: 99:00:00.00, start: 0.0", kOldInputStream,
          "Output #0, psp, to 'b.mp4':", kOldOutputStream, "Stream mapping:"});
    // Two seconds after the banner, since a status line within the first second would give no
    // remaining time.
    clock.tick = 3000;
    parser.ParseLine("frame=    1 fps=  1 q=28.0 size=       1kB time=0.04 bitrate= 200.0kbits/s");
    // 99 hours are 356400 seconds, times 25 frames. The 8909999 frames left at 1 a second make
    // 2474 full hours and 3599 seconds, so the hours need more than two digits.
    EXPECT_EQ(parser.TotalFrames, 8910000u);
    EXPECT_EQ(parser.RemainingTime, L"2474:59:59");
}

TEST_F(FFMpegParserTest, AudioStatusGivesProgressFromTheTime) {
    struct Case {
        const char* line;
        float progress;
    };
    // Progress is the time divided by the duration of 90.5 seconds, so 45.25 gives one half in
    // both notations. The row with one hour gives about 39.8, as nothing caps the result. Where
    // size or time is N/A the line is not taken as a status, and progress stays 0.
    const Case cases[] = {
        {"size=     256kB time=45.25 bitrate=  46.3kbits/s", 0.5f},
        {"size=     256kB time=00:00:45.25 bitrate=  46.3kbits/s speed=90x", 0.5f},
        {"size=       0kB time=00:00:00.00 bitrate=N/A speed=   0x", 0},
        {"size=     256KiB time=00:01:30.50 bitrate=  23.2kbits/s speed=90x", 1},
        {"size=      54kB time=01:00:00.00 bitrate=  73.4kbits/s", 3600 / 90.5f},
        {"size=N/A time=00:00:45.25 bitrate=N/A", 0},
        {"size=     256kB time=N/A bitrate=N/A", 0},
    };
    for (const Case& c : cases) {
        TFFMpegParser fresh;
        // The input has an audio stream only. With no frame rate there is no frame total, and
        // progress can come from the time alone.
        for (const char* line : {"ffmpeg version 5.1", "Input #0, flv, from 'in.flv':",
                                 "  Duration: 00:01:30.50, start: 0.000000, bitrate: 64 kb/s",
                                 "    Stream #0.0: Audio: mp3, 44100 Hz, stereo"}) {
            fresh.ParseLine(line);
        }
        fresh.ParseLine(c.line);
        EXPECT_FLOAT_EQ(fresh.Progress, c.progress) << c.line;
        EXPECT_EQ(fresh.TotalFrames, 0u) << c.line;
    }
}

TEST_F(FFMpegParserTest, OnlyTheTwoSpellingsOfTheBannerStartACommand) {
    const char* const banners[] = {"FFmpeg version 0.5", "ffmpeg version 5.1.9", "FFMPEG version 1",
                                   "Ffmpeg version 1",   " ffmpeg version 5",    "ffmpeg Version 5"};
    for (const char* banner : banners) {
        TFFMpegParser fresh;
        // Values a new parser does not have, so that clearing them can be told from leaving them
        // alone.
        fresh.Duration = 7;
        fresh.Progress = 0.5f;
        fresh.OutputFrameRate = 25;
        fresh.Section = 2;
        fresh.ParseLine(banner);
        const bool starts =
            std::string(banner).starts_with("FFmpeg version") || std::string(banner).starts_with("ffmpeg version");
        // A banner clears duration and progress and sets the text for an unknown remaining time;
        // before the first banner that text is empty. `Section` and the output rate are kept
        // either way.
        EXPECT_EQ(fresh.Duration, starts ? 0 : 7) << banner;
        EXPECT_EQ(fresh.Progress, starts ? 0 : 0.5f) << banner;
        EXPECT_EQ(fresh.RemainingTime, starts ? L"不明" : L"") << banner;
        EXPECT_EQ(fresh.OutputFrameRate, 25) << "kept over a banner: " << banner;
        EXPECT_EQ(fresh.Section, 2) << banner;
    }
}

TEST_F(FFMpegParserTest, UnreadableNumbersCountAsZero) {
    // "10,50" is accepted as seconds but is not a number, so it counts as 0. "1x.50" does not fit
    // the pattern at all; were it taken as 0 seconds, the duration would show as 60. "1.2.3 fps"
    // gives 0 and uses up the line, so the 25 tbr after it is not consulted.
    Feed({"ffmpeg version 5", "Input #0, flv, from 'in.flv':", "  Duration: 00:00:10,50, start: 0.0",
          "  Duration: 00:01:1x.50, start: 0.0", "  Stream #0:1: Video: flv1, 1.2.3 fps, 25 tbr"});
    EXPECT_EQ(parser.Duration, 0);
    EXPECT_EQ(parser.InputFrameRate, 0);
}

// Lines the installed converter printed, replayed with half a second between status lines.
class CapturedOutputTest : public FFMpegParserTest {
protected:
    // A copy of the parser's fields right after one status line, as the next line overwrites them.
    struct Status {
        std::uint32_t frame;
        float progress;
        std::wstring remaining;
    };

    // Clock and parser are not reset here, so a second call acts as the next command run through
    // the same parser.
    std::vector<Status> Replay(const std::string& fixture) {
        std::vector<Status> statuses;
        for (const std::string& line : OutputLines(ReadFixture(fixture))) {
            const bool status = line.find("time=") != std::string::npos;
            // Other lines take just 1 ms, so the head uses up hardly any of the first second and
            // the status lines alone set the pace.
            clock.tick += status ? 500 : 1;
            parser.ParseLine(line);
            if (status) statuses.push_back({parser.CurrentFrame, parser.Progress, parser.RemainingTime});
        }
        return statuses;
    }
};

TEST_F(CapturedOutputTest, TodaysVideoConversion) {
    clock.tick = 1000;
    const std::vector<Status> statuses = Replay("tasks/ffmpeg-video.txt");
    EXPECT_FLOAT_EQ(parser.Duration, 4.03f);
    EXPECT_FLOAT_EQ(parser.InputFrameRate, 25);
    EXPECT_FLOAT_EQ(parser.OutputFrameRate, 25);
    // 4.03 seconds at 25 frames are 100.75, cut to 100.
    EXPECT_EQ(parser.TotalFrames, 100u);
    EXPECT_TRUE(parser.TotalFramesKnown);

    // An ASSERT, because the lines below index into the vector and must not run if it is shorter.
    ASSERT_EQ(statuses.size(), 9u);
    EXPECT_EQ(statuses[0].frame, 2u);
    EXPECT_EQ(statuses[0].remaining, L"不明") << "the first second";
    EXPECT_EQ(statuses[1].remaining, L"不明") << "fps=0.0 gives no rate yet";
    EXPECT_EQ(statuses[2].frame, 27u);
    // 73 / 26 is about 2.8 seconds; fractions are cut off, not rounded.
    EXPECT_EQ(statuses[2].remaining, L"00:00:02");  // (100 - 27) / 26
    EXPECT_EQ(statuses[7].frame, 90u);
    EXPECT_EQ(statuses[7].remaining, L"00:00:00");
    // The last status line reports frame 101 against an estimate of 100.
    EXPECT_FLOAT_EQ(statuses[8].progress, 1.01f);
    for (std::size_t i = 1; i < statuses.size(); ++i) EXPECT_GT(statuses[i].progress, statuses[i - 1].progress);
}

TEST_F(CapturedOutputTest, TodaysAudioConversionAfterAVideoOne) {
    clock.tick = 1000;
    Replay("tasks/ffmpeg-video.txt");
    // Runs on the parser that has just read the video conversion, so anything the banner fails to
    // clear shows up in the checks below.
    const std::vector<Status> statuses = Replay("tasks/ffmpeg-audio.txt");
    EXPECT_FLOAT_EQ(parser.Duration, 6.03f) << "the second command has its own duration";
    // The output rate of 25 outlives the second banner. If the missing input rate did not hold the
    // estimate back, 25 * 6.03 would give a total of 150 frames.
    EXPECT_EQ(parser.TotalFrames, 0u) << "no input frame rate";
    EXPECT_FALSE(parser.TotalFramesKnown);
    EXPECT_EQ(parser.CurrentFrame, 0u);

    ASSERT_EQ(statuses.size(), 13u);
    EXPECT_FLOAT_EQ(statuses[0].progress, 0);
    EXPECT_FLOAT_EQ(statuses[6].progress, 2.97f / 6.03f);
    EXPECT_FLOAT_EQ(statuses[12].progress, 1);
}

// The converter of this machine, as it runs now.
TEST_F(CapturedOutputTest, TheInstalledConverterIsUnderstood) {
    ScratchFolder scratch;
    // Makes a two-second clip from ffmpeg's own test sources, so no media file has to be stored.
    // "-nostdin" keeps it from reading the terminal, "-y" from asking before it overwrites.
    const ProgramResult made = RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                                           "sine=duration=2", "-c:v", "flv", "-c:a", "libmp3lame", scratch / "in.flv"});
    // Both conversions below read this clip, so there is no point in going on without it.
    ASSERT_EQ(made.exitCode, 0) << made.output;

    // The output rate of 50 differs from the input's 25 on purpose: if the two were mixed up, the
    // checks would show it. Two seconds at 50 make the 100 frames expected below.
    const ProgramResult video = RunProgram({"ffmpeg", "-nostdin", "-y", "-i", scratch / "in.flv", "-an", "-r", "50",
                                            "-c:v", "mpeg4", scratch / "out.mp4"});
    ASSERT_EQ(video.exitCode, 0) << video.output;
    // The clock is not moved here, so remaining time is not computed and is not checked either.
    for (const std::string& line : OutputLines(video.output)) parser.ParseLine(line);
    // The tolerances leave room for small differences in length that encoders and containers add.
    EXPECT_NEAR(parser.Duration, 2, 0.1);
    EXPECT_FLOAT_EQ(parser.InputFrameRate, 25);
    EXPECT_FLOAT_EQ(parser.OutputFrameRate, 50);
    EXPECT_TRUE(parser.TotalFramesKnown);
    EXPECT_NEAR(parser.TotalFrames, 100, 2);
    EXPECT_NEAR(parser.Progress, 1, 0.05);

    const ProgramResult audio =
        RunProgram({"ffmpeg", "-nostdin", "-y", "-i", scratch / "in.flv", "-vn", "-c:a", "aac", scratch / "out.m4a"});
    ASSERT_EQ(audio.exitCode, 0) << audio.output;
    // The same parser again: its duration and progress must now come from the second command,
    // which writes no video.
    for (const std::string& line : OutputLines(audio.output)) parser.ParseLine(line);
    EXPECT_NEAR(parser.Duration, 2, 0.1);
    EXPECT_NEAR(parser.Progress, 1, 0.05);
}

}  // namespace
