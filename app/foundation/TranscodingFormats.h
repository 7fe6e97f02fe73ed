#pragma once

#include <vector>

#include "platform/text/AnsiString.h"

// What a conversion format makes, and so where its result goes.
enum TFormatType {
    ftPsp = 0,
    ftIPod = 1,
    ftPc = 2,
    ftWii = 3,
    ftLabel = 4,  // a caption row of the format lists; no task can use it
    ftAudio = 5,
    ftDownloadOnly = 6,
};

// One conversion format: its title in the format lists, the converter command templates run one
// after the other (none: no conversion), and a TFormatType.
struct TFormatItem {
    AnsiString Title;
    std::vector<AnsiString> Commands;
    int Type = ftDownloadOnly;
};

using TFormatItemContainer = std::vector<TFormatItem>;

// Appends the built-in "ダウンロードのみ" (when asked) and then every format of "Transcoding.ini"
// in the program's folder, sections "Item0", "Item1", ... up to the first missing number. A
// missing file adds no format. Nothing is removed from the container.
void LoadTranscodingItems(TFormatItemContainer& items, bool withDownloadOnly);
