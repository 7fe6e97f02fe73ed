/*
 * Builds the list of conversion formats from numbered ini sections, appending them in the order of
 * their numbers. The commands of a section are gathered before its type, because having any
 * decides which key gives the type.
 */
#include "app/foundation/TranscodingFormats.h"

#include "platform/ini/MemIniFile.h"
#include "platform/process/ProgramPath.h"
#include "platform/text/Format.h"
#include "platform/vcl/SysUtils.h"

namespace {

// A command wrapped whole in quotes that itself starts with a quoted program path
// (""/path/prog" args") loses the outer pair.
AnsiString Unwrapped(const AnsiString& command) {
    // `""/opt/conv" -i x"` becomes `"/opt/conv" -i x`. The length check leaves a bare pair of
    // quotes as it is.
    if (command.size() >= 3 && command[0] == '"' && command[1] == '"' && command.back() == '"') {
        return AnsiString(command.substr(1, command.size() - 2));
    }
    return command;
}

// Case is ignored, and an unknown word counts as ftPc.
int TypeOf(const AnsiString& word) {
    if (SameText(word, "psp")) return ftPsp;
    if (SameText(word, "ipod")) return ftIPod;
    if (SameText(word, "wii")) return ftWii;
    if (SameText(word, "audio")) return ftAudio;
    return ftPc;
}

}  // namespace

void LoadTranscodingItems(TFormatItemContainer& items, bool withDownloadOnly) {
    const TMemIniFile ini(platform::ProgramFolder() + "/Transcoding.ini");
    if (withDownloadOnly) items.push_back({"ダウンロードのみ", {}, ftDownloadOnly});

    for (int n = 0;; ++n) {
        const AnsiString section(platform::Format("Item%d", n));
        if (!ini.SectionExists(section)) break;

        TFormatItem item;
        item.Title = ini.ReadString(section, "Title", "タイトルがありません");
        for (int k = 0;; ++k) {
            const AnsiString key(platform::Format("Command%d", k));
            // The first missing number ends the list: with Command0 and Command2 present, only
            // Command0 is taken.
            if (!ini.ValueExists(section, key)) break;
            item.Commands.push_back(Unwrapped(ini.ReadString(section, key, "")));
        }
        if (!item.Commands.empty()) {
            item.Type = TypeOf(ini.ReadString(section, "Type", "Pc"));
        } else {
            // Without commands the "Type" key is not read: a nonzero "Label" makes a caption row,
            // anything else a plain download.
            item.Type = ini.ReadInteger(section, "Label", 0) != 0 ? ftLabel : ftDownloadOnly;
        }
        items.push_back(item);
    }
}
