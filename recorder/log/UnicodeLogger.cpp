#include "recorder/log/UnicodeLogger.h"

#include "platform/console/StdOut.h"
#include "platform/text/Encoding.h"
#include "recorder/inet/TextConversion.h"

namespace {

void AppendUnit(std::string& out, char32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>((unit >> 8) & 0xFF);
}

// Characters beyond the BMP become surrogate pairs; a lone surrogate from Utf8ToWide goes out as
// the unit it stands for, as the system wrote it.
std::string ToUtf16LE(const std::wstring& text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const wchar_t w : text) {
        auto c = static_cast<char32_t>(w);
        if (c > 0x10FFFF) c = platform::kReplacementCharacter;
        if (c < 0x10000) {
            AppendUnit(out, c);
        } else {
            c -= 0x10000;
            AppendUnit(out, 0xD800 + (c >> 10));
            AppendUnit(out, 0xDC00 + (c & 0x3FF));
        }
    }
    return out;
}

}  // namespace

void UnicodeLogger::WriteW(const std::wstring& text) {
    platform::WriteStdOut(ToUtf16LE(text));
    platform::WriteStdOut(ToUtf16LE(L"\r\n"));
}

void UnicodeLogger::WriteA(const std::string& text) {
    platform::WriteStdOut(ToUtf16LE(rectext::Utf8ToWide(text) + L"\r\n"));
}
