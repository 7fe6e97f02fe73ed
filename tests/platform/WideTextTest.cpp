#include <gtest/gtest.h>

#include "platform/text/WideText.h"

namespace {

TEST(WideTextTest, WhiteSpaceOfTheLocale) {
    for (const wchar_t c : {L' ', L'\t', L'\n', L'\v', L'\f', L'\r', L'\u00A0', L'\u3000'}) {
        EXPECT_TRUE(platform::IsWhiteSpaceW(c)) << static_cast<int>(c);
    }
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

}  // namespace
