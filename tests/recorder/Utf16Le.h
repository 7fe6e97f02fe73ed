#pragma once

#include <string>

// The bytes of UTF-16LE text, as the main program reads the recorder's Unicode log.
inline std::string Utf16Le(const std::u16string& text) {
    std::string out;
    for (const char16_t c : text) out += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    return out;
}
