/*
 * Exercises a byte buffer whose reads and writes share one cursor, Position. Reads check the
 * remaining bytes first and leave the cursor alone when they fail, while writes overwrite in place
 * and extend Data only past its end. CopyFrom writes at the target's cursor from a checked range
 * of a source, which may be the target itself.
 */
#include <gtest/gtest.h>

#include "recorder/buffer/ByteBuffer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Fills Data directly rather than through the writers, so the cursor stays at 0 and the first read
// starts at the first byte.
ByteBuffer Buffer(Bytes bytes) {
    ByteBuffer buffer;
    buffer.Data = std::move(bytes);
    return buffer;
}

// Runs `step` and answers the message of the EBufferError it raised ("" when none).
template <class Step>
std::string ErrorOf(Step step) {
    // Only EBufferError becomes text; another exception type passes through and fails the test.
    try {
        step();
    } catch (const EBufferError& e) {
        return e.what();
    }
    return "";
}

TEST(ByteBufferTest, ReadsBigAndLittleEndianValues) {
    ByteBuffer b = Buffer({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E});
    EXPECT_EQ(b.ReadUInt8(), 0x01);
    EXPECT_EQ(b.ReadUInt16BE(), 0x0203);
    EXPECT_EQ(b.ReadUInt24BE(), 0x040506u);
    EXPECT_EQ(b.ReadUInt32BE(), 0x0708090Au);
    EXPECT_EQ(b.ReadUInt32LE(), 0x0E0D0C0Bu);
    EXPECT_EQ(b.Position, 14u);

    ByteBuffer d = Buffer({0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0xC0, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18});
    EXPECT_EQ(d.ReadDoubleBE(), 1.0);
    EXPECT_DOUBLE_EQ(d.ReadDoubleBE(), -3.141592653589793);

    ByteBuffer s = Buffer({'a', 0, 'b', 0xFF});
    EXPECT_EQ(s.ReadString(4), std::string("a\0b\xFF", 4));
    EXPECT_EQ(s.ReadString(0), "");
}

TEST(ByteBufferTest, ReadingPastTheEndMovesNothing) {
    ByteBuffer empty;
    EXPECT_EQ(ErrorOf([&] { empty.ReadUInt8(); }), "Buffer overrun.");
    EXPECT_EQ(ErrorOf([&] { empty.Bytes(); }), "Buffer is empty.");

    ByteBuffer three = Buffer({1, 2, 3});
    EXPECT_EQ(ErrorOf([&] { three.ReadUInt32BE(); }), "Buffer overrun.");
    EXPECT_EQ(three.Position, 0u);
    EXPECT_EQ(ErrorOf([&] { three.ReadString(4); }), "Buffer overrun.");
    EXPECT_EQ(ErrorOf([&] { three.ReadDoubleBE(); }), "Buffer overrun.");
    EXPECT_EQ(three.ReadUInt24BE(), 0x010203u);
    EXPECT_EQ(three.Position, 3u);
    // The cursor is at 3 here, so adding SIZE_MAX would wrap round to 2 and look as if it fitted
    // into 3 bytes.
    EXPECT_EQ(ErrorOf([&] { three.Require(SIZE_MAX); }), "Buffer overrun.") << "no wrap-around";
    three.Position = 10;
    EXPECT_EQ(ErrorOf([&] { three.Require(0); }), "Buffer overrun.") << "a cursor set beyond the end";
}

TEST(ByteBufferTest, WritersGrowToExactlyWhatTheyNeed) {
    ByteBuffer b;
    b.Position = 2;
    b.WriteUInt32BE(0x01020304);
    // The cursor stood 2 past the start of an empty buffer; the gap is filled with zeros and the
    // size becomes 2 + 4 = 6.
    EXPECT_EQ(b.Data, (Bytes{0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(b.Position, 6u);

    ByteBuffer ten = Buffer(Bytes(10, 0xEE));
    ten.WriteUInt16BE(0xA1B2);
    // Only the low 24 bits are written, so the leading FF is dropped. The four writes take 2 + 3 +
    // 4 + 1 = 10 bytes and exactly cover the old contents without growing the buffer.
    ten.WriteUInt24BE(0xFFC1D2E3);
    ten.WriteUInt32LE(0x11223344);
    ten.WriteUInt8(0x55);
    EXPECT_EQ(ten.Data, (Bytes{0xA1, 0xB2, 0xC1, 0xD2, 0xE3, 0x44, 0x33, 0x22, 0x11, 0x55}));
    EXPECT_EQ(ten.Position, 10u);

    ByteBuffer d;
    d.WriteDoubleBE(1.0);
    d.WriteBytes("");
    EXPECT_EQ(d.Data, (Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    d.Position = 0;
    EXPECT_EQ(d.ReadDoubleBE(), 1.0);

    ByteBuffer s;
    s.Position = 3;
    s.WriteBytes("");
    EXPECT_EQ(s.Size(), 0u) << "an empty string changes nothing";
    s.WriteBytes("xy");
    EXPECT_EQ(s.Data, (Bytes{0, 0, 0, 'x', 'y'}));

    s.Clear();
    EXPECT_EQ(s.Size(), 0u);
    EXPECT_EQ(s.Position, 0u);
}

TEST(ByteBufferTest, CopyFromChecksTheSourceRange) {
    const ByteBuffer four = Buffer({1, 2, 3, 4});
    ByteBuffer b;
    b.CopyFrom(four, 5, 0);
    EXPECT_EQ(b.Size(), 0u) << "a length of 0 does nothing, whatever the offset";
    // An offset equal to the size is still valid but leaves nothing to copy, so 5 of 4 is an
    // offset error and 4 of 4 a size error. With SIZE_MAX, offset plus size would wrap to 0.
    EXPECT_EQ(ErrorOf([&] { b.CopyFrom(four, 5, 1); }), "Invalid offset arg.");
    EXPECT_EQ(ErrorOf([&] { b.CopyFrom(four, 4, 1); }), "Invalid size arg.");
    EXPECT_EQ(ErrorOf([&] { b.CopyFrom(four, 1, SIZE_MAX); }), "Invalid size arg.");
    EXPECT_EQ(b.Size(), 0u);

    b.WriteUInt8(9);
    b.CopyFrom(four, 1, 3);
    EXPECT_EQ(b.Data, (Bytes{9, 2, 3, 4}));
    EXPECT_EQ(b.Position, 4u);

    b.CopyFrom(b, 0, 4);  // from itself: the bytes are read before they move
    EXPECT_EQ(b.Data, (Bytes{9, 2, 3, 4, 9, 2, 3, 4}));
    b.Position = 1;
    // Source bytes 0 to 2 overlap target bytes 1 to 3. A plain forward copy would reread what it
    // had just written and give 9, 9, 9, 9.
    b.CopyFrom(b, 0, 3);
    EXPECT_EQ(b.Data, (Bytes{9, 9, 2, 3, 9, 2, 3, 4}));
}

}  // namespace
