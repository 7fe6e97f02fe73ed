#pragma once

#include <cstddef>

// Cuts the complete lines out of a child program's pending output. A line ends at CR or LF, and
// a run of them is one separator, so a progress line rewritten with a lone CR is a line of its
// own and empty lines are never handed on. `line` receives each line without its break. The
// answer is how many characters the caller may drop from the front: everything up to the last
// break used (0 when no line was complete); an unfinished line stays for the next call.
template <class String, class LineHandler>
std::size_t CutOutputLines(const String& text, LineHandler&& line) {
    using Char = typename String::value_type;
    const Char breaks[] = {Char('\r'), Char('\n'), Char(0)};
    std::size_t consumed = 0;
    for (;;) {
        const std::size_t start = text.find_first_not_of(breaks, consumed);
        if (start == String::npos) break;
        const std::size_t end = text.find_first_of(breaks, start);
        if (end == String::npos) break;
        line(text.substr(start, end - start));
        consumed = end + 1;
    }
    return consumed;
}
