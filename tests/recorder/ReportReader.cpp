/*
 * Turns the "!" report lines of a recorder into a list of files and the latest size and time. A
 * line is split at spaces and colons, with quotes and backslash escapes respected, and each known
 * key takes the token after it.
 */
#include "tests/recorder/ReportReader.h"

#include <boost/tokenizer.hpp>

void ReportReader::ParseLine(const std::wstring& line) {
    if (line.empty() || line[0] != L'!') return;
    using Separator = boost::escaped_list_separator<wchar_t>;
    const boost::tokenizer<Separator, std::wstring::const_iterator, std::wstring> tokens(
        line, Separator(L"\\", L" :", L"\""));
    const std::vector<std::wstring> list(tokens.begin(), tokens.end());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::wstring& key = list[i];
        if (key != L"title" && key != L"file_path" && key != L"size" && key != L"time") continue;
        const std::wstring value = i + 1 < list.size() ? list[i + 1] : std::wstring();
        // Steps over the value, so a title that reads "size" is not taken for a key.
        ++i;
        if (key == L"title") {
            Files.push_back({value, L""});
        } else if (key == L"file_path") {
            // A path belongs to the latest title; without one it is dropped.
            if (!Files.empty()) Files.back().FullPath = value;
        } else if (key == L"size") {
            try {
                std::size_t used = 0;
                Size = std::stoull(value, &used);
                // stoull also accepts leading spaces, signs and trailing text: "-1" would wrap to
                // a huge number and "12a" would give 12. Such values count as 0.
                if (used != value.size() || value.empty() || value[0] < L'0' || value[0] > L'9') Size = 0;
            } catch (const std::exception&) {
                Size = 0;
            }
        } else {
            Time = value;
        }
    }
}
