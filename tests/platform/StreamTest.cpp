/*
 * Runs the file stream and the memory stream through the same kinds of work: seeking, resizing,
 * reading and writing, also in many gathered pieces. Files are opened in a scratch folder through
 * OpenStream and compared after being read back. /dev/full, which fails writes for lack of space,
 * supplies the write errors.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs/File.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/HandleStream.h"
#include "platform/vcl/MemoryStream.h"
#include "tests/support/ScratchFolder.h"

using namespace platform;

namespace {

// The file is moved into the stream, which holds it from then on. It is opened with kShareNone, so
// a test closes one stream before it opens the same path again. A failed open is only recorded
// here and does not stop the test.
THandleStream OpenStream(const std::string& path, FileDisposition disposition) {
    File file = File::Open(path, kReadAccess | kWriteAccess, kShareNone, disposition);
    EXPECT_TRUE(file.IsOpen()) << path;
    return THandleStream(std::move(file));
}

TEST(StreamTest, FileStreamReadsWritesAndSeeksPast4GiB) {
    ScratchFolder scratch;
    THandleStream stream = OpenStream(scratch / "big.flv", FileDisposition::CreateNew);
    stream.WriteBuffer("header", 6);
    // 5368709120 bytes, more than 32 bits can hold: an offset cut to 32 bits would land at 1 GiB
    // instead.
    const std::int64_t fiveGiB = 5LL << 30;
    stream.SetSize(fiveGiB);  // sparse: nothing is written
    EXPECT_EQ(stream.GetSize(), fiveGiB);
    EXPECT_EQ(stream.GetPosition(), fiveGiB);
    EXPECT_EQ(stream.Seek(-3, soEnd), fiveGiB - 3);
    // Written over the last three bytes, so the size stays at 5 GiB.
    stream.WriteBuffer("end", 3);
    EXPECT_EQ(stream.Seek(fiveGiB - 3, soBeginning), fiveGiB - 3);
    char tail[4] = {};
    stream.ReadBuffer(tail, 3);
    EXPECT_STREQ(tail, "end");

    stream.SetPosition(0);
    char head[7] = {};
    stream.ReadBuffer(head, 6);
    EXPECT_STREQ(head, "header");
    stream.SetPosition(fiveGiB);
    // At the end not one byte is left, and ReadBuffer throws when it cannot deliver the full
    // count.
    EXPECT_THROW(stream.ReadBuffer(head, 1), EReadError);
}

TEST(StreamTest, WriteBufferFailsOnAShortWrite) {
    File full = File::Open("/dev/full", kWriteAccess, kShareRead | kShareWrite, FileDisposition::OpenExisting);
    ASSERT_TRUE(full.IsOpen());
    THandleStream stream(std::move(full));
    // Write reports the failure as -1 and leaves it to the caller, while WriteBuffer turns it into
    // an exception.
    EXPECT_EQ(stream.Write("x", 1), -1);
    EXPECT_THROW(stream.WriteBuffer("x", 1), EWriteError);
}

TEST(StreamTest, MemoryStreamGrowsAndFillsGaps) {
    TMemoryStream memory;
    memory.WriteBuffer("abc", 3);
    // The position goes from 3 to 5, past the end. The next write fills bytes 3 and 4 with zeros
    // and puts z at 5, which makes the size 6.
    EXPECT_EQ(memory.Seek(2, soCurrent), 5);
    memory.WriteBuffer("z", 1);
    ASSERT_EQ(memory.GetSize(), 6);
    EXPECT_EQ(std::memcmp(memory.Memory(), "abc\0\0z", 6), 0);

    memory.SetSize(2);
    // Shrinking pulls the position back from 6 to the new end, so the read below finds nothing.
    EXPECT_EQ(memory.GetPosition(), 2);
    char buffer[8] = {};
    EXPECT_EQ(memory.Read(buffer, 8), 0);
    EXPECT_EQ(memory.Seek(-1, soBeginning), -1);

    TMemoryStream copy;
    // The source stands at its end, position 2, so copying from there would give nothing. A count
    // of 0 rewinds it first.
    EXPECT_EQ(copy.CopyFrom(&memory, 0), 2) << "0 copies the whole source from its start";
    EXPECT_EQ(std::memcmp(copy.Memory(), "ab", 2), 0);
}

// More pieces than one system call takes: every stream writes them all, back to back, in order,
// and a file that takes nothing fails.
TEST(StreamTest, GatheredPiecesAreWrittenWholeAndInOrder) {
    std::string source;
    // The lengths run from 1 to 7 and repeat, 11994 bytes in all. The pieces below are cut with
    // the same lengths, which gives 3000 of them.
    for (int i = 0; i < 3000; ++i)
        source += std::string(static_cast<std::size_t>(i % 7 + 1), static_cast<char>('a' + i % 26));
    std::vector<FilePiece> pieces;
    for (std::size_t at = 0, i = 0; at < source.size(); ++i) {
        const std::size_t size = std::min(source.size() - at, i % 7 + 1);
        // The pieces only point into source, which must not change while they are in use.
        pieces.push_back({source.data() + at, size});
        at += size;
    }
    ASSERT_GT(pieces.size(), 1024u);

    ScratchFolder scratch;
    const std::string path = scratch / "pieces.bin";
    {
        THandleStream file = OpenStream(path, FileDisposition::CreateNew);
        // The marks on both sides show that the gathered write begins at the current position and
        // leaves it after its last byte.
        file.WriteBuffer("<", 1);
        file.WriteGathered(pieces.data(), pieces.size());
        file.WriteBuffer(">", 1);
    }
    THandleStream reread = OpenStream(path, FileDisposition::OpenExisting);
    std::string written(static_cast<std::size_t>(reread.GetSize()), '\0');
    reread.ReadBuffer(written.data(), static_cast<int>(written.size()));
    EXPECT_EQ(written, "<" + source + ">");

    TMemoryStream memory;
    memory.WriteGathered(pieces.data(), pieces.size());
    EXPECT_EQ(std::string(static_cast<const char*>(memory.Memory()), static_cast<std::size_t>(memory.GetSize())),
              source);

    File full = File::Open("/dev/full", kWriteAccess, kShareRead | kShareWrite, FileDisposition::OpenExisting);
    ASSERT_TRUE(full.IsOpen());
    THandleStream failing(std::move(full));
    EXPECT_THROW(failing.WriteGathered(pieces.data(), pieces.size()), EWriteError);
}

}  // namespace
