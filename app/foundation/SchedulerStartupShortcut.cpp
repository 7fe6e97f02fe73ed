// The Scheduler's entry in the autostart folder: TConfigManager's shortcut operations.
#include "app/foundation/ConfigManager.h"
#include "app/foundation/FileUtilsW.h"
#include "common/SettingsFolder.h"
#include "platform/fs/DesktopEntry.h"
#include "platform/fs/FileContent.h"
#include "platform/fs/FileReplace.h"
#include "platform/fs/FileTree.h"
#include "platform/fs/KnownFolders.h"
#include "platform/text/Encoding.h"
#include "platform/text/WideText.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/PathUtils.h"

namespace {

constexpr const char* kDescription = "orbitClip3 スケジューラー";
// The entry is found again by this file name alone, so after a change of name an entry already
// written would be neither recognised nor removed.
constexpr const wchar_t* kEntryName = L"orbitClip3 スケジューラー.desktop";
constexpr const char* kCaption = "orbitClip3";

// Empty when no autostart folder can be named.
std::wstring EntryPath() {
    const std::string folder = platform::AutostartFolder();
    return folder.empty() ? std::wstring() : IncludeTrailingBackslashW(platform::Utf8ToWide(folder)) + kEntryName;
}

// The name is appended without a separator, so GetExePath has to end with one.
std::wstring SchedulerProgram() { return GetExePath() + L"Scheduler"; }

}  // namespace

// Registered means that the entry exists, can be read and starts the Scheduler of this very
// program folder. An entry that names a Scheduler in another folder counts as not registered, and
// EnsureSchedulerStartup then offers to write it anew.
bool TConfigManager::IsSchedulerStartupRegistered() {
    const std::wstring path = EntryPath();
    if (path.empty() || !FileExistsW(path)) return false;
    const std::optional<std::string> text = platform::ReadFileContent(platform::WideToUtf8(path));
    if (!text) return false;
    const std::optional<std::string> program = platform::DesktopEntryProgram(*text);
    return program && platform::SameTextIgnoreCaseW(platform::Utf8ToWide(*program), SchedulerProgram());
}

// The autostart folder is made first, since the entry cannot be written without it. An entry
// already there under the same name is replaced, and 0 from ReplaceFileContent means success.
bool TConfigManager::CreateSchedulerStartupShortcut() {
    const std::wstring path = EntryPath();
    if (path.empty() || !platform::MakeFolders(platform::AutostartFolder(), 0700)) return false;
    const platform::DesktopEntry entry{kDescription, kDescription, platform::WideToUtf8(SchedulerProgram()),
                                       platform::WideToUtf8(GetExePath())};
    return platform::ReplaceFileContent(platform::WideToUtf8(path), platform::FormatDesktopEntry(entry)) == 0;
}

// Success means that no entry is left, so one that was never there counts as removed, and after
// the deletion the file is looked for again instead of relying on the call's result. The program
// named in the entry is not compared.
bool TConfigManager::RemoveSchedulerStartupShortcut() {
    const std::wstring path = EntryPath();
    if (path.empty()) return false;
    if (!FileExistsW(path)) return true;
    DeleteFile(AnsiString(platform::WideToUtf8(path)));
    return !FileExistsW(path);
}

// Cancel is not recorded anywhere, so the question comes back at the next call as long as the
// entry is missing.
void TConfigManager::EnsureSchedulerStartup() {
    if (IsSchedulerStartupRegistered()) return;
    const int answer = platform::ShowMessageBox(
        "予約機能を有効にするために、「orbitClip スケジューラー」をスタートアップに登録します。\n"
        "必要がなくなれば、設定画面にてスタートアップ登録を解除することができます。",
        kCaption, platform::MB_OKCANCEL | platform::MB_ICONINFORMATION);
    if (answer != platform::IDOK) return;
    if (!CreateSchedulerStartupShortcut()) {
        platform::ShowMessageBox("オービットクリップ スケジューラーをスタートアップに登録することができません。",
                                 kCaption, platform::MB_OK | platform::MB_ICONERROR);
    }
}
