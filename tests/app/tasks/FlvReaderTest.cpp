/*
 * Builds small FLV files byte by byte, runs the extractor on them and compares the resulting MP3
 * file, the error text and the progress calls with what each layout should give. Header, Tag and
 * Mp3 make the pieces, and a test strings them together with `+`. The fixture's Extract writes
 * them to in.flv, opens that and extracts to out.mp3, collecting progress in `reports`. The last
 * test takes its files from ffmpeg instead and compares with ffmpeg's own copy of the audio.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/tasks/FlvReader.h"
#include "platform/time/Clock.h"
#include "platform/vcl/Exception.h"
#include "tests/support/BigEndian.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/ScratchFolder.h"

namespace {

using Reports = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Gives 13 bytes: signature and version (4), flags (1), header length 9 (4) and the first
// previous-tag size (4), which must be 0 in a good file. In the flags, bit 4 says audio and bit 1
// video, so the default 5 announces both.
std::string Header(std::uint8_t typeFlags = 5, std::uint32_t firstPreviousSize = 0) {
    return std::string("FLV\x01", 4) + static_cast<char>(typeFlags) + BigEndian32(9) + BigEndian32(firstPreviousSize);
}

// One tag with its previous-tag size (by default the right one).
std::string Tag(std::uint8_t type, const std::string& data, std::optional<std::uint32_t> previousSize = {}) {
    // The tag header takes 1 + 3 + 3 + 4 = 11 bytes, and the closing size counts header and data
    // but not itself. Data of 7 bytes thus gives a closing 18 and a tag of 22 bytes.
    const auto size = static_cast<std::uint32_t>(data.size());
    return static_cast<char>(type) + ToBigEndian(size, 3) + ToBigEndian(40, 3) + std::string(4, '\0') + data +
           BigEndian32(previousSize.value_or(11 + size));
}

// An MP3 audio tag: the audio header byte, then the payload.
std::string Mp3(const std::string& payload, std::optional<std::uint32_t> previousSize = {}) {
    // The high half of 0x2F, 2, marks MP3. The byte belongs to the tag's data, so "frame1" makes a
    // data size of 7, yet it must not reach the output.
    return Tag(8, "\x2F" + payload, previousSize);
}

class FlvReaderTest : public ::testing::Test {
protected:
    // Extracts `flv` (written to a file) into out.mp3; the error's message, or "" on success.
    std::string Extract(const std::string& flv) {
        WriteTextFile(input, flv);
        try {
            TFlvReader reader;
            // Set before the extraction, as the calls come while it runs. The pairs land in
            // `reports`, which outlives the reader.
            reader.OnProgress = [this](std::int64_t done, std::int64_t total) { reports.emplace_back(done, total); };
            reader.Open(input);
            reader.ExtractMp3(output);
        } catch (const Exception& e) {
            return e.Message;
        }
        return "";
    }

    // Must stay ahead of the two paths: members are initialized in declaration order, and both
    // paths are built from it.
    ScratchFolder scratch;
    const std::string input = scratch / "in.flv";
    const std::string output = scratch / "out.mp3";
    Reports reports;
};

// Only the three payloads may come out. The tag of type 0x28 has 8 in its low five bits but is not
// 8 as a whole byte. Taken for audio, its 0xA0 would fail the MP3 check, so success shows that the
// whole byte is compared. Mp3("") holds the codec byte alone and adds nothing.
TEST_F(FlvReaderTest, TheAudioPayloadsBackToBack) {
    const std::string flv = Header() + Tag(18, std::string(30, 's')) + Mp3("frame1") + Tag(9, std::string(500, 'v')) +
                            Mp3("frame2", 0) /* a previous-tag size of 0 */ + Tag(8, "") /* empty */ +
                            Tag(0x28,
                                "\xA0"
                                "filtered") /* more bits than 8 */
                            + Mp3("") + Mp3("frame3");
    EXPECT_EQ(Extract(flv), "");
    EXPECT_EQ(ReadTextFile(output), "frame1frame2frame3");
    // A run shorter than the report interval still ends with the closing pair {1, 1}.
    EXPECT_EQ(reports, (Reports{{1, 1}}));
}

