#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A stand-in for the main program's reader of the recorder's report lines, built the way that
// reader is described (Boost's escaped-list tokenizer with "\" as escape, space and colon as
// separators, the double quote as quote; "title", "file_path", "size" and "time" keys). It is to
// be replaced by the main program's own parser once that exists.
struct ReportedFile {
    std::wstring Title;
    std::wstring FullPath;
};

struct ReportReader {
    std::vector<ReportedFile> Files;
    std::uint64_t Size = 0;
    std::wstring Time;

    // One output line without its line break; lines that do not begin with "!" are ignored.
    void ParseLine(const std::wstring& line);
};
