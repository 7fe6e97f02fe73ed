#pragma once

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