TEST_F(FlvReaderTest, LargeTagsLeaveTheReadBlock) {
    // A large tag is skipped before and after the large copy, so a wrong position after either
    // would misread the next tag header. The short "end" shows that the walk is still in step.
    const std::string big(300 * 1024, 'a');
    const std::string video(700 * 1024, 'v');
    EXPECT_EQ(Extract(Header() + Tag(9, video) + Mp3(big) + Tag(9, video) + Mp3("end")), "");
    EXPECT_EQ(ReadTextFile(output), big + "end");
}

// No tags at all is a valid file: the output is created with 0 bytes, and the closing progress
// pair still comes.
TEST_F(FlvReaderTest, AHeaderAloneGivesAnEmptyFile) {
    EXPECT_EQ(Extract(Header()), "");
    ASSERT_TRUE(std::filesystem::exists(output));
    EXPECT_EQ(std::filesystem::file_size(output), 0u);
    EXPECT_EQ(reports, (Reports{{1, 1}}));
}

TEST_F(FlvReaderTest, AnExistingOutputIsEmptiedFirst) {
    // Longer than the new audio on purpose: without the emptying, 997 old bytes would follow
    // "new".
    WriteTextFile(output, std::string(1000, 'x'));
    EXPECT_EQ(Extract(Header() + Mp3("new")), "");
    EXPECT_EQ(ReadTextFile(output), "new");
}

TEST_F(FlvReaderTest, ErrorsDeleteTheOutput) {
    struct Case {
        std::string flv;
        const char* message;
    };
    // Several cases begin with a good "copied" tag, so the failure comes after audio was accepted.
    // The cuts hit different places: 15 bytes leave the tag header, the codec byte and "cut"; 11
    // leave a video tag header without data; 28 (11 + 1 + 16) leave everything but the
    // previous-tag size. For "wrong size" the right value would be 22, not 12.
    const Case cases[] = {
        {"FLX" + Header().substr(3), "FLVファイルではありません。"},
        {Header(5, 13), "予期しない形式のFLVです。"},
        {Header(1) + Tag(9, "video"), "Audioストリームが含まれていません。"},
        {Header() + Mp3("copied") +
             Tag(8,
                 "\xAF"
                 "aac"),
         "フォーマットがMP3ではありません。"},
        {Header() + Mp3("copied") + Mp3("wrong size", 12), "予期しない形式のFLVです。"},
        {Header() + Mp3("copied") + Mp3("cut here").substr(0, 15), "Stream read error"},
        {Header() + Mp3("copied") + Tag(9, "video").substr(0, 11), "Stream read error"},
        {Header() + Mp3("no previous size").substr(0, 28), "Stream read error"},
        {"FLV", "Stream read error"},
    };
    for (const Case& c : cases) {
        // All cases share one fixture, so pairs left by one would be blamed on the next.
        reports.clear();
        EXPECT_EQ(Extract(c.flv), c.message) << c.message;
        EXPECT_FALSE(std::filesystem::exists(output)) << c.message;
        // Not even the closing {1, 1} may come after a failure, so that pair can be read as
        // success.
        EXPECT_TRUE(reports.empty()) << c.message;
    }
}

TEST_F(FlvReaderTest, AMissingFileCannotBeOpened) {
    TFlvReader reader;
    // Opening itself throws, before any output path is known, and with the more specific exception
    // type.
    EXPECT_THROW(reader.Open(scratch / "missing.flv"), EFOpenError);
}

// A clock that moves 100 ms on every reading.
class SteppingClock : public platform::Clock {
public:
    // Installs itself for the whole process and the destructor takes it out again, so the object
    // has to live throughout the extraction, and no longer than its test.
    SteppingClock() { platform::SetClock(this); }
    ~SteppingClock() override { platform::SetClock(nullptr); }
    // Adds before returning, so the first reading is 100, not 0.
    std::uint32_t TickCount() override { return tick += 100; }
    platform::SystemTime LocalNow() override { return {}; }
    platform::SystemTime UtcNow() override { return {}; }

