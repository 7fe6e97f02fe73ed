#include "platform/text/TextLimit.h"

namespace platform {

void CutUtf8(std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return;
    std::size_t end = maxBytes;
    // Step back over the continuation bytes of a sequence that would be split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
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
