#pragma once

#include <string>
#include <string_view>

namespace platform {

// Replaces every occurrence of `from` left to right; the inserted text is not searched again.
// An empty `from` changes nothing.
template <class Char>
void ReplaceAll(std::basic_string<Char>& text, std::basic_string_view<Char> from, std::basic_string_view<Char> to) {
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::basic_string<Char>::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace platform
