/*
 * Compares the output of Format, for narrow and wide format strings, with the exact text expected.
 * The cases cover printf conversions, arguments whose real type differs from what the conversion
 * names, and malformed formats or missing arguments.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "platform/text/AnsiString.h"
#include "platform/text/Format.h"

using platform::Format;

namespace {

TEST(FormatTest, TextArgumentsFollowTheFormatsKind) {
    const std::wstring wide = L"日本";
    const std::string narrow = "日本";
    // Plain %s takes the format's own kind of text, while %hs is narrow and %ls wide in either. In
    // a narrow format %S is wide, and wide text comes out as UTF-8.
    EXPECT_EQ(Format("%s|%hs|%ls|%S", narrow, "x", wide, wide), "日本|x|日本|日本");
    EXPECT_EQ(Format(L"%s|%hs|%ls", wide, narrow, L"y"), L"日本|日本|y");
    EXPECT_EQ(Format("%s", AnsiString("ansi")), "ansi");
    EXPECT_EQ(Format("%s", static_cast<const char*>(nullptr)), "(null)");
}

TEST(FormatTest, IntegersAreReadByTheirRealType) {
    const std::int64_t big = 5000000000000LL;
    EXPECT_EQ(Format("%I64d %I64u %d %lld", big, std::uint64_t{18446744073709551615ULL}, big, big),
              "5000000000000 18446744073709551615 5000000000000 5000000000000");
    // The argument's own size sets the digits: -1 as an int gives eight, as a 64-bit integer
    // sixteen.
    EXPECT_EQ(Format("%u %x %X", -1, -1, std::int64_t{-1}), "4294967295 ffffffff FFFFFFFFFFFFFFFF");
    EXPECT_EQ(Format("%d", 4000000000u), "-294967296");  // as printf shows an unsigned int
    EXPECT_EQ(Format("%d %hd %ld", INT_MIN, short{-5}, 7L), "-2147483648 -5 7");
    EXPECT_EQ(Format("%08x-%04x-%02x", 0xDEADBEEFu, std::uint16_t{0xAB}, std::uint8_t{7}), "deadbeef-00ab-07");
    EXPECT_EQ(Format(L"%04d%02d-%+d|%-4d|%4d", 2015, 2, 3, 5, 6), L"201502-+3|5   |   6");
}

TEST(FormatTest, WidthPrecisionAndCharacters) {
    EXPECT_EQ(Format("%*d|%-*s|%.*s", 4, 7, 3, "a", 2, "abcdef"), "   7|a  |ab");
    EXPECT_EQ(Format(L"%.1s|%3s", L"日本", L"日"), L"日|  日");
    // Each character takes three bytes, so four bytes hold one whole character and the spare byte
    // is dropped.
    EXPECT_EQ(Format("%.4s", "日本"), "日");  // a precision never cuts a UTF-8 sequence
    EXPECT_EQ(Format("%c%c%C", 'a', L'あ', L'\u00e9'), "aあé");
    EXPECT_EQ(Format("%.2f %e %g", 3.14159, 1500.0, 0.5), "3.14 1.500000e+03 0.5");
    // 2.25 is exact in binary, so the tie rounds to the even digit and gives 2.2.
    EXPECT_EQ(Format("%5.1f|%-6.2f|", 2.25, 1.0), "  2.2|1.00  |");
}

TEST(FormatTest, OddFormatsNeverReadPastTheArguments) {
    EXPECT_EQ(Format("100%% %d%%", 5), "100% 5%");
    // Conversions without an argument print nothing, leaving the two spaces after the 1.
    EXPECT_EQ(Format("%d %d %s", 1), "1  ");
    // %n prints nothing but still takes its argument, so %d gets the 2. An unknown conversion such
    // as %y is copied as it stands and takes none.
    EXPECT_EQ(Format("%n%d", 1, 2), "2");
    EXPECT_EQ(Format("%y %d", 3), "%y 3");
    EXPECT_EQ(Format("end %"), "end %");
    EXPECT_EQ(Format("no conversions"), "no conversions");
}

TEST(FormatTest, ResultHasNoLengthLimit) {
    const std::string long_text(100000, 'x');
    EXPECT_EQ(Format("[%s]", long_text), "[" + long_text + "]");
    EXPECT_EQ(Format("%300d", 1).size(), 300u);
}

}  // namespace
