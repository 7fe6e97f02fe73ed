#include <gtest/gtest.h>

#include "recorder/amf/AMFCodec.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/ScratchFolder.h"

using namespace flash;

namespace {

// The onMetaData tag that ffmpeg writes first into an FLV file.
TEST(AMFMetaDataTest, DecodesTheMetaDataOfAnFfmpegRecording) {
    const ScratchFolder folder;
    const std::string path = folder / "meta.flv";
    const ProgramResult ffmpeg =
        RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
                    "-t", "0.2", "-s", "320x240", "-r", "25", "-f", "flv", path});
    ASSERT_EQ(ffmpeg.exitCode, 0) << ffmpeg.output;

    ByteBuffer flv;
    flv.WriteBytes(ReadTextFile(path));
    flv.Position = 0;
    ASSERT_EQ(flv.ReadString(3), "FLV");
    flv.Position = 9 + 4;  // header, then the size of the tag before the first
    ASSERT_EQ(flv.ReadUInt8(), 18) << "a script data tag";
    const std::uint32_t size = flv.ReadUInt24BE();
    flv.Position += 7;  // time stamp and stream id
    ByteBuffer tag;
    tag.CopyFrom(flv, flv.Position, size);
    tag.Position = 0;

    AMFDecoder decoder;
    EXPECT_EQ(DecodeAMFValue(tag, decoder).AsString(), "onMetaData");
    const AMFValue meta = DecodeAMFValue(tag, decoder);
    EXPECT_EQ(meta["width"].AsNumber(), 320);
    EXPECT_EQ(meta["height"].AsNumber(), 240);
    EXPECT_EQ(meta["framerate"].AsNumber(), 25);
    EXPECT_EQ(tag.Position, size) << "the values fill the tag";
}

}  // namespace
