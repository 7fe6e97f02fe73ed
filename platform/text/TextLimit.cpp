#include "platform/text/TextLimit.h"

namespace platform {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The bytes of the sequence that `lead` starts: 2 to 4, or 1 for any other byte.
std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xC0 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    return 1;
}

}  // namespace

void CutUtf8(std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return;
    // A sequence the cut would split starts at most three bytes before it; stray continuation
    // bytes belong to no sequence and are cut like any other byte.
    std::size_t start = maxBytes;
    while (start > 0 && maxBytes - start < 3 && IsContinuation(static_cast<unsigned char>(text[start]))) --start;
    const bool splits = start < maxBytes && SequenceLength(static_cast<unsigned char>(text[start])) > maxBytes - start;
    text.resize(splits ? start : maxBytes);
}

void CutUtf16(std::wstring& text, std::size_t maxUnits) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<char32_t>(text[i]);
        units += (c >= 0x10000 && c <= 0x10FFFF) ? 2 : 1;
        if (units > maxUnits) {
            text.resize(i);
            return;
        }
    }
}

}  // namespace platform
