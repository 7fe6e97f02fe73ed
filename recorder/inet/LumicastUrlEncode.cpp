/*
 * Encodes byte by byte and treats no input as encoded already, so a second pass changes the text
 * again: a space becomes "+", then "%2B".
 */
#include "recorder/inet/LumicastUrlEncode.h"

#include <string_view>

namespace lumicast {

std::string UrlEncode(const std::string& in) {
    static constexpr std::string_view kKept = "!$&'()*,-./:=?_";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(in.size());
    for (const char c : in) {
        // Unsigned, so that the shift below cannot give a negative index: 0xE3 becomes "%E3".
        const auto byte = static_cast<unsigned char>(c);
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (c == ' ') {
            out += '+';
        } else if (alnum || kKept.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

}  // namespace lumicast
