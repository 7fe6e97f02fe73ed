#include "app/devices/ITunesLibrary.h"

#include "app/foundation/FileUtilsW.h"
#include "app/foundation/UrlEncoding.h"
#include "platform/fs/FileTree.h"
#include "platform/fs/KnownFolders.h"
#include "platform/text/Encoding.h"

namespace {

constexpr const char* kCheckInstallation = "iTunesが正しくインストールされているか確認して下さい。\n";

bool Fail(AnsiString& message, const std::string& text) {
    message = AnsiString(text);
    return false;
}

}  // namespace

bool AddToITunesLibrary(const std::wstring& path, AnsiString& message) {
    if (!FileExistsW(path)) return Fail(message, "ファイルが見つかりません。\n");

    // The library folder stands for the application object.
    const std::wstring library = WidenString(platform::MusicFolder());
    if (library.empty() || !ForceDirectoriesW(library)) {
        return Fail(message, std::string("インターフェイスを取得できません。\n") + kCheckInstallation);
    }
    // The library playlist has no counterpart: the folder itself takes the file.
    const unsigned flags = FOF_RENAMEONCOLLISION | FOF_SILENT | FOF_NOERRORUI;
    if (!platform::IsRegularFile(platform::WideToUtf8(path)) ||
        ShellFileOperationW(nullptr, path, IncludeTrailingBackslashW(library), FO_COPY, flags) != 0) {
        return Fail(message, std::string("登録出来ません。\n") + kCheckInstallation);
    }
    return true;
}
