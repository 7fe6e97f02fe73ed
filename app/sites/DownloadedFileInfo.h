#pragma once

#include <string>

// One received file: a download, a recorded file or a local input. A download thread hands it to
// its task; the task engine keeps one per file it converts.
struct TDownloadedFileInfo {
    std::wstring Folder;    // with a trailing "/"
    std::wstring BaseName;  // the file name without its extension, as it was written
    std::wstring FullPath;
    std::wstring Note;   // the site's remark; the final name carries it in brackets
    std::wstring Title;  // the final name is made from it

    friend bool operator==(const TDownloadedFileInfo&, const TDownloadedFileInfo&) = default;
};
