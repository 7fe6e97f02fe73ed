/*
 * Trims and compares wide text by fixed character ranges, so the results don't depend on the
 * process locale. Both comparisons fold through one helper, which keeps equality and a zero order
 * in agreement.
 */
#include "platform/text/WideText.h"

#include <algorithm>

namespace platform {
namespace {

wchar_t FoldCase(wchar_t c) {
    if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c - L'A' + L'a');
    if (c >= L'\uFF21' && c <= L'\uFF3A') return static_cast<wchar_t>(c - L'\uFF21' + L'\uFF41');
    return c;
}

}  // namespace

bool IsWhiteSpaceW(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r') || c == L'\u00A0' || c == L'\u3000'; }

// The result views the caller's characters, so it must not outlive them; all-blank text gives an
// empty view.
std::wstring_view TrimWhiteSpaceW(std::wstring_view text) {
    while (!text.empty() && IsWhiteSpaceW(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsWhiteSpaceW(text.back())) text.remove_suffix(1);
    return text;
}

bool SameTextIgnoreCaseW(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

int CompareTextIgnoreCaseW(std::wstring_view a, std::wstring_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const wchar_t x = FoldCase(a[i]);
        const wchar_t y = FoldCase(b[i]);
        // Folding goes to lower case, so "_" (0x5F) sorts before "A", which is compared as 0x61.
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace platform
