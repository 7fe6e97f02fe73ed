/*
 * Reads and writes integers, doubles and raw bytes at one cursor in a growable byte vector. Reads
 * check the remaining length through Require, writes get their space from MakeRoom, and both then
 * advance Position. Code that wants to read back what it wrote must first set Position back
 * itself.
 */
#include "recorder/buffer/ByteBuffer.h"

#include <bit>
#include <cstring>

void ByteBuffer::Clear() {
    Data.clear();
    Position = 0;
}

void ByteBuffer::Require(std::size_t n) const {
    // Compares by subtraction because Position + n could wrap for a huge n. Position is public and
    // may lie past the end, so that is tested first; otherwise the subtraction itself would wrap.
    if (Position > Data.size() || n > Data.size() - Position) throw EBufferError("Buffer overrun.");
}

std::uint64_t ByteBuffer::ReadBigEndian(int width) {
    // Checking the full width up front leaves the cursor unmoved when the read fails.
    Require(static_cast<std::size_t>(width));
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = (value << 8) | Data[Position++];
    return value;
}

std::uint8_t ByteBuffer::ReadUInt8() { return static_cast<std::uint8_t>(ReadBigEndian(1)); }
std::uint16_t ByteBuffer::ReadUInt16BE() { return static_cast<std::uint16_t>(ReadBigEndian(2)); }
std::uint32_t ByteBuffer::ReadUInt24BE() { return static_cast<std::uint32_t>(ReadBigEndian(3)); }
std::uint32_t ByteBuffer::ReadUInt32BE() { return static_cast<std::uint32_t>(ReadBigEndian(4)); }

std::uint32_t ByteBuffer::ReadUInt32LE() {
    Require(4);
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(Data[Position++]) << (8 * i);
    return value;
}

double ByteBuffer::ReadDoubleBE() { return std::bit_cast<double>(ReadBigEndian(8)); }

std::string ByteBuffer::ReadString(std::size_t n) {
    Require(n);
    std::string text(reinterpret_cast<const char*>(Data.data() + Position), n);
    Position += n;
    return text;
}

std::uint8_t* ByteBuffer::MakeRoom(std::size_t n) {
    // With size 10 and cursor 8, n = 4 grows the data to 12; a write that fits leaves the size
    // alone. Resizing may move the storage, so the returned pointer holds only until the next
    // growth.
    if (Data.size() < Position + n) Data.resize(Position + n);
    return Data.data() + Position;
}

void ByteBuffer::WriteBigEndian(std::uint64_t value, int width) {
    std::uint8_t* out = MakeRoom(static_cast<std::size_t>(width));
    // Fills from the last byte backwards and drops bits above the width: 0x01020304 with width 3
    // stores 02 03 04.
    for (int i = width - 1; i >= 0; --i, value >>= 8) out[i] = static_cast<std::uint8_t>(value);
    Position += static_cast<std::size_t>(width);
}

void ByteBuffer::WriteUInt8(std::uint8_t value) { WriteBigEndian(value, 1); }
void ByteBuffer::WriteUInt16BE(std::uint16_t value) { WriteBigEndian(value, 2); }
void ByteBuffer::WriteUInt24BE(std::uint32_t value) { WriteBigEndian(value, 3); }
void ByteBuffer::WriteUInt32BE(std::uint32_t value) { WriteBigEndian(value, 4); }
void ByteBuffer::WriteDoubleBE(double value) { WriteBigEndian(std::bit_cast<std::uint64_t>(value), 8); }

void ByteBuffer::WriteUInt32LE(std::uint32_t value) {
    std::uint8_t* out = MakeRoom(4);
    for (int i = 0; i < 4; ++i, value >>= 8) out[i] = static_cast<std::uint8_t>(value);
    Position += 4;
}

void ByteBuffer::WriteBytes(const std::string& bytes) {
    if (bytes.empty()) return;
    std::memcpy(MakeRoom(bytes.size()), bytes.data(), bytes.size());
    Position += bytes.size();
}

void ByteBuffer::CopyFrom(const ByteBuffer& source, std::size_t offset, std::size_t length) {
    // A zero length returns before the checks, so it succeeds with any offset.
    if (length == 0) return;
    if (offset > source.Size()) throw EBufferError("Invalid offset arg.");
    // The offset check above keeps this subtraction from wrapping: with size 10 and offset 4,
    // length 7 fails against 6.
    if (length > source.Size() - offset) throw EBufferError("Invalid size arg.");
    // Growing first keeps the source's bytes in place even when the source is this buffer.
    std::uint8_t* out = MakeRoom(length);
    // The ranges can overlap when the source is this buffer, which memcpy would not allow.
    std::memmove(out, source.Data.data() + offset, length);
    Position += length;
}

std::uint8_t* ByteBuffer::Bytes() {
    if (Data.empty()) throw EBufferError("Buffer is empty.");
    return Data.data();
}

const std::uint8_t* ByteBuffer::Bytes() const {
    if (Data.empty()) throw EBufferError("Buffer is empty.");
    return Data.data();
}
