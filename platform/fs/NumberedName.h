#pragma once

#include <string>

// The program's one rule for a name that is taken: folder, base name, "(n)" and extension
// ("%s%s(%d)%s"), for the first n = 1, 2, ... that `taken` does not claim. There is no upper
// limit; the caller's `taken` decides what counts as free (and may claim the name as it answers).
namespace platform {

template <class Char, class Taken>
std::basic_string<Char> FirstFreeNumberedName(const std::basic_string<Char>& folder,
                                              const std::basic_string<Char>& base,
                                              const std::basic_string<Char>& extension, Taken taken) {
    for (unsigned long long n = 1;; ++n) {
        const std::string digits = std::to_string(n);
        std::basic_string<Char> candidate = folder + base + Char('(');
        candidate.append(digits.begin(), digits.end());
        candidate += Char(')');
        candidate += extension;
        if (!taken(candidate)) return candidate;
    }
}

}  // namespace platform
