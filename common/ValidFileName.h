#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Pure text helpers for file names, with no file-system access. Compiled on their own so that the
// recorder can share them without linking the rest of the foundation.

// A title made into one file-name component: \ / : * ? " < > | become their full-width forms
// (" the right double quotation mark), tab, NUL, CR LF and LF a space each.
std::wstring MakeValidFileNameW(const std::wstring& text);
// The most bytes a file name may have, and the room for the longest "(n)" that the program's
// unique names (platform/fs/NumberedName.h) add to a name that is taken.
inline constexpr std::size_t kMaxFileNameBytes = 255;
inline constexpr std::size_t kNumberedNameRoom = sizeof("(2147483647)") - 1;

// The bytes a name takes on the file system, in UTF-8; an element that is no Unicode scalar value
// counts as the three bytes of the replacement character it becomes.
std::size_t Utf8NameLength(std::wstring_view name);
// `name` cut between two characters to at most `maxBytes` bytes of UTF-8.
std::wstring CutToUtf8NameLength(std::wstring name, std::size_t maxBytes);

// Replaces every occurrence left to right; inserted text is not searched again. An empty
// search text changes nothing.
void ReplaceAllW(std::wstring& text, const std::wstring& from, const std::wstring& to);
void ReplaceAllW(std::wstring& text, const wchar_t* from, const wchar_t* to);
