#include "app/sites/EucJpToShiftJis.h"

#include <cstdint>

std::string EucJpToShiftJis(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        if (i + 1 == text.size()) break;
        const auto c = static_cast<std::uint8_t>(text[i + 1]);
        if (b == 0x8E) {
            out += static_cast<char>(c);
        } else {
            // All in 8-bit arithmetic, as the mapping is defined.
            const auto c1 = static_cast<std::uint8_t>(static_cast<std::uint8_t>(b + 1) / 2 + (b >= 0xDF ? 0x70 : 0x30));
            std::uint8_t c2;
            if (b % 2 == 1) {
                c2 = static_cast<std::uint8_t>(c - 0x61);
                if (c2 >= 0x7F) ++c2;
            } else {
                c2 = static_cast<std::uint8_t>(c - 2);
            }
            out += static_cast<char>(c1);
            out += static_cast<char>(c2);
        }
        i += 2;
    }
    return out;
}
