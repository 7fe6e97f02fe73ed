/*
 * Turns a title into a file name by a fixed series of replacements, and measures or cuts names by
 * their UTF-8 size. Both size functions count through one helper, so a cut name measures within
 * its limit.
 */
#include "common/ValidFileName.h"

#include <cstdint>
#include <utility>

#include "platform/text/Replace.h"

std::wstring MakeValidFileNameW(const std::wstring& text) {
    // Applied from top to bottom: CR LF has to come before LF, or its CR would be left standing.
    // NUL needs the counted constructor, since a plain literal would end before it.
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

namespace {

std::size_t Utf8Length(wchar_t c) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code < 0x80) return 1;
    if (code < 0x800) return 2;
    if (code < 0x10000 || code > 0x10FFFF) return 3;
    return 4;
}

}  // namespace

std::size_t Utf8NameLength(std::wstring_view name) {
    std::size_t bytes = 0;
    for (const wchar_t c : name) bytes += Utf8Length(c);
    return bytes;
}

std::wstring CutToUtf8NameLength(std::wstring name, std::size_t maxBytes) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        bytes += Utf8Length(name[i]);
        // With a limit of 5, "a€€" counts 1, 4, 7 and is cut at index 2, leaving 4 bytes.
        if (bytes > maxBytes) {
            name.resize(i);
            break;
        }
    }
    return name;
}

void ReplaceAllW(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    platform::ReplaceAll<wchar_t>(text, from, to);
}

void ReplaceAllW(std::wstring& text, const wchar_t* from, const wchar_t* to) {
    ReplaceAllW(text, std::wstring(from), std::wstring(to));
}
