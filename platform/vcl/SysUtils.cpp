/*
 * Compares, folds and trims text byte by byte. One ASCII folding function serves both comparison
 * and lower-casing, so neither depends on the locale.
 */
#include "platform/vcl/SysUtils.h"

namespace {
unsigned char FoldAscii(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + 32) : u;
}
}  // namespace

int CompareText(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Letters compare in lower case, so "_" (95) sorts before "A" (taken as 97).
        const int d = FoldAscii(a[i]) - FoldAscii(b[i]);
        if (d != 0) return d;
    }
    // With a common prefix the shorter text comes first.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

std::string AnsiLowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(FoldAscii(c));
    return lower;
}

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // The result points into the caller's text and must not outlive it.
    return text;
}
