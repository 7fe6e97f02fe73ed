#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Big-endian numbers in byte texts, as the FLV and RTMP tests build their input and read back
// what the code wrote.

// The low `width` bytes of `value`, the most significant first.
inline std::string ToBigEndian(std::uint32_t value, int width) {
    std::string bytes;
    for (int i = width - 1; i >= 0; --i) bytes += static_cast<char>(value >> (8 * i));
    return bytes;
}

inline std::string BigEndian32(std::uint32_t value) { return ToBigEndian(value, 4); }

// The `width` bytes at `at` as one number; std::out_of_range past the end of `bytes`.
inline std::uint32_t FromBigEndian(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + i));
    return value;
}
