/*
 * Copies each piece out of the view, so the result stays valid after the source text is gone.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The non-empty pieces of `text` between the separators, in order.
template <class Char>
std::vector<std::basic_string<Char>> SplitDroppingEmpty(std::basic_string_view<Char> text, Char separator) {
    std::vector<std::basic_string<Char>> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::basic_string_view<Char>::npos) end = text.size();
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        // For "a,,b" start goes 0, 2, 3, then 5, which is past the size 4 and ends the loop.
        start = end + 1;
    }
    return pieces;
}

}  // namespace platform
