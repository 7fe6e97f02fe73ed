#pragma once

#include <string>
#include <vector>

#include "platform/text/Encoding.h"

// The bytes of UTF-16LE text, as the main program reads the recorder's Unicode log.
inline std::string Utf16Le(const std::u16string& text) {
    std::string out;
    for (const char16_t c : text) out += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    return out;
}

// The lines of UTF-16LE output cut at CR or LF, empty ones dropped, as the main program reads them.
inline std::vector<std::wstring> Utf16Lines(const std::string& bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units +=
            static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    }
    std::vector<std::wstring> lines;
    std::wstring line;
    for (const wchar_t c : platform::Utf16ToWide(units)) {
        if (c == L'\r' || c == L'\n') {
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}
