/*
 * Checks the conversions between UTF-8, wide text, UTF-16 and code page 932, mostly at their
 * edges. Malformed input must never stop a conversion: it yields replacement marks or, in the
 * variant meant for display, visible byte escapes, and the good text around it survives.
 */
#include <gtest/gtest.h>

#include "platform/text/Encoding.h"

using namespace platform;

namespace {

// A text built from a plain literal ends at its first zero byte, so a case that contains one has
// to state the length.
struct Utf8Case {
    const char* name;
    std::string utf8;
    std::wstring wide;
};

// The text is valid exactly when nothing needed replacing.
TEST(EncodingTest, Utf8ToWideReplacesEachBadSequenceOnce) {
    // A cut sequence counts as one error as long as its bytes could have begun a character: E6 97
    // gives one mark. Where the second byte is already impossible, each byte counts alone, so ED
    // A0 80 gives three.
    const Utf8Case cases[] = {
        {"ascii", "abc", L"abc"},
        {"japanese", "\xE6\x97\xA5\xE6\x9C\xAC", L"日本"},
        {"outside the BMP is one element", "\xF0\x9F\x98\x80", std::wstring(1, wchar_t(0x1F600))},
        {"lone continuation byte", "a\x80z", L"a\uFFFDz"},
        {"cut sequence keeps what follows", "\xE6\x97z", L"\uFFFDz"},
        {"sequence cut by the end", "a\xE6\x97", L"a\uFFFD"},
        {"overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"invalid lead byte", "\xFF", L"\uFFFD"},
        {"zero byte kept", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.name;
        // This holds because no input in the table spells U+FFFD itself; that case is checked
        // separately below.
        EXPECT_EQ(IsValidUtf8(c.utf8), c.wide.find(L'\uFFFD') == std::wstring::npos) << c.name;
    }
    EXPECT_TRUE(IsValidUtf8("a\xEF\xBF\xBDz")) << "a replacement character written in the text";
}

// A name for the eye: each byte that is no character stays visible, so no two names look alike.
TEST(EncodingTest, Utf8ToWideShowingBytesEscapesWhatIsNoCharacter) {
    // The literal after \x80 is split because a, b and c are hex digits and would be read as part
    // of the escape.
    const Utf8Case cases[] = {
        {"valid UTF-8 as it reads", "caf\xC3\xA9.mp4", L"caf\u00E9.mp4"},
        {"a replacement character written in the name", "caf\xEF\xBF\xBD.mp4", L"caf\uFFFD.mp4"},
        {"Latin-1 byte", "caf\xE9.mp4", L"caf\\xE9.mp4"},
        {"lone continuation byte",
         "\x80"
         "abc",
         L"\\x80abc"},
        {"truncated sequence", "a\xE3\x81.mp4", L"a\\xE3\\x81.mp4"},
        {"sequence cut by the end", "caf\xC3", L"caf\\xC3"},
        {"overlong slash", "\xC0\xAF", L"\\xC0\\xAF"},
        {"encoded surrogate", "\xED\xA0\x80", L"\\xED\\xA0\\x80"},
        {"invalid lead byte", "\xFF", L"\\xFF"},
        {"good characters beside a bad byte", "\xE6\x97\xA5\xE9", L"日\\xE9"},
        // Its own backslashes doubled, the name cannot read as another's escape.
        {"backslash in a bad name", "a\\xE9\xE9", L"a\\\\xE9\\xE9"},
        {"backslash in a good name", "a\\xE9", L"a\\\\xE9"},
        {"empty", "", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToWideShowingBytes(c.utf8), c.wide) << c.name;
}

TEST(EncodingTest, WideToUtf8RoundTripsAndReplacesNonCharacters) {
    const std::wstring text = L"日本語 \U0001F600 abc";
    EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
    // Built from a number, since a literal cannot name a lone surrogate.
    const std::wstring surrogate(1, wchar_t(0xD800));
    EXPECT_EQ(WideToUtf8(surrogate), "\xEF\xBF\xBD");
    EXPECT_EQ(WideToUtf8(surrogate, U'?'), "?");
    // 0x110000 is the first value past the last code point, 0x10FFFF.
    EXPECT_EQ(WideToUtf8(std::wstring(1, wchar_t(0x110000)), U'?'), "?");
}

TEST(EncodingTest, Utf16EdgesUseSurrogatePairs) {
    const std::wstring wide = L"a\U0001F600b";
    const std::u16string utf16 = WideToUtf16(wide);
    // 0x1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, are added to 0xD800 and its lower
    // ten, 0x200, to 0xDC00.
    EXPECT_EQ(utf16, (std::u16string{u'a', 0xD83D, 0xDE00, u'b'}));
    EXPECT_EQ(Utf16ToWide(utf16), wide);
    // Half a pair becomes one mark, whether it is a low half at the start or a high half at the
    // end, and the x beside it is kept.
    EXPECT_EQ(Utf16ToWide(std::u16string{0xDC00, u'x'}), L"\uFFFDx");
    EXPECT_EQ(Utf16ToWide(std::u16string{u'x', 0xD800}), L"x\uFFFD");
}

TEST(EncodingTest, Cp932ConvertsWindowsExtensionsAndReplacesBadBytes) {
    EXPECT_EQ(Cp932ToUtf8("\x93\xFA\x96\x7B\x8C\xEA"), "日本語");
    EXPECT_EQ(Cp932ToUtf8("\x87\x40"), "①");               // NEC special character
    EXPECT_EQ(Cp932ToUtf8("\x81\x60"), "～");              // FULLWIDTH TILDE, not WAVE DASH
    EXPECT_EQ(Cp932ToUtf8("abc\xA0xyz"), "abc\uFFFDxyz");  // a byte that starts no character
    EXPECT_EQ(Cp932ToUtf8("ab\x93"), "ab\uFFFD");          // a character cut by the end
    // The long run shows that neither the length of the text nor a two-byte character at its far
    // end cuts the result short.
    EXPECT_EQ(Cp932ToUtf8(std::string(10000, 'a') + "\x93\xFA"), std::string(10000, 'a') + "日");
}

}  // namespace
