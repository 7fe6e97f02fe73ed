#pragma once

#include <string>

// The recorder's text conversions. Its network texts, titles, URL and UTF-16 log are UTF-8 on the
// narrow side and go through its own codec, whose repairs the main program's reader expects.
// Wide strings hold one code point per element; a surrogate code point written in UTF-8 stays a
// lone surrogate element. They live in a namespace of their own, apart from
// platform::Utf8ToWide and its kin, whose repairs differ: every call names the rule it wants.
namespace rectext {

// Never fails. A byte that cannot start a sequence becomes "?"; the bytes of a broken or overlong
// sequence, up to the byte at which it broke, become the characters U+0000-U+00FF of the same
// values.
std::wstring Utf8ToWide(const std::string& utf8);

// Never fails. A high surrogate followed by a low one is joined into one character; any other
// surrogate is written as its own three-byte form.
std::string WideToUtf8(const std::wstring& wide);

// Between wide strings and the system's narrow code page (UTF-8 here), up to the first NUL.
// Elements that are no character become "?", as the system's default character did.
std::string ToNarrow(const std::wstring& wide);
std::wstring ToWide(const std::string& narrow);

}  // namespace rectext
