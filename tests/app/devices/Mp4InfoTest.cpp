/*
 * Checks what Mp4Info reads from a movie and whether it calls the movie playable on a PSP. The
 * first group of tests opens clips that ffmpeg makes, which shows that real layouts are
 * understood. The second builds files box by box from small string helpers, nested from the sample
 * entry up to the movie box, so that single fields, sizes and cuts can be wrong on purpose. In
 * both, Open comes first and the fields are looked at only after it succeeds.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/devices/Mp4Info.h"
#include "platform/text/Encoding.h"
#include "tests/support/BigEndian.h"
#include "tests/support/Mp4Maker.h"
#include "tests/support/ScratchFolder.h"

namespace {

using mp4tool::Mp4Info;

// Open accepts a time scale of 0, so the division has to be guarded. The fraction is dropped: 5500
// / 1000 gives 5.
std::uint64_t PlayingSeconds(const Mp4Info& info) { return info.TimeScale == 0 ? 0 : info.Duration / info.TimeScale; }

bool Open(Mp4Info& info, const std::string& path) { return info.Open(platform::Utf8ToWide(path)); }

// ---- MP4 files made by ffmpeg ----

class Mp4InfoFfmpegTest : public testing::Test {
protected:
    // A clip of testsrc made by MakeClip into `name`.
    std::string Make(const std::string& name, const std::vector<std::string>& video, const std::string& size,
                     const std::vector<std::string>& output = {}, bool audioFirst = false,
                     const std::string& duration = "0.2") {
        const std::string path = scratch / name;
        const ProgramResult made = MakeClip(path, video, size, output, audioFirst, duration);
        // An ASSERT cannot stand in a function that returns a value, so a failed ffmpeg run is
        // noted here with its output and the caller goes on to Open.
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return path;
    }

    ScratchFolder scratch;
};

TEST_F(Mp4InfoFfmpegTest, APspPlaysSmallBaselineAndMainLevel3AndSmallMpeg4) {
    struct Case {
        const char* name;
        std::vector<std::string> video;
        const char* size;
        // 1 is kAvc and 2 is kMpeg4Visual. The profile is 0 for MPEG-4 video, which has no AVC
        // configuration.
        std::int32_t kind;
        int profile;
        bool playable;
    };
    const std::vector<std::string> mpeg4 = {"-c:v", "mpeg4"};
    // 480x272 passes in Baseline (66), Main (77) and MPEG-4, but not in High (100). 720x480 passes
    // only as Main at level 3.0: the same size fails at level 3.1 and in Baseline.
    const Case cases[] = {
        {"baseline-480x272", X264("baseline"), "480x272", 1, 66, true},
        {"main-480x272", X264("main"), "480x272", 1, 77, true},
        {"main-720x480-level30", X264("main", "3.0"), "720x480", 1, 77, true},
        {"mpeg4-480x272", mpeg4, "480x272", 2, 0, true},
        {"main-720x480-level31", X264("main", "3.1"), "720x480", 1, 77, false},
        {"baseline-720x480", X264("baseline"), "720x480", 1, 66, false},
        {"high-480x272", X264("high"), "480x272", 1, 100, false},
        {"mpeg4-640x480", mpeg4, "640x480", 2, 0, false},
    };
    for (const Case& c : cases) {
        const std::string path = Make(std::string(c.name) + ".mp4", c.video, c.size);
        Mp4Info info;
        ASSERT_TRUE(Open(info, path)) << c.name;
        EXPECT_EQ(info.VideoKind, c.kind) << c.name;
        EXPECT_EQ(info.AvcConfiguration.ProfileIndication, c.profile) << c.name;
        // Joined to text so that the one size string serves both as ffmpeg's argument and as the
        // expected value.
        EXPECT_EQ(std::to_string(info.VisualSampleEntry.Width) + "x" + std::to_string(info.VisualSampleEntry.Height),
                  c.size)
            << c.name;
        EXPECT_EQ(info.IsPspPlayable(), c.playable) << c.name;
    }
}

TEST_F(Mp4InfoFfmpegTest, EveryLayoutFfmpegWritesIsRead) {
    struct Case {
        const char* name;
        std::vector<std::string> output;
        bool audioFirst;
    };
    // By default ffmpeg writes moov after the media data, and +faststart moves it to the front.
    // With the audio first, the reader has to pass a track without video before it finds the size.
    const Case cases[] = {
        {"moov-last.mp4", {}, false},
        {"moov-first.mp4", {"-movflags", "+faststart"}, false},
        {"audio-first.mp4", {}, true},
        {"psp.mp4", {"-f", "psp"}, true},
    };
    for (const Case& c : cases) {
        const std::string path = Make(c.name, X264("baseline"), "320x240", c.output, c.audioFirst);
        Mp4Info info;
        ASSERT_TRUE(Open(info, path)) << c.name;
        EXPECT_EQ(info.VideoKind, Mp4Info::kAvc) << c.name;
        EXPECT_EQ(info.VisualSampleEntry.Width, 320) << c.name;
        EXPECT_EQ(info.VisualSampleEntry.Height, 240) << c.name;
        EXPECT_EQ(info.AvcConfiguration.ProfileIndication, 66) << c.name;
        EXPECT_NE(info.TimeScale, 0u) << c.name;
        EXPECT_TRUE(info.IsPspPlayable()) << c.name;
    }
}

TEST_F(Mp4InfoFfmpegTest, PlayingTimeIsWholeSeconds) {
    Mp4Info info;
    // 2.4 seconds must come out as 2, so the fraction is cut off.
    ASSERT_TRUE(Open(info, Make("clip.mp4", X264("main"), "160x120", {}, false, "2.4")));
    EXPECT_EQ(PlayingSeconds(info), 2u);
    EXPECT_EQ(std::string(info.MajorBrand.begin(), info.MajorBrand.end()), "isom");
}

TEST_F(Mp4InfoFfmpegTest, AQuickTimeMovieFailsByItsVendorInThePreDefinedFields) {
    Mp4Info info;
    EXPECT_FALSE(Open(info, Make("clip.mov", X264("main"), "160x120")));
}

// ---- hand-built files ----

std::string Box(const std::string& type, const std::string& content) {
    // The size counts its own 8 bytes of size and type: 12 bytes of content give a box of size 20.
    return BigEndian32(static_cast<std::uint32_t>(8 + content.size())) + type + content;
}

// Writes the size as given, whether or not it fits the content. Size 1 means that a 64-bit size
// follows the type; the caller then puts it in the first 8 bytes of the content and counts a
// header of 16 bytes, as in 16 + 100.
std::string BoxOfSize(std::uint32_t size, const std::string& type, const std::string& content) {
    return BigEndian32(size) + type + content;
}

std::string Zeros(std::size_t count) { return std::string(count, '\0'); }

std::string Ftyp() { return Box("ftyp", "mp42" + BigEndian32(1) + "isom"); }

std::string Mvhd(std::uint8_t version, std::uint32_t timeScale, std::uint64_t duration) {
    // One version byte and three bytes of flags.
    std::string content = std::string(1, static_cast<char>(version)) + Zeros(3);
    if (version == 1) {
        // Version 1 has 64-bit times and duration, high half first: the halves 1 and 2 read as
        // 0x100000002, and 3 and 4 as 0x300000004.
        content += BigEndian32(1) + BigEndian32(2) + BigEndian32(3) + BigEndian32(4) + BigEndian32(timeScale) +
                   BigEndian32(static_cast<std::uint32_t>(duration >> 32)) +
                   BigEndian32(static_cast<std::uint32_t>(duration));
    } else {
        // The 32-bit form, used for every version but 1, keeps only the low half of the duration.
        // Its times are 2 and 4, the low halves of those above.
        content += BigEndian32(2) + BigEndian32(4) + BigEndian32(timeScale) +
                   BigEndian32(static_cast<std::uint32_t>(duration));
    }
    // Rate 1.0 and volume 1.0 in fixed point, then reserved bytes, the 36-byte matrix and the
    // pre-defined fields as zeros, and last the next track's number.
    content += BigEndian32(0x00010000) + ToBigEndian(0x0100, 2) + Zeros(2 + 8 + 36 + 24) + BigEndian32(7);
    return Box("mvhd", content);
}

// A visual sample entry's 78 bytes.
std::string VisualEntry(std::uint16_t width, std::uint16_t height, std::uint16_t last = 0xFFFF) {
    // Width lies at byte 24 and height at byte 26. The zeros matter: Open refuses an entry whose
    // reserved bytes are set, and the last two bytes must be 0xFFFF.
    return Zeros(6) + ToBigEndian(1, 2) + Zeros(2 + 2 + 12) + ToBigEndian(width, 2) + ToBigEndian(height, 2) +
           BigEndian32(0x00480000) + BigEndian32(0x00480000) + Zeros(4) + ToBigEndian(1, 2) + Zeros(32) +
           ToBigEndian(0x18, 2) + ToBigEndian(last, 2);
}

std::string AvcC(std::uint8_t profile, std::uint8_t level) {
    // The braces make a string of four characters: version 1, profile, compatibility flags 0 and
    // level.
    return Box("avcC", std::string{1, static_cast<char>(profile), 0, static_cast<char>(level)} + "\xFF\xE0\x00");
}

std::string Track(const std::string& sampleEntry) {
    // Four bytes of version and flags, then the number of entries, which is 1.
    const std::string stsd = Box("stsd", Zeros(4) + BigEndian32(1) + sampleEntry);
    // The sample entry is reached through trak, mdia, minf, stbl and stsd. The two header boxes
    // hold only zeros and stand in the way, so the reader must step over them.
    return Box("trak", Box("tkhd", Zeros(84)) + Box("mdia", Box("mdhd", Zeros(24)) + Box("minf", Box("stbl", stsd))));
}

std::string Movie(const std::string& mvhd, const std::string& tracks) { return Box("moov", mvhd + tracks); }

class Mp4InfoBoxTest : public testing::Test {
protected:
    // The counter gives each call its own file, so a test can write several without overwriting an
    // earlier one.
    std::string Write(const std::string& bytes) {
        const std::string path = scratch / ("file" + std::to_string(++count) + ".mp4");
        WriteTextFile(path, bytes);
        return path;
    }

    ScratchFolder scratch;
    int count = 0;
};

TEST_F(Mp4InfoBoxTest, AvcAndMpeg4TracksGiveTheirSizeAndProfile) {
    // The btrt box stands before avcC, so the configuration is found only if the reader searches
    // the boxes after the 78 bytes instead of taking the first.
    const std::string avc = Box("avc1", VisualEntry(480, 272) + Box("btrt", Zeros(12)) + AvcC(77, 31));
    const std::string audio = Box("mp4a", Zeros(28));
    Mp4Info info;
    ASSERT_TRUE(
        Open(info, Write(Ftyp() + Box("mdat", Zeros(100)) + Movie(Mvhd(0, 1000, 5500), Track(audio) + Track(avc)))));
    EXPECT_EQ(info.VideoKind, Mp4Info::kAvc);
    EXPECT_EQ(info.MinorVersion, 1u);
    EXPECT_EQ(info.CreationTime, 2u);
    EXPECT_EQ(info.ModificationTime, 4u);
    EXPECT_EQ(info.Rate, 0x00010000u);
    EXPECT_EQ(info.Volume, 0x0100);
    EXPECT_EQ(info.NextTrackId, 7u);
    EXPECT_EQ(info.AvcConfiguration.ConfigurationVersion, 1);
    EXPECT_EQ(info.AvcConfiguration.LevelIndication, 31);
    EXPECT_EQ(PlayingSeconds(info), 5u);
    EXPECT_TRUE(info.IsPspPlayable()) << "Main at 480x272, any level";

    // A box with a 64-bit size, as a movie over 4 GiB has its media data, is stepped over whole.
    ASSERT_TRUE(Open(info, Write(Ftyp() + BoxOfSize(1, "mdat", Zeros(4) + BigEndian32(16 + 100) + Zeros(100)) +
                                 Movie(Mvhd(0, 1000, 5500), Track(avc)))));
    EXPECT_EQ(info.VideoKind, Mp4Info::kAvc);

    // The last video track decides.
    const std::string mp4v = Box("mp4v", VisualEntry(640, 480) + Box("esds", Zeros(20)));
    // The AVC track alone would be playable and the 640x480 MPEG-4 track is not, so the refusal
    // below shows that the second track has replaced the first.
    ASSERT_TRUE(Open(info, Write(Ftyp() + Movie(Mvhd(0, 1000, 0), Track(avc) + Track(mp4v)))));
    EXPECT_EQ(info.VideoKind, Mp4Info::kMpeg4Visual);
    EXPECT_EQ(info.VisualSampleEntry.Width, 640);
    EXPECT_FALSE(info.IsPspPlayable());
}

TEST_F(Mp4InfoBoxTest, MovieHeaderVersions) {
    const std::string track = Track(Box("avc1", VisualEntry(320, 240) + AvcC(66, 30)));
    Mp4Info info;
    // The duration needs more than 32 bits: 2^32 seconds at 90000 units each. A reader that
    // dropped the high half would get a far smaller time.
    ASSERT_TRUE(Open(info, Write(Ftyp() + Movie(Mvhd(1, 90000, 0x100000000ull * 90000), track))));
    EXPECT_EQ(info.CreationTime, 0x100000002ull);
    EXPECT_EQ(info.ModificationTime, 0x300000004ull);
    EXPECT_EQ(PlayingSeconds(info), 0x100000000ull);
    // Only the version byte is unknown here; the rest is a well-formed version 0 header.
    EXPECT_FALSE(Open(info, Write(Ftyp() + Movie(Mvhd(2, 1000, 1000), track))));

    // A time scale of 0 does not fail the file, so code that divides by it has to check first.
    ASSERT_TRUE(Open(info, Write(Ftyp() + Movie(Mvhd(0, 0, 1000), track))));
    EXPECT_EQ(PlayingSeconds(info), 0u) << "time scale 0";
}

TEST_F(Mp4InfoBoxTest, WhatFailsTheWholeFile) {
    // A sound entry and movie, shared by the cases so that each fails through its one defect.
    const std::string avc = Box("avc1", VisualEntry(320, 240) + AvcC(66, 30));
    const std::string movie = Movie(Mvhd(0, 1000, 1000), Track(avc));
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"no ftyp", Box("free", Zeros(8)) + movie},
        {"no moov", Ftyp() + Box("mdat", Zeros(8))},
        {"no mvhd", Ftyp() + Box("moov", Track(avc))},
        {"a track without stsd",
         Ftyp() + Movie(Mvhd(0, 1000, 1000), Box("trak", Box("mdia", Box("minf", Box("stbl", "")))))},
        {"a last pre-defined value that is not 0xFFFF",
         Ftyp() + Movie(Mvhd(0, 1000, 1000), Track(Box("avc1", VisualEntry(320, 240, 0) + AvcC(66, 30))))},
        {"a reserved byte set",
         Ftyp() + Movie(Mvhd(0, 1000, 1000), Track(Box("mp4v", "\x01" + VisualEntry(320, 240).substr(1))))},
        {"a box of size 0 before moov", Ftyp() + BoxOfSize(0, "free", Zeros(8)) + movie},
        // Stepping 4 bytes would land on moov: a walk of such steps crawls through a file.
        {"a box smaller than its header before moov", Ftyp() + BigEndian32(4) + movie},
        {"a 64-bit size smaller than its header", Ftyp() + BoxOfSize(1, "free", Zeros(4) + BigEndian32(8)) + movie},
        {"a track of size 0", Ftyp() + Box("moov", Mvhd(0, 1000, 1000) + BoxOfSize(0, "trak", Zeros(8)))},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that nothing read from an earlier file can play a part.
        Mp4Info info;
        EXPECT_FALSE(Open(info, Write(c.bytes))) << c.name;
    }
    Mp4Info info;
    EXPECT_FALSE(Open(info, scratch / "missing.mp4"));
    EXPECT_FALSE(Open(info, scratch.path())) << "a folder";
}

TEST_F(Mp4InfoBoxTest, AnAvcEntryWithoutConfigurationIsNeverPlayable) {
    Mp4Info info;
    ASSERT_TRUE(Open(info, Write(Ftyp() + Movie(Mvhd(0, 1000, 1000), Track(Box("avc1", VisualEntry(320, 240)))))));
    EXPECT_EQ(info.VideoKind, Mp4Info::kAvc);
    // The profile keeps the value 0, which no playable profile has, so the video is refused
    // although 320x240 is small enough.
    EXPECT_EQ(info.AvcConfiguration.ProfileIndication, 0);
    EXPECT_FALSE(info.IsPspPlayable());
}

TEST_F(Mp4InfoBoxTest, SizesBelowAHeaderEndTheSearchWithoutLooping) {
    const std::string track = Track(Box("avc1", VisualEntry(320, 240) + AvcC(66, 30)));
    // Size 1 announces a 64-bit size, and 2 to 7 are smaller than the header itself. In the second
    // file a good track lies behind the bad box, but the search has to end before it.
    for (std::uint32_t size = 1; size < 8; ++size) {
        Mp4Info info;
        EXPECT_FALSE(Open(info, Write(Ftyp() + BoxOfSize(size, "free", "")))) << size;
        EXPECT_FALSE(
            Open(info, Write(Ftyp() + Box("moov", Mvhd(0, 1000, 1000) + BoxOfSize(size, "trak", Zeros(8) + track)))))
            << size;
    }
}

// A file cut anywhere fails or gives the fields it has: the video entry is read whole or not at
// all.
TEST_F(Mp4InfoBoxTest, AFileCutAnywhereFailsOrGivesFields) {
    const std::string whole =
        Ftyp() + Movie(Mvhd(0, 1000, 1000), Track(Box("avc1", VisualEntry(320, 240) + AvcC(66, 30))));
    // Each length from 0 to one byte short of the whole is tried. Open may refuse a cut file or
    // find no video; only a file that reports video is checked further.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        Mp4Info info;
        if (!Open(info, Write(whole.substr(0, length)))) continue;
        if (info.VideoKind == Mp4Info::kNoVideo) continue;
        EXPECT_EQ(info.VisualSampleEntry.Width, 320) << length;
        // These are the last two bytes of the 78-byte entry, so the value shows that the entry was
        // read to its end.
        EXPECT_EQ(info.VisualSampleEntry.PreDefined3, 0xFFFF) << length;
    }
    Mp4Info info;
    // The uncut file must open, which shows that the refusals above come from the cuts and not
    // from a fault in the movie.
    EXPECT_TRUE(Open(info, Write(whole)));
}

}  // namespace
