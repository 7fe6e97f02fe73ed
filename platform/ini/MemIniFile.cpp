/*
 * Parses INI text once into a map of sections, each a map of keys to values, and answers reads
 * from it. Lookups of values go through Find, whose null result tells a missing key from one with
 * an empty value. Only a missing key makes ReadString use the default.
 */
#include "platform/ini/MemIniFile.h"

#include <string_view>

#include "platform/fs/FileContent.h"
#include "platform/text/Number.h"
#include "platform/vcl/SysUtils.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

TMemIniFile::TMemIniFile(const std::string& fileName) {
    Parse(platform::ReadFileContent(fileName).value_or(std::string()));
}

TMemIniFile TMemIniFile::FromText(std::string_view content) {
    TMemIniFile file;
    file.Parse(content);
    return file;
}

void TMemIniFile::Parse(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

    Section* current = nullptr;
    while (!text.empty()) {
        // A CR LF pair ends the line at the CR and leaves an empty line before the LF, which is
        // skipped below.
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        if (line.empty() || line.front() == ';') continue;
        // A line that passes has at least two characters, so size() - 2 cannot wrap.
        if (line.front() == '[' && line.back() == ']') {
            // Map elements stay in place when others are added, so the pointer holds until the
            // next header.
            current = &sections_[std::string(Trim(line.substr(1, line.size() - 2)))];
            continue;
        }
        // Only the first "=" splits: "a=b=c" gives the key "a" and the value "b=c".
        const std::size_t equals = line.find('=');
        if (!current || equals == std::string_view::npos) continue;
        current->try_emplace(std::string(Trim(line.substr(0, equals))), Trim(line.substr(equals + 1)));
    }
}

const std::string* TMemIniFile::Find(const AnsiString& section, const AnsiString& name) const {
    const auto found = sections_.find(section);
    if (found == sections_.end()) return nullptr;
    const auto value = found->second.find(name);
    return value == found->second.end() ? nullptr : &value->second;
}

bool TMemIniFile::SectionExists(const AnsiString& section) const { return sections_.contains(section); }

bool TMemIniFile::ValueExists(const AnsiString& section, const AnsiString& name) const {
    return Find(section, name) != nullptr;
}

AnsiString TMemIniFile::ReadString(const AnsiString& section, const AnsiString& name,
                                   const AnsiString& defaultValue) const {
    const std::string* value = Find(section, name);
    return value ? AnsiString(*value) : defaultValue;
}

int TMemIniFile::ReadInteger(const AnsiString& section, const AnsiString& name, int defaultValue) const {
    const std::string* value = Find(section, name);
    if (!value) return defaultValue;
    std::string_view digits = *value;
    // "+5" is parsed as "5", while "+-5" is turned away before its minus can reach ParseNumber.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        if (digits.starts_with('-')) return defaultValue;
    }
    return platform::ParseNumber<int>(digits).value_or(defaultValue);
}
