#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/tasks/TaskRecords.h"

// Reads the report lines of the recorder among its log lines: "! title:<quoted>",
// "! file_path:<quoted>" and "! size:<bytes> time:<ms>". The recorder relays text of the
// broadcast's server, so a reported path is taken only when it names a file directly inside the
// folder the recorder was told to write into, with no NUL in its name.
class TRecParser {
public:
    explicit TRecParser(const std::wstring& outputFolder);

    // One output line without its line break. Anything that is no report is ignored, and so is
    // a line the report tokenizer cannot split.
    void ParseLine(const std::wstring& line);

    // The title of the last reported file; empty before the first.
    std::wstring GetTitle() const;

    std::uint64_t Size = 0;                  // bytes of the last progress report
    std::wstring Time;                       // milliseconds of the last progress report, as reported
    std::vector<TDownloadedFileInfo> Files;  // one per title report, in report order

private:
    bool IsFileInOutputFolder(const std::wstring& path) const;

    std::wstring FolderPrefix;  // the output folder with one trailing "/"
};
