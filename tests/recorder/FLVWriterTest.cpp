/*
 * Writes FLV files through FLVWriter and compares them with the expected bytes, or reads them back
 * with ReadFlvFile. Most tests keep the writer in an inner block, because its destruction hands
 * over what is still collected and the file is complete only after that. The last two tests cap
 * the file size to provoke write errors in the middle of a recording.
 */
#include <gtest/gtest.h>

#include "platform/fs/File.h"
#include "recorder/flv/FLVError.h"
#include "recorder/flv/FLVWriter.h"
#include "tests/recorder/FlvFile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScratchFolder.h"

using flv::FLVWriter;

namespace {

class FLVWriterTest : public ::testing::Test {
protected:
    // The file is opened as a new one, so tests that call this repeatedly remove the old clip
    // first.
    std::unique_ptr<FLVWriter> Create() {
        return std::make_unique<FLVWriter>(platform::File::Open(path, platform::kWriteAccess, platform::kShareRead,
                                                                platform::FileDisposition::CreateNew));
    }

    static void Write(FLVWriter& writer, std::uint8_t type, const std::string& data, std::uint32_t timestamp = 0,
                      std::uint32_t streamId = 0) {
        writer.WriteTag(reinterpret_cast<const std::uint8_t*>(data.data()), type, timestamp, streamId,
                        static_cast<std::uint32_t>(data.size()));
    }

