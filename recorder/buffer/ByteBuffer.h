#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A bounds check of ByteBuffer failed: "Buffer overrun.", "Invalid offset arg.", "Invalid size
// arg." or "Buffer is empty.".
class EBufferError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of one protocol unit with a single cursor for reading and writing. Readers never move
// the cursor past the end; writers grow the bytes (with zeros) to exactly what they need first.
// Multi-byte values are put together byte by byte, independent of the machine's byte order.
class ByteBuffer {
public:
    std::vector<std::uint8_t> Data;
    std::size_t Position = 0;  // the next byte read or written

    std::size_t Size() const { return Data.size(); }
    // Empties the buffer and rewinds the cursor; the capacity stays for reuse.
    void Clear();

    // Raises "Buffer overrun." unless n more bytes can be read at the cursor.
    void Require(std::size_t n) const;

    std::uint8_t ReadUInt8();
    std::uint16_t ReadUInt16BE();
    std::uint32_t ReadUInt24BE();
    std::uint32_t ReadUInt32BE();
    std::uint32_t ReadUInt32LE();
    double ReadDoubleBE();
    std::string ReadString(std::size_t n);

    void WriteUInt8(std::uint8_t value);
    void WriteUInt16BE(std::uint16_t value);
    void WriteUInt24BE(std::uint32_t value);  // the low 24 bits
    void WriteUInt32BE(std::uint32_t value);
    void WriteUInt32LE(std::uint32_t value);
    void WriteDoubleBE(double value);
    void WriteBytes(const std::string& bytes);

    // Writes `length` bytes of `source` from `offset` (whatever its cursor) at this cursor.
    void CopyFrom(const ByteBuffer& source, std::size_t offset, std::size_t length);

    // The first byte; raises "Buffer is empty." for an empty buffer.
    std::uint8_t* Bytes();
    const std::uint8_t* Bytes() const;

private:
    std::uint64_t ReadBigEndian(int width);
    void WriteBigEndian(std::uint64_t value, int width);
    // Grows the bytes so that `n` fit at the cursor; answers where they go.
    std::uint8_t* MakeRoom(std::size_t n);
};
