/*
 * Pins the recorder's text conversions down with tables of input and exact output, malformed text
 * included. Utf8ToWide keeps an embedded NUL, while ToNarrow and ToWide end at it. The tables need
 * a wchar_t wider than 16 bits, as 0x1F600 and 0x110000 must each fit in one element.
 */
#include <gtest/gtest.h>

#include "recorder/inet/TextConversion.h"

namespace {

TEST(TextConversionTest, Utf8ToWideRepairsAsTheRecorderAlwaysDid) {
    const std::pair<std::string, std::wstring> cases[] = {
        {"abc", L"abc"},
        {"\xE3\x81\x82", L"\u3042"},
        {"\xF0\x9F\x98\x80", std::wstring(1, wchar_t(0x1F600))},  // one element, a pair only in UTF-16
        {"\x41\xC3\x28", L"\u0041\u00C3\u0028"},                  // the byte that broke the sequence is copied too
        {"\xE3\x81", L"\u00E3\u0081"},                            // cut off by the end
        {"\xC0\x80", L"\u00C0\u0080"},                            // overlong
        {"\xF4\x90\x80\x80", L"\u00F4\u0090\u0080\u0080"},        // above U+10FFFF
        {"\xFF", L"?"},
        {"a\x80z", L"a?z"},                                  // a continuation byte cannot start anything
        {"\xED\xA0\xBD", std::wstring(1, wchar_t(0xD83D))},  // a surrogate stays a lone surrogate
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& [utf8, wide] : cases) EXPECT_EQ(rectext::Utf8ToWide(utf8), wide) << utf8;
}

TEST(TextConversionTest, WideToUtf8JoinsPairsAndWritesLoneSurrogates) {
    // D83D DE00 joins to 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. In reverse order the two form
    // no pair, and each is written as three bytes. 0x110000, just past the last code point,
    // becomes U+FFFD. The last row sits on the edge where two bytes turn into three.
    const std::pair<std::wstring, std::string> cases[] = {
        {L"abc\u3042", "abc\xE3\x81\x82"},
        {std::wstring(1, wchar_t(0x1F600)), "\xF0\x9F\x98\x80"},
        {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80"},
        {std::wstring{wchar_t(0xD83D)}, "\xED\xA0\xBD"},
        {std::wstring{wchar_t(0xD83D), L'x'}, "\xED\xA0\xBDx"},
        {std::wstring{wchar_t(0xDE00), wchar_t(0xD83D)}, "\xED\xB8\x80\xED\xA0\xBD"},
        {std::wstring{wchar_t(0x110000)}, "\xEF\xBF\xBD"},
        {std::wstring(L"\u07FF\u0800\uFFFF"), "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
    };
    for (const auto& [wide, utf8] : cases) EXPECT_EQ(rectext::WideToUtf8(wide), utf8);
}

TEST(TextConversionTest, NarrowCodePageConversionsStopAtNul) {
    EXPECT_EQ(rectext::ToNarrow(L"\u5B9F\u6CC1"), "\xE5\xAE\x9F\xE6\xB3\x81");
    // The length is given because a string built from the bare literal would already end at the
    // NUL.
    EXPECT_EQ(rectext::ToNarrow(std::wstring(L"ab\0cd", 5)), "ab");
    // WideToUtf8 writes a lone surrogate as three bytes; here it becomes a question mark.
    EXPECT_EQ(rectext::ToNarrow(std::wstring{L'a', wchar_t(0xD800)}), "a?");
    EXPECT_EQ(rectext::ToNarrow(L""), "");
    EXPECT_EQ(rectext::ToWide("\xE5\xAE\x9F"), L"\u5B9F");
    EXPECT_EQ(rectext::ToWide(std::string("ab\0cd", 5)), L"ab");
    EXPECT_EQ(rectext::ToWide(""), L"");
}

}  // namespace
