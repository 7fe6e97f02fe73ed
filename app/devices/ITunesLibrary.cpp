/*
 * Copies one finished media file into the user's music folder without replacing anything there.
 * AddToITunesLibrary checks the source, then the folder, and only then copies, turning the first
 * failure into a message.
 */
#include "app/devices/ITunesLibrary.h"

#include <cerrno>

#include "app/foundation/FileUtilsW.h"
#include "platform/fs/FileTree.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/NumberedName.h"
#include "platform/text/Encoding.h"
#include "platform/text/Format.h"
#include "platform/text/PathText.h"
#include "platform/vcl/SysErrorMessage.h"

namespace {

// Returns false so that a caller can set the message and leave in one statement.
bool Fail(AnsiString& message, const std::string& text) {
    message = AnsiString(text);
    return false;
}

// The folder and the system's reason, as the task log shows them.
bool FailWithReason(AnsiString& message, const char* format, const std::string& folder, int error) {
    return Fail(message, platform::Format(format, folder) + "\nエラー: " + SysErrorMessage(error) + "\n");
}

// Copies the file into the folder under its own name, or "name(1).ext" and so on when that is
// taken; an errno value.
int CopyUnderFreeName(const std::string& file, const std::string& folder) {
    int error = platform::CopyTree(file, folder + platform::PathName(file), false);
    if (error != EEXIST) return error;
    // The copy itself is the test for a free name: true from the callback means "taken, try the
    // next". After "a.mp4", "a(1).mp4" is tried. Any other error also ends the search, and `error`
    // keeps the last attempt's result.
    platform::FirstFreeNumberedName(folder, platform::PathBaseName(file), platform::PathExtension(file),
                                    [&](const std::string& candidate) {
                                        error = platform::CopyTree(file, candidate, false);
                                        return error == EEXIST;
                                    });
    return error;
}

}  // namespace

bool AddToITunesLibrary(const std::wstring& path, AnsiString& message) {
    if (!FileExistsW(path)) return Fail(message, "ファイルが見つかりません。\n");
    const std::string file = platform::WideToUtf8(path);
    // FileExistsW also accepts a folder, so this check turns away folders, pipes and devices.
    if (!platform::IsRegularFile(file)) return Fail(message, "通常のファイルではありません。\n");

    const std::string library = platform::MusicFolder();
    // A relative path would depend on the current directory.
    if (library.empty() || library[0] != '/') return Fail(message, "ミュージックフォルダが分かりません。\n");
    if (!platform::MakeFolders(library)) {
        // Passing errno as an argument reads it before the message is built, which could change
        // it.
        return FailWithReason(message, "ミュージックフォルダ(%s)を作成できません。", library, errno);
    }
    if (const int error = CopyUnderFreeName(file, platform::WithTrailingSlash(library)); error != 0) {
        return FailWithReason(message, "ミュージックフォルダ(%s)にコピーできません。", library, error);
    }
    return true;
}
