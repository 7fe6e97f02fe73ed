#pragma once

#include <string>
#include <string_view>

// The VCL's text comparisons: ASCII letters compare without regard to case, every other byte
// exactly (so they are safe on UTF-8).
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

// Orders texts as CompareText does, for containers whose names match without regard to case.
struct CompareTextLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return CompareText(a, b) < 0; }
};

// ASCII letters in lower case, every other byte as it is (the ANSI code page is UTF-8 here).
std::string AnsiLowerCase(std::string_view text);
// Without the control characters and spaces (bytes up to 0x20) at both ends.
std::string_view Trim(std::string_view text);
