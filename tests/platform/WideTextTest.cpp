/*
 * Pins how wide text is classified and compared: which characters count as white space, when two
 * texts are equal regardless of case, and how they sort. Equality and ordering fold the same
 * letters, ASCII and full-width Latin, and no others.
 */
#include <gtest/gtest.h>

#include "platform/text/WideText.h"

namespace {

TEST(WideTextTest, WhiteSpaceOfTheLocale) {
    for (const wchar_t c : {L' ', L'\t', L'\n', L'\v', L'\f', L'\r', L'\u00A0', L'\u3000'}) {
        // The cast prints a failing character as its number, since white space would be invisible.
        EXPECT_TRUE(platform::IsWhiteSpaceW(c)) << static_cast<int>(c);
    }
    // U+0085 and U+2003 are white space to Unicode but not here, so a general Unicode classifier
    // would not do as a replacement.
    for (const wchar_t c : {L'a', L'\0', L'\u0085', L'\u2003', L'\uFEFF', L'_'}) {
        EXPECT_FALSE(platform::IsWhiteSpaceW(c)) << static_cast<int>(c);
    }
}

TEST(WideTextTest, SameTextIgnoresTheCaseOfAsciiAndFullWidthLetters) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    };
    // "[" and "{", like "@" and "`", differ by 0x20 just as "A" and "a" do; folding that bit
    // without a range check would make them equal.
    const Case cases[] = {
        {L"Div", L"dIV", true},
        {L"\uFF24\uFF29\uFF36", L"\uFF44\uFF49\uFF56", true},  // full-width DIV / div
        {L"", L"", true},
        {L"div", L"divx", false},
        {L"div ", L"div", false},
        {L"a", L"\uFF41", false},
        {L"\u00C9", L"\u00E9", false},
        {L"[", L"{", false},
        {L"@", L"`", false},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::SameTextIgnoreCaseW(c.a, c.b), c.same) << c.a << L" / " << c.b;
}

TEST(WideTextTest, OrderingIgnoresCaseThenFollowsCodePoints) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int sign;
    };
    const Case cases[] = {
        {L"Clip", L"clip", 0},
        {L"a", L"B", -1},         // folded before comparing: "a" < "b"
        {L"Z", L"a", 1},          // "z" > "a", though "Z" < "a" by code point
        {L"clip", L"clip2", -1},  // a start comes first
        {L"", L"a", -1},
        {L"_x", L"ax", -1},          // "_" (0x5F) < "a", though "_" > "A"
        {L"\uFF21", L"\uFF42", -1},  // full-width A before b
        {L"\u00C9", L"\u00E9", -1},  // only ASCII and full-width Latin fold
        {L"動画", L"動画", 0},
    };
    for (const auto& c : cases) {
        const int result = platform::CompareTextIgnoreCaseW(c.a, c.b);
        // Only the sign of the result is promised, so it is reduced to -1, 0 or 1. The swapped
        // call must give the opposite sign, as a sort needs.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << L" / " << c.b;
        const int reverse = platform::CompareTextIgnoreCaseW(c.b, c.a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign) << c.b << L" / " << c.a;
    }
}

}  // namespace
