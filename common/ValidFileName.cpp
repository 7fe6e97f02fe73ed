#include "common/ValidFileName.h"

#include <utility>

#include "platform/text/Replace.h"

std::wstring MakeValidFileNameW(const std::wstring& text) {
    static const std::pair<std::wstring, std::wstring> kReplacements[] = {
        {L"\\", L"\uFFE5"},
        {L"/", L"\uFF0F"},
        {L":", L"\uFF1A"},
        {L"*", L"\uFF0A"},
        {L"?", L"\uFF1F"},
        {L"\"", L"\u201D"},
        {L"<", L"\uFF1C"},
        {L">", L"\uFF1E"},
        {L"|", L"\uFF5C"},
        {L"\t", L" "},
        {std::wstring(1, L'\0'), L" "},
        {L"\r\n", L" "},
        {L"\n", L" "},
    };
    std::wstring name = text;
    for (const auto& [from, to] : kReplacements) ReplaceAllW(name, from, to);
    return name;
}

void ReplaceAllW(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    platform::ReplaceAll<wchar_t>(text, from, to);
}

void ReplaceAllW(std::wstring& text, const wchar_t* from, const wchar_t* to) {
    ReplaceAllW(text, std::wstring(from), std::wstring(to));
}
