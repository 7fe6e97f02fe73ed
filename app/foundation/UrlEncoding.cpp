/*
 * Decodes and encodes URL text, looks up query values and converts between the program's text
 * kinds. The AnsiString overloads cut their arguments at the first NUL and leave the work to the
 * std::string versions. Decoding is not the exact reverse of encoding: UrlEncode writes a space as
 * "+", which UrlDecode leaves alone.
 */
#include "app/foundation/UrlEncoding.h"

#include <boost/regex.hpp>

#include "common/SiteHosts.h"
#include "platform/text/Encoding.h"
#include "platform/text/NulTerminated.h"
#include "platform/vcl/SysUtils.h"

namespace {

// Answers -1 for anything but a hex digit; UrlDecode tests for that before it computes a value.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("$-_.!*'(),").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string UrlDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the percent sign: "%41" gives 4 * 16 + 1 = 65, "A", while the
        // "%4" that ends "a%4" is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            const int value = HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]);
            if (value != 0) out += static_cast<char>(value);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return platform::UpToFirstNul(out);
}

AnsiString UrlDecode(AnsiString text) { return AnsiString(UrlDecode(platform::UpToFirstNul(text))); }

void UrlEncode(const std::string& text, std::string& out) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (const char c : text) {
        // The unsigned value keeps the digit index within 0 to 15 where char is signed: byte 0xE3
        // picks digits 14 and 3, "%E3".
        const auto byte = static_cast<unsigned char>(c);
        if (byte == ' ') {
            out += '+';
        } else if (IsUnreserved(byte)) {
            out += c;
        } else {
            out += '%';
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0x0F];
        }
    }
}

std::string GetQueryValue(const std::string& text, const std::string& name) {
    static const boost::regex pair("([^=&?]+)=([^&]*)");
    for (boost::sregex_iterator it(text.begin(), text.end(), pair), end; it != end; ++it) {
        if (SameText((*it)[1].str(), name)) return (*it)[2].str();
    }
    // The caller cannot tell a missing key from one with an empty value.
    return {};
}

AnsiString GetQueryValue(AnsiString text, AnsiString name) {
    const std::string value = GetQueryValue(platform::UpToFirstNul(text), platform::UpToFirstNul(name));
    return AnsiString(platform::UpToFirstNul(value));
}

AnsiString GetUserAgent() { return AnsiString(sitehosts::kUserAgent); }

std::wstring WidenString(const std::string& text) { return platform::Utf8ToWide(platform::UpToFirstNul(text)); }

AnsiString ToAnsiString(const std::wstring& text) {
    return AnsiString(platform::WideToUtf8(platform::UpToFirstNul(text), U'?'));
}

std::wstring ToStdWString(const WideString& text) { return text.Text(); }
