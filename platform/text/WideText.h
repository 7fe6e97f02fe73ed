#pragma once

#include <string_view>

// How the user's (Japanese) locale sees wide text, where the program compares texts of pages.
namespace platform {

// The ASCII blanks (space, tab, LF, VT, FF, CR), U+00A0 and the ideographic space U+3000.
bool IsWhiteSpaceW(wchar_t c);
// Without those blanks at both ends.
std::wstring_view TrimWhiteSpaceW(std::wstring_view text);

// Equal without regard to the case of ASCII and full-width Latin letters; every other character
// compares exactly.
bool SameTextIgnoreCaseW(std::wstring_view a, std::wstring_view b);
// Orders as SameTextIgnoreCaseW compares: each character folded the same way, then by code point;
// a text that is the start of the other comes first. Negative, 0 or positive.
int CompareTextIgnoreCaseW(std::wstring_view a, std::wstring_view b);

}  // namespace platform
