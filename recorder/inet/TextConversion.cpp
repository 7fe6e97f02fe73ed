/*
 * Converts between UTF-8 and wide strings. Decoder and encoder share one table whose row index is
 * the number of continuation bytes, so both follow the same lengths and ranges. ToNarrow and
 * ToWide do not use it: they cut at the first NUL and leave the rest to the platform's codec.
 */
#include "recorder/inet/TextConversion.h"

#include <cstdint>

#include "platform/text/Encoding.h"
#include "platform/text/NulTerminated.h"

namespace {

// One row per sequence length: lead-byte range, payload mask of the lead byte, code-point range.
struct SequenceClass {
    std::uint8_t leadLow, leadHigh, mask;
    char32_t low, high;
};

// Bytes 0x80-0xBF and 0xF8-0xFF are in no row, so they cannot lead. The lower code-point limits
// expose overlong forms: C0 80 decodes to 0, below 0x80.
constexpr SequenceClass kClasses[] = {
    {0x00, 0x7F, 0x7F, 0x0000, 0x007F},
    {0xC0, 0xDF, 0x1F, 0x0080, 0x07FF},
    {0xE0, 0xEF, 0x0F, 0x0800, 0xFFFF},
    {0xF0, 0xF7, 0x07, 0x10000, 0x10FFFF},
};

constexpr int kClassCount = sizeof kClasses / sizeof kClasses[0];

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Wide elements beyond U+10FFFF cannot come from UTF-16; they are written as U+FFFD.
void AppendUtf8(std::string& out, char32_t c) {
    // Without this clamp the row search below would run past the end of the table.
    if (c > kClasses[kClassCount - 1].high) c = platform::kReplacementCharacter;
    int continuations = 0;
    while (c > kClasses[continuations].high) ++continuations;
    const SequenceClass& cls = kClasses[continuations];
    // U+3042 takes row 2: the lead is E0 | 3 = E3, then shifts 6 and 0 give 81 and 82.
    out += static_cast<char>(cls.leadLow | ((c >> (6 * continuations)) & cls.mask));
    for (int shift = 6 * (continuations - 1); shift >= 0; shift -= 6) {
        out += static_cast<char>(0x80 | ((c >> shift) & 0x3F));
    }
}

}  // namespace

namespace rectext {

std::wstring Utf8ToWide(const std::string& utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    for (std::size_t pos = 0; pos < utf8.size();) {
        const unsigned char lead = byte(pos);
        int n = 0;
        while (n < kClassCount && !(lead >= kClasses[n].leadLow && lead <= kClasses[n].leadHigh)) ++n;
        if (n == kClassCount) {
            out += L'?';
            ++pos;
            continue;
        }
        char32_t value = lead & kClasses[n].mask;
        std::size_t end = pos + 1;  // one past the last byte taken
        bool failed = false;
        for (int k = 0; k < n; ++k) {
            if (end >= utf8.size()) {
                failed = true;  // the last byte of the input is the one it failed at
                break;
            }
            // The byte is taken before it is tested, so one that breaks a sequence is not read
            // again as a lead: E3 41 becomes U+00E3 and "A".
            const unsigned char next = byte(end++);
            if (!IsContinuation(next)) {
                failed = true;
                break;
            }
            value = (value << 6) | (next & 0x3F);
        }
        // Surrogates lie inside the three-byte range and pass this test.
        if (!failed && (value < kClasses[n].low || value > kClasses[n].high)) failed = true;
        if (failed) {
            for (std::size_t i = pos; i < end; ++i) out += static_cast<wchar_t>(byte(i));
        } else {
            out += static_cast<wchar_t>(value);
        }
        pos = end;
    }
    return out;
}

std::string WideToUtf8(const std::wstring& wide) {
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = static_cast<char32_t>(wide[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
            const auto low = static_cast<char32_t>(wide[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0xF400 + 0x200 + 0x10000 = U+1F600.
                c = ((c - 0xD800) << 10) + (low - 0xDC00) + 0x10000;
                ++i;
            }
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string ToNarrow(const std::wstring& wide) { return platform::WideToUtf8(platform::UpToFirstNul(wide), U'?'); }

std::wstring ToWide(const std::string& narrow) { return platform::Utf8ToWide(platform::UpToFirstNul(narrow)); }

}  // namespace rectext
