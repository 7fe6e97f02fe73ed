#pragma once

#include <string>
#include <vector>

#include "app/sites/DownloadedFileInfo.h"
#include "platform/text/AnsiString.h"

// One conversion job, copied by the conversion thread. The received files it converts are
// app/sites/DownloadedFileInfo.h.
struct TEncodeTask {
    AnsiString InputFile;
    AnsiString OutputFolder;
    AnsiString FormatName;
    bool UseWorkFolder = false;
    bool DeleteInput = false;
    std::vector<AnsiString> Commands;
};
