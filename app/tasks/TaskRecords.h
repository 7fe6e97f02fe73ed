#pragma once

#include <string>
#include <vector>

#include "platform/text/AnsiString.h"

// The two records a task exchanges with its worker threads.

// One received file: a download, a recorded file or a local input.
struct TDownloadedFileInfo {
    std::wstring Folder;    // with a trailing "/"
    std::wstring BaseName;  // the file name without its extension, as it was written
    std::wstring FullPath;
    std::wstring Note;      // the site's remark; the final name carries it in brackets
    std::wstring Title;     // the final name is made from it

    friend bool operator==(const TDownloadedFileInfo&, const TDownloadedFileInfo&) = default;
};

// One conversion job, copied by the conversion thread.
struct TEncodeTask {
    AnsiString InputFile;
    AnsiString OutputFolder;
    AnsiString FormatName;
    bool UseWorkFolder = false;
    bool DeleteInput = false;
    std::vector<AnsiString> Commands;
};
