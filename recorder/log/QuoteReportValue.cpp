/*
 * Escapes a value in one pass over the input, so the backslashes it adds are not themselves
 * doubled.
 */
#include "recorder/log/QuoteReportValue.h"

std::wstring QuoteReportValue(const std::wstring& text) {
    std::wstring quoted = L"\"";
    quoted.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\\' || c == L'"') {
            quoted += L'\\';
            quoted += c;
        } else if (c == L'\r' || c == L'\n') {
            quoted += L"\\n";
            // CR LF counts as one break; LF CR gives two.
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        } else {
            quoted += c;
        }
    }
    return quoted + L"\"";
}
