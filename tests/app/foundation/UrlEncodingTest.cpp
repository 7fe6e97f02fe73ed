/*
 * Pins percent decoding and encoding, the lookup of query values and the conversions between
 * narrow and wide text, mostly by tables of inputs and expected results. The functions are called
 * directly, without a fixture.
 */
#include <gtest/gtest.h>

#include "app/foundation/UrlEncoding.h"
#include "common/SiteHosts.h"

namespace {

TEST(UrlEncodingTest, UrlDecode) {
    // A "%" without two hex digits after it stays, so "%%41" keeps the first and decodes the rest
    // to "%A". A decoded zero byte is dropped, while a raw one ends the text.
    const std::pair<std::string, std::string> cases[] = {
        {"a%20b+c", "a b+c"}, {"x%00y", "xy"},        {"end%", "end%"},
        {"one%4", "one%4"},   {"bad%zz1", "bad%zz1"}, {"%4a%4A", "JJ"},
        {"%E6%97%A5", "日"},  {"%e6%97%a5", "日"},    {std::string("cut\0here", 8), "cut"},
        {"%41%", "A%"},       {"%%41", "%A"},         {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(UrlDecode(in), out) << in;
    EXPECT_EQ(UrlDecode(AnsiString("a%2Bb")), AnsiString("a+b"));
}

TEST(UrlEncodingTest, UrlEncodeKeepsTheTenSafeCharactersAndAppends) {
    std::string out = "q=";
    // The text already in the output stays in front. 日 is three bytes in UTF-8 and so becomes
    // three escapes.
    UrlEncode("a Z9$-_.!*'(),~/日", out);
    EXPECT_EQ(out, "q=a+Z9$-_.!*'(),%7E%2F%E6%97%A5");
    std::string empty;
    UrlEncode("", empty);
    EXPECT_EQ(empty, "");
}

TEST(UrlEncodingTest, GetQueryValue) {
    struct Case {
        std::string text, name, value;
    };
    // Names match in either case, the first of two equal names wins, and values come back still
    // encoded.
    const Case cases[] = {
        {"a=1&b=2", "B", "2"},
        {"v=first&v=second", "v", "first"},
        {"http://www.example.com/watch?v=abc&t=1", "v", "abc"},
        {"http://h/p?url=http%3A%2F%2Fx", "url", "http%3A%2F%2Fx"},
        {"x=1?y=2&z=a=b", "x", "1?y=2"},
        {"x=1?y=2&z=a=b", "z", "a=b"},
        {"empty=&other=1", "empty", ""},
        {"a=1", "missing", ""},
        // The part before "?" holds "=", so the first key starts before it.
        {"http://h/p=q?v=1", "http://h/p", "q?v=1"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetQueryValue(c.text, c.name), c.value) << c.text << " " << c.name;
    EXPECT_EQ(GetQueryValue(AnsiString("k=v"), AnsiString("K")), AnsiString("v"));
}

TEST(UrlEncodingTest, TextKindConversions) {
    EXPECT_EQ(GetUserAgent(), AnsiString(sitehosts::kUserAgent));
    EXPECT_EQ(WidenString(""), L"");
    EXPECT_EQ(WidenString("日本\xFF"), L"日本\uFFFD");
    EXPECT_EQ(WidenString(std::string("ab\0cd", 5)), L"ab");
    EXPECT_EQ(ToAnsiString(L""), AnsiString(""));
    EXPECT_EQ(ToAnsiString(L"日本"), AnsiString("日本"));
    // A lone surrogate spells no character and becomes "?"; in the other direction a bad byte
    // becomes U+FFFD.
    EXPECT_EQ(ToAnsiString(std::wstring{L'a', wchar_t(0xDC00), L'b'}), AnsiString("a?b"));
    EXPECT_EQ(ToStdWString(WideString()), L"");
    EXPECT_EQ(ToStdWString(WideString(std::wstring(L"a\0b", 3))), std::wstring(L"a\0b", 3));
}

}  // namespace
