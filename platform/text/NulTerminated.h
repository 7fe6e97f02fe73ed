#pragma once

#include <string>

namespace platform {

// The text up to its first NUL: what a C string of the same characters holds, as the Windows
// calls that took the program's texts read them.
template <class Char>
std::basic_string<Char> UpToFirstNul(const std::basic_string<Char>& text) {
    return text.substr(0, text.find(Char('\0')));
}

}  // namespace platform