    ScratchFolder folder;
    std::string path = folder / "clip.flv";
};

TEST_F(FLVWriterTest, AFileWithoutTagsIsTheHeaderAlone) {
    Create().reset();
    // Nine header bytes, the fifth being the flags, and a back-pointer of zero. The explicit
    // length 13 keeps the embedded NUL bytes, at which a plain literal would end.
    EXPECT_EQ(ReadTextFile(path), std::string("FLV\x01\x00\x00\x00\x00\x09\x00\x00\x00\x00", 13));
}

TEST_F(FLVWriterTest, FlagsTellWhichKindsOfTagsWereWritten) {
    // Type 9 adds 0x01 and type 8 adds 0x04, in whatever order they come; type 18 adds nothing. So
    // 8, 18, 9 gives 0x05.
    const struct {
        std::vector<std::uint8_t> types;
        int flags;
    } cases[] = {{{9}, 0x01}, {{8}, 0x04}, {{9, 8}, 0x05}, {{8, 18, 9}, 0x05}, {{18}, 0x00}};
    for (const auto& c : cases) {
        std::remove(path.c_str());
        {
            auto writer = Create();
            for (const std::uint8_t type : c.types) Write(*writer, type, "data");
        }
        EXPECT_EQ(ReadFlvFile(path).Flags, c.flags);
    }
}

TEST_F(FLVWriterTest, WritesEachTagWithItsHeaderAndBackPointer) {
    {
        auto writer = Create();
        Write(*writer, 9, std::string(100, 'v'), 0x01020304, 0x0A0B0C);
        Write(*writer, 8, "", 5);  // nothing at all
        // The empty tag leaves no trace: the position counts the 13 opening bytes and one tag of
        // 11 + 100 + 4, and the last timestamp stays that of the first tag instead of becoming 5.
        EXPECT_EQ(writer->Position(), 13 + 11 + 100 + 4);
        EXPECT_EQ(writer->LastTimestamp(), 0x01020304);
    }
    const std::string bytes = ReadTextFile(path);
    ASSERT_EQ(bytes.size(), 13u + 11 + 100 + 4);
    // After the type come the length in three bytes (0x64 is 100), the low 24 bits of the
    // timestamp, its top byte, and the stream id in three bytes.
    EXPECT_EQ(bytes.substr(13, 11), std::string("\x09\x00\x00\x64\x02\x03\x04\x01\x0A\x0B\x0C", 11))
        << "timestamp 01 02 03 04 is written 02 03 04 01";
    // The back-pointer counts the tag's 11 header bytes and 100 data bytes, but not its own four.
    EXPECT_EQ(bytes.substr(13 + 11 + 100), std::string("\x00\x00\x00\x6F", 4)) << "back-pointer 111";
}

TEST_F(FLVWriterTest, SetsTheFlagsAlsoWhenTheHeaderHasLeftMemory) {
    {
        auto writer = Create();
        Write(*writer, 8, std::string(200000, 'a'));
        Write(*writer, 8, std::string(50000, 'a'));
        // From here the header is on disk with the audio flag alone, so the video tags that follow
        // oblige the writer to change a byte it has already handed over.
        writer->Flush();
        Write(*writer, 9, "late video");
        Write(*writer, 9, std::string(70000, 'v'), 40);
    }
    const FlvFile file = ReadFlvFile(path);
    EXPECT_EQ(file.Flags, 0x05);
    ASSERT_EQ(file.Tags.size(), 4u);
    EXPECT_FALSE(file.Truncated);
    EXPECT_EQ(file.Tags[3].Data, std::string(70000, 'v'));
    EXPECT_EQ(file.Tags[3].BackPointer, 70011u);
}

TEST_F(FLVWriterTest, AFullDiskIsAWriteError) {
    // Ten tags of 30000 bytes need about three times the limit. An EFLVError with another text is
    // swallowed, so the lambda then ends normally and the expectation fails.
    EXPECT_TRUE(ThrowsUnderFileSizeLimit(100000, [&] {
        try {
            auto writer = Create();
            for (int i = 0; i < 10; ++i) Write(*writer, 9, std::string(30000, 'v'));
        } catch (const flv::EFLVError& e) {
            if (std::string(e.what()) == "Write error.") throw;
        }
    }));
}

TEST_F(FLVWriterTest, AWriteThatFailsPartWayIsNeverRepeated) {
    // Tags of 30000 and 100000 bytes: the first fill the collection, the last is written at once.
    for (const std::size_t tagSize : {30000, 100000}) {
        SCOPED_TRACE(tagSize);
        std::remove(path.c_str());
        // Throws only when the file comes out wrong.
        const auto fillThenFreeTheDisk = [&] {
            auto writer = Create();
            int written = 0;
            try {
                // The count rises only after a tag was written without an error, so it leaves out
                // the failing one. Each tag is filled with its own letter, which makes a repeated,
                // lost or swapped tag visible below.
                for (; written < 10; ++written)
                    Write(*writer, 9, std::string(tagSize, static_cast<char>('a' + written)));
                throw std::runtime_error("the disk never filled up");
            } catch (const flv::EFLVError& e) {
                if (std::string(e.what()) != "Write error.") throw;
            }
            // With room again, the writer's destruction can write the remainder, which is the
            // moment when bytes already on disk might be written twice.
            LiftFileSizeLimit();
            const std::int64_t position = writer->Position();
            writer.reset();  // hands over what is left
            const std::string bytes = ReadTextFile(path);
            // A repeated piece would make the file longer than the position the writer believes it
            // has reached.
            if (static_cast<std::int64_t>(bytes.size()) != position) throw std::runtime_error("size");
            // The tag whose write failed may have been collected whole.
            const FlvFile file = ReadFlvFile(path);
            if (file.Tags.size() < static_cast<std::size_t>(written) ||
                file.Tags.size() > static_cast<std::size_t>(written) + 1) {
                throw std::runtime_error("tags");
            }
            for (std::size_t i = 0; i < file.Tags.size(); ++i) {
                if (file.Tags[i].Data != std::string(tagSize, static_cast<char>('a' + i)))
                    throw std::runtime_error("data");
            }
        };
        // False is the good result: the write error is caught inside, so whatever still escapes
        // reports a wrong file.
        EXPECT_FALSE(ThrowsUnderFileSizeLimit(100000, fillThenFreeTheDisk));
    }
}

}  // namespace
