#include "platform/text/WideText.h"

namespace platform {
namespace {

wchar_t FoldCase(wchar_t c) {
    if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c - L'A' + L'a');
    if (c >= L'\uFF21' && c <= L'\uFF3A') return static_cast<wchar_t>(c - L'\uFF21' + L'\uFF41');
    return c;
}

}  // namespace

bool IsWhiteSpaceW(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r') || c == L'\u00A0' || c == L'\u3000'; }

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

}  // namespace platform
