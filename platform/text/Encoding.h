#pragma once

#include <string>
#include <string_view>

// Conversions between the program's text forms. Wide strings hold one code point per element.
// Input that is not valid in its encoding never cuts the text: each bad sequence becomes one
// replacement character.
namespace platform {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

std::wstring Utf8ToWide(std::string_view utf8);
// Whether the text is well-formed UTF-8 (no surrogates, no overlong forms, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);
// The text for the eye when its bytes must be told apart, as a file name's: well-formed UTF-8
// without a backslash reads as Utf8ToWide reads it; any other shows each byte that is part of no
// character as "\xHH" and each backslash as "\\", so that no two byte strings look alike.
std::wstring Utf8ToWideShowingBytes(std::string_view utf8);

// Elements that are no Unicode scalar value (surrogates, values above U+10FFFF) become
// `replacement`, which must itself be a scalar value.
std::string WideToUtf8(std::wstring_view wide, char32_t replacement = kReplacementCharacter);

std::u16string WideToUtf16(std::wstring_view wide);
std::wstring Utf16ToWide(std::u16string_view utf16);

// Shift_JIS as Windows extends it (code page 932).
std::string Cp932ToUtf8(std::string_view cp932);

}  // namespace platform
