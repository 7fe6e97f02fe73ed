/*
 * Converts between UTF-8, UTF-16, CP932 and wide strings with one code point per element. The
 * UTF-8 readers all go through DecodeUtf8, which reports both a character and how many bytes it
 * took; the writers of UTF-8 share AppendUtf8. Malformed input is replaced and reading goes on, so
 * a conversion does not stop at the first bad byte.
 */
#include "platform/text/Encoding.h"

#include <iconv.h>
#include <cerrno>
#include <memory>
#include <stdexcept>

namespace platform {
namespace {

bool IsScalarValue(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

// Does not check its argument; callers pass only scalar values. U+20AC, for example, takes the
// three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one character at text[pos]. On a malformed sequence it answers U+FFFD and consumes
// the maximal well-formed prefix (at least one byte), as Unicode recommends.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
    // `pos` must lie inside the text, as the lead byte is read without a check.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int trailing = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the first trailing byte
    char32_t value = 0;
    // C0 and C1 could only start overlong forms and F5 and above only values past U+10FFFF; like a
    // stray trailing byte, they fall to the last branch and take one byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        value = lead & 0x0F;
        // The narrowed ranges refuse bad values at the second byte: after E0 and F0 overlong
        // forms, after ED the surrogates, after F4 anything above U+10FFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        ++pos;
        return kReplacementCharacter;
    }
    std::size_t i = pos + 1;
    for (int n = 0; n < trailing; ++n, ++i) {
        if (i >= text.size() || byte(i) < low || byte(i) > high) {
            // The byte that did not fit is not consumed, since it may start a character of its
            // own: E2 82 41 gives one replacement character and then "A".
            pos = i;
            return kReplacementCharacter;
        }
        value = (value << 6) | (byte(i) & 0x3F);
        // Only the first trailing byte has a special range.
        low = 0x80;
        high = 0xBF;
    }
    pos = i;
    return value;
}

struct IconvCloser {
    void operator()(iconv_t cd) const { iconv_close(cd); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

}  // namespace

std::wstring Utf8ToWide(std::string_view utf8) {
    std::wstring out;
    // An upper bound, as every decoded character takes at least one byte.
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) out += static_cast<wchar_t>(DecodeUtf8(utf8, pos));
    return out;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        // A replacement character that is written in the text takes its three bytes.
        if (DecodeUtf8(text, pos) == kReplacementCharacter && text.substr(start, pos - start) != "\xEF\xBF\xBD") {
            return false;
        }
    }
    return true;
}

std::wstring Utf8ToWideShowingBytes(std::string_view utf8) {
    // A text with a backslash must take the long way even when it is well-formed. Otherwise the
    // four characters "\xFF" would look the same as the single byte FF; doubled, they show as
    // "\\xFF".
    if (IsValidUtf8(utf8) && utf8.find('\\') == std::string_view::npos) return Utf8ToWide(utf8);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::wstring out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t start = pos;
        const char32_t c = DecodeUtf8(utf8, pos);
        const std::string_view read = utf8.substr(start, pos - start);
        if (c == kReplacementCharacter && read != "\xEF\xBF\xBD") {
            // A malformed prefix can be up to three bytes long, and each is shown on its own.
            for (const char byte : read) {
                const auto value = static_cast<unsigned char>(byte);
                out += L"\\x";
                out += static_cast<wchar_t>(kHex[value >> 4]);
                out += static_cast<wchar_t>(kHex[value & 0xF]);
            }
        } else if (c == U'\\') {
            out += L"\\\\";
        } else {
            out += static_cast<wchar_t>(c);
        }
    }
    return out;
}

std::string WideToUtf8(std::wstring_view wide, char32_t replacement) {
    std::string out;
    out.reserve(wide.size());
    for (wchar_t w : wide) {
        const auto c = static_cast<char32_t>(w);
        AppendUtf8(out, IsScalarValue(c) ? c : replacement);
    }
    return out;
}

std::u16string WideToUtf16(std::wstring_view wide) {
    std::u16string out;
    out.reserve(wide.size());
    for (wchar_t w : wide) {
        auto c = static_cast<char32_t>(w);
        if (!IsScalarValue(c)) c = kReplacementCharacter;
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            c -= 0x10000;
            // What is left after the subtraction has 20 bits, ten for each half: U+1F600 leaves
            // 0xF600 and gives D83D DE00.
            out += static_cast<char16_t>(0xD800 | (c >> 10));
            out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        }
    }
    return out;
}

std::wstring Utf16ToWide(std::u16string_view utf16) {
    std::wstring out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        // Only a high surrogate directly followed by a low one forms a pair; either half alone
        // becomes a replacement character in the next branch.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            out += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            out += static_cast<wchar_t>(kReplacementCharacter);
        } else {
            out += static_cast<wchar_t>(unit);
        }
    }
    return out;
}

std::string Cp932ToUtf8(std::string_view cp932) {
    IconvHandle cd(iconv_open("UTF-8", "CP932"));
    if (cd.get() == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert from CP932");

    std::string out;
    char buffer[4096];
    // iconv takes a pointer to non-const input, although it only reads the bytes.
    auto* in = const_cast<char*>(cp932.data());
    std::size_t inLeft = cp932.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
        // Appended before the result is looked at, because what was converted ahead of an error is
        // already in the buffer.
        out.append(buffer, outPtr);
        if (result != static_cast<std::size_t>(-1)) break;
        // The buffer was full. iconv has advanced `in` and `inLeft`, so the next round goes on
        // from there.
        if (errno == E2BIG) continue;
        // EILSEQ: a byte that starts no character here; EINVAL: a character cut by the end.
        AppendUtf8(out, kReplacementCharacter);
        if (errno == EINVAL) break;
        // Skips one byte only, so that a valid character right after it is still found.
        ++in;
        --inLeft;
    }
    return out;
}

}  // namespace platform
