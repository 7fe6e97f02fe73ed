#pragma once

#include <string>

// Pure text helpers for file names, with no file-system access. Compiled on their own so that the
// recorder can share them without linking the rest of the foundation.

// A title made into one file-name component: \ / : * ? " < > | become their full-width forms
// (" the right double quotation mark), tab, NUL, CR LF and LF a space each.
std::wstring MakeValidFileNameW(const std::wstring& text);
// Replaces every occurrence left to right; inserted text is not searched again. An empty
// search text changes nothing.
void ReplaceAllW(std::wstring& text, const std::wstring& from, const std::wstring& to);
void ReplaceAllW(std::wstring& text, const wchar_t* from, const wchar_t* to);
