#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

// Integers as little-endian bytes, the order of the records the programs hand each other.
namespace platform {

template <class T>
void AppendLittleEndian(std::string& out, T value) {
    static_assert(std::is_integral_v<T>);
    const auto bits = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

// Reads sizeof(T) bytes; the caller makes sure they are there.
template <class T>
T ReadLittleEndian(const char* bytes) {
    static_assert(std::is_integral_v<T>);
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) bits |= std::uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return static_cast<T>(bits);
}

}  // namespace platform