    std::uint32_t tick = 0;
};

TEST_F(FlvReaderTest, ProgressAtMostEveryHalfSecond) {
    std::string flv = Header();
    for (int i = 0; i < 20; ++i) flv += Mp3(std::string(100, 'a'));
    SteppingClock clock;
    EXPECT_EQ(Extract(flv), "");
    const std::int64_t size = static_cast<std::int64_t>(flv.size());
    // The header's 13 bytes come off first. Each tag is 11 + 101 + 4 = 116 bytes, so the file has
    // 2333 and the reports are due at 709, 1405 and 2101. After the 5th tag exactly 500 ms have
    // passed, which is not yet enough; after the 6th it is 600.
    const std::int64_t tag = (static_cast<std::int64_t>(flv.size()) - 13) / 20;
    // The clock reads 100 at the start and 100 more after each tag: reports after the 6th, 12th
    // and 18th tag, then the end.
    EXPECT_EQ(reports, (Reports{{13 + 6 * tag, size}, {13 + 12 * tag, size}, {13 + 18 * tag, size}, {1, 1}}));
}

// The audio of FLVs as ffmpeg makes them comes out as ffmpeg's own stream copy writes it.
TEST_F(FlvReaderTest, TheSameBytesAsTheConvertersStreamCopy) {
    struct Case {
        const char* name;
        std::vector<std::string> encoding;
    };
    // One file has audio only at a constant bit rate; the other mixes in video tags to skip and
    // has MP3 frames of varying size.
    const Case cases[] = {
        {"cbr-mono-44100",
         {"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "libmp3lame", "-b:a", "64k", "-ac", "1", "-ar",
          "44100"}},
        {"vbr-stereo-48000",
         {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=3", "-f", "lavfi", "-i",
          "sine=frequency=660:duration=3:sample_rate=48000", "-c:v", "flv", "-c:a", "libmp3lame", "-q:a", "4", "-ac",
          "2", "-ar", "48000"}},
    };
    for (const Case& c : cases) {
        const std::string flv = scratch / (std::string(c.name) + ".flv");
        std::vector<std::string> make = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
        make.insert(make.end(), c.encoding.begin(), c.encoding.end());
        make.push_back(flv);
        const ProgramResult made = RunProgram(make);
        ASSERT_EQ(made.exitCode, 0) << made.output;

        const std::string reference = scratch / (std::string(c.name) + ".ffmpeg.mp3");
        // The copy must hold bare MP3 frames to be comparable: the switches keep out the Xing
        // frame and the ID3 tags, which the muxer would add and the extractor does not.
        const ProgramResult copied = RunProgram({"ffmpeg",
                                                 "-nostdin",
                                                 "-v",
                                                 "error",
                                                 "-y",
                                                 "-i",
                                                 flv,
                                                 "-vn",
                                                 "-c:a",
                                                 "copy",
                                                 "-f",
                                                 "mp3",
                                                 "-write_xing",
                                                 "0",
                                                 "-id3v2_version",
                                                 "0",
                                                 "-write_id3v1",
                                                 "0",
                                                 "-map_metadata",
                                                 "-1",
                                                 reference});
        ASSERT_EQ(copied.exitCode, 0) << copied.output;

        TFlvReader reader;
        reader.Open(flv);
        reader.ExtractMp3(output);
        const std::string extracted = ReadTextFile(output);
        // Two empty files would also be equal, so a minimum size is asked for first. Three seconds
        // at 64 kbit/s are about 24000 bytes.
        EXPECT_GT(extracted.size(), 10000u) << c.name;
        EXPECT_TRUE(extracted == ReadTextFile(reference)) << c.name << ": " << extracted.size() << " bytes";
    }
}

}  // namespace
