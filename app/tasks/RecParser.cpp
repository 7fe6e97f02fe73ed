#include "app/tasks/RecParser.h"

#include <boost/tokenizer.hpp>
#include <optional>
#include <utility>

#include "app/foundation/FileUtilsW.h"
#include "platform/text/Number.h"

namespace {

using ReportSeparator = boost::escaped_list_separator<wchar_t>;
using ReportTokenizer = boost::tokenizer<ReportSeparator, std::wstring::const_iterator, std::wstring>;

// The whole line split by the rules the recorder quotes its values for; nothing when the line
// breaks them (a lone backslash at the end, an unknown escape).
std::optional<std::vector<std::wstring>> Tokenize(const std::wstring& line) {
    try {
        const ReportTokenizer tokens(line, ReportSeparator(L"\\", L" :", L"\""));
        return std::vector<std::wstring>(tokens.begin(), tokens.end());
    } catch (const boost::escaped_list_error&) {
        return std::nullopt;
    }
}

}  // namespace

TRecParser::TRecParser(const std::wstring& outputFolder)
    : FolderPrefix(outputFolder.substr(0, outputFolder.find_last_not_of(L'/') + 1) + L"/") {}

std::wstring TRecParser::GetTitle() const { return Files.empty() ? std::wstring() : Files.back().Title; }

bool TRecParser::IsFileInOutputFolder(const std::wstring& path) const {
    if (!path.starts_with(FolderPrefix)) return false;
    const std::wstring name = path.substr(FolderPrefix.size());
    // The recorder replaces NUL in names: one here comes from a forged line, and the file system
    // would read the name only up to it.
    if (name.find(L'\0') != std::wstring::npos) return false;
    return !name.empty() && name != L"." && name != L".." && name.find(L'/') == std::wstring::npos;
}

void TRecParser::ParseLine(const std::wstring& line) {
    if (line.empty() || line[0] != L'!') return;
    const auto tokens = Tokenize(line);
    if (!tokens) return;

    // Key and value pairs; a token that is no key is skipped on its own.
    std::vector<std::pair<std::wstring, std::wstring>> reports;
    for (std::size_t i = 0; i < tokens->size();) {
        const std::wstring& key = (*tokens)[i];
        if (key != L"title" && key != L"file_path" && key != L"size" && key != L"time") {
            ++i;
            continue;
        }
        reports.emplace_back(key, i + 1 < tokens->size() ? (*tokens)[i + 1] : std::wstring());
        i += 2;
    }
    for (const auto& [key, value] : reports) {
        if (key == L"file_path" && !IsFileInOutputFolder(value)) return;
    }

    for (const auto& [key, value] : reports) {
        if (key == L"title") {
            TDownloadedFileInfo file;
            file.Title = value;
            Files.push_back(file);
        } else if (key == L"file_path") {
            // A path before any title has no file to go to.
            if (Files.empty()) continue;
            TDownloadedFileInfo& file = Files.back();
            file.FullPath = value;
            file.Folder = ExtractFilePathW(value);
            file.BaseName = ExtractFileBaseNameW(value);
        } else if (key == L"size") {
            Size = platform::ParseNumber<std::uint64_t>(value).value_or(0);
        } else {
            Time = value;
        }
    }
}
