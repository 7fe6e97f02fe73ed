/*
 * Translates between bytes and base64 text in groups of three bytes and four characters, each
 * group passing through one 24-bit number.
 */
#include "app/foundation/Base64.h"

#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kFill = -1;
constexpr int kInvalid = -2;

}  // namespace

int Base64CharValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return kFill;
    return kInvalid;
}

void Base64Encode(std::string& output, const unsigned char* input, std::size_t size) {
    output.clear();
    for (std::size_t i = 0; i < size; i += 3) {
        const std::size_t group = size - i < 3 ? size - i : 3;
        std::uint32_t bits = std::uint32_t{input[i]} << 16;
        if (group > 1) bits |= std::uint32_t{input[i + 1]} << 8;
        if (group > 2) bits |= input[i + 2];
        // A group of n bytes gives n + 1 characters; the "=" added after the loop complete the
        // last four.
        for (std::size_t k = 0; k <= group; ++k) output += kAlphabet[(bits >> (18 - 6 * k)) & 0x3F];
    }
    while (output.size() % 4 != 0) output += '=';
}

bool Base64Decode(const std::string& input, std::vector<unsigned char>& output) {
    for (std::size_t i = 0; i < input.size(); i += 4) {
        std::uint32_t bits = 0;
        int significant = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int value = i + k < input.size() ? Base64CharValue(input[i + k]) : kFill;
            if (value == kInvalid) return false;
            if (value != kFill) ++significant;
            // The fill value is replaced by 0, because combining its -1 would set every bit.
            bits = bits << 6 | static_cast<std::uint32_t>(value == kFill ? 0 : value);
        }
        // "TQ==" has two significant characters, 19 and 16, so bits is 0x4D0000 and one byte,
        // 0x4D, comes out. A group with only one gives no byte.
        for (int k = 0; k < significant - 1; ++k) output.push_back(static_cast<unsigned char>(bits >> (16 - 8 * k)));
    }
    return true;
}
