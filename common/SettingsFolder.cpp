/*
 * Turns the platform's UTF-8 folder names into wide paths ending in "/", to which a file name can
 * be appended directly.
 */
#include "common/SettingsFolder.h"

#include "platform/fs/KnownFolders.h"
#include "platform/process/ProgramPath.h"
#include "platform/text/Encoding.h"
#include "platform/text/Format.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/PathUtils.h"

WideString GetSettingsFolder() {
    const std::string folder = platform::AppSettingsFolder();
    // An empty name must stay empty: with the "/" added it would name the file system's root.
    // GetExePath checks for the same reason.
    if (folder.empty()) return WideString();
    return WideString(platform::Utf8ToWide(folder) + L"/");
}

bool EnsureSettingsFolder() {
    const std::wstring folder = GetSettingsFolder().Text();
    // Private to the user, as the settings store's: it holds the cookie store.
    if (ForceDirectories(AnsiString(platform::WideToUtf8(folder)), 0700)) return true;
    platform::ShowMessageBox(platform::Format("設定ファイルを保存するフォルダを作成できません。\n%s", folder),
                             "orbitClip3", platform::MB_ICONERROR | platform::MB_OK);
    return false;
}

std::wstring GetExePath() {
    const std::string folder = platform::ProgramFolder();
    if (folder.empty()) return std::wstring();
    return platform::Utf8ToWide(folder) + L"/";
}
