#include "app/foundation/ConfigManager.h"

#include "app/foundation/PasswordProtection.h"
#include "app/foundation/RegistryValues.h"
#include "platform/fs/KnownFolders.h"
#include "platform/registry/Registry.h"
#include "platform/text/NulTerminated.h"
#include "platform/vcl/PathUtils.h"

namespace {

const AnsiString kAccountsKey = kProductKey + "Accounts";

// The folder the output folders default to: "orbitClip3/" in the user's documents.
AnsiString BaseFolder() { return IncludeTrailingPathDelimiter(AnsiString(platform::DocumentsFolder())) + "orbitClip3/"; }

// An empty stored folder would stand for the root of the file system: it takes the default.
AnsiString ReadFolder(const TRegistry& reg, const AnsiString& name, const AnsiString& defaultFolder) {
    const AnsiString folder = ReadRegistryString(reg, name, defaultFolder);
    return IncludeTrailingPathDelimiter(folder.empty() ? defaultFolder : folder);
}

}  // namespace

void TConfigManager::LoadSettings() {
    TRegistry reg;
    const AnsiString base = BaseFolder();

    reg.OpenKey(kProductKey + "Dirs", true);
    Config.Dirs.Download = ReadFolder(reg, "Download", base + "Download");
    Config.Dirs.iPod = ReadFolder(reg, "iPod", base + "iPod");
    Config.Dirs.Pc = ReadFolder(reg, "Pc", base + "PC");
    Config.Dirs.Psp = ReadFolder(reg, "Psp", base + "PSP");
    Config.Dirs.Music = ReadFolder(reg, "Music", base + "Music");
    Config.Dirs.Wii = ReadFolder(reg, "Wii", base + "Wii");

    reg.OpenKey(kProductKey + "AudioEncode", true);
    Config.AudioEncode.AlwaysEncode = ReadRegistryBool(reg, "AlwaysEncode", false);
    Config.AudioEncode.Mp3Bitrate = ReadRegistryString(reg, "Mp3Bitrate", "192k");
    Config.AudioEncode.Mp3SamplingRate = ReadRegistryString(reg, "Mp3SamplingRate", "44100");

    reg.OpenKey(kProductKey + "Download", true);
    Config.Download.AutoStartTask = ReadRegistryBool(reg, "AutoStartTask", true);
    Config.Download.RemoveFlv = ReadRegistryBool(reg, "RemoveFlv", false);

    reg.OpenKey(kProductKey + "Play", true);
    Config.Play.Player = ReadRegistryString(reg, "Player", "");

    // The accounts key is only looked at: a store without accounts keeps the map as it is.
    if (reg.OpenKeyReadOnly(kAccountsKey)) {
        for (const AnsiString& name : reg.GetKeyNames()) {
            reg.OpenKey(kAccountsKey + "\\" + name, true);
            TAppConfig::TAccount& account = Config.Accounts[name];
            account.UserName = DecryptPassword(ReadRegistryString(reg, "UserName", ""));
            account.Password = DecryptPassword(ReadRegistryString(reg, "Password", ""));
            account.AutoLogin = ReadRegistryBool(reg, "AutoLogin", false);
        }
    }

    reg.OpenKey(kProductKey + "Youtube", true);
    Config.Youtube.DownloadHQMovie = ReadRegistryBool(reg, "DownloadHQMovie", true);

    reg.OpenKey(kProductKey + "LiveRecording", true);
    Config.LiveRecording.AlwaysUseThisOption = ReadRegistryBool(reg, "AlwaysUseThisOption", false);
    Config.LiveRecording.RetireMinutes = ReadRegistryInteger(reg, "RetireMinutes", 0);
    Config.LiveRecording.RetryIntervalMinutes = ReadRegistryInteger(reg, "RetryIntervalMinutes", 0);

    reg.OpenKey(kProductKey + "LiveRecordingReservation", true);
    Config.LiveRecordingReservation.RetireMinutes = ReadRegistryInteger(reg, "RetireMinutes", 0);
    Config.LiveRecordingReservation.RetryIntervalMinutes = ReadRegistryInteger(reg, "RetryIntervalMinutes", 0);
    Config.LiveRecordingReservation.FormatName =
        platform::UpToFirstNul(ReadRegistryString(reg, "FormatName", "ダウンロードのみ"));
}

void TConfigManager::SaveSettings() {
    TRegistry reg;
    // All values in one replacement of the store: a crash leaves the old settings or the new.
    reg.BeginUpdate();

    reg.OpenKey(kProductKey + "Dirs", true);
    WriteRegistryString(reg, "Download", Config.Dirs.Download);
    WriteRegistryString(reg, "iPod", Config.Dirs.iPod);
    WriteRegistryString(reg, "Pc", Config.Dirs.Pc);
    WriteRegistryString(reg, "Psp", Config.Dirs.Psp);
    WriteRegistryString(reg, "Music", Config.Dirs.Music);
    WriteRegistryString(reg, "Wii", Config.Dirs.Wii);

    reg.OpenKey(kProductKey + "AudioEncode", true);
    WriteRegistryBool(reg, "AlwaysEncode", Config.AudioEncode.AlwaysEncode);
    WriteRegistryString(reg, "Mp3Bitrate", Config.AudioEncode.Mp3Bitrate);
    WriteRegistryString(reg, "Mp3SamplingRate", Config.AudioEncode.Mp3SamplingRate);

    reg.OpenKey(kProductKey + "Download", true);
    WriteRegistryBool(reg, "AutoStartTask", Config.Download.AutoStartTask);
    WriteRegistryBool(reg, "RemoveFlv", Config.Download.RemoveFlv);

    reg.OpenKey(kProductKey + "Play", true);
    WriteRegistryString(reg, "Player", Config.Play.Player);

    for (const auto& [name, account] : Config.Accounts) {
        reg.OpenKey(kAccountsKey + "\\" + name, true);
        WriteRegistryString(reg, "UserName", EncryptPassword(account.UserName));
        WriteRegistryString(reg, "Password", EncryptPassword(account.Password));
        WriteRegistryBool(reg, "AutoLogin", account.AutoLogin);
    }

    reg.OpenKey(kProductKey + "Youtube", true);
    WriteRegistryBool(reg, "DownloadHQMovie", Config.Youtube.DownloadHQMovie);

    reg.OpenKey(kProductKey + "LiveRecording", true);
    WriteRegistryBool(reg, "AlwaysUseThisOption", Config.LiveRecording.AlwaysUseThisOption);
    WriteRegistryInteger(reg, "RetireMinutes", Config.LiveRecording.RetireMinutes);
    WriteRegistryInteger(reg, "RetryIntervalMinutes", Config.LiveRecording.RetryIntervalMinutes);

    reg.OpenKey(kProductKey + "LiveRecordingReservation", true);
    WriteRegistryInteger(reg, "RetireMinutes", Config.LiveRecordingReservation.RetireMinutes);
    WriteRegistryInteger(reg, "RetryIntervalMinutes", Config.LiveRecordingReservation.RetryIntervalMinutes);
    WriteRegistryString(reg, "FormatName", AnsiString(Config.LiveRecordingReservation.FormatName));
    reg.CommitUpdate();
}

bool TConfigManager::GetAccount(const AnsiString& accountKey, AnsiString& userName, AnsiString& password) {
    const auto found = Config.Accounts.find(accountKey);
    if (found == Config.Accounts.end()) return false;
    const TAppConfig::TAccount stored = found->second;
    if (stored.UserName == userName || stored.Password == password) return false;
    userName = stored.UserName;
    password = stored.Password;
    return true;
}

int TConfigManager::ReadInteger(const AnsiString& subkey, const AnsiString& name, int defaultValue) {
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(kProductKey + subkey)) return defaultValue;
    return ReadRegistryInteger(reg, name, defaultValue);
}

void TConfigManager::WriteInteger(const AnsiString& subkey, const AnsiString& name, int value) {
    TRegistry reg;
    reg.OpenKey(kProductKey + subkey, true);
    WriteRegistryInteger(reg, name, value);
}

AnsiString TConfigManager::ReadString(const AnsiString& subkey, const AnsiString& name, const AnsiString& defaultValue) {
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(kProductKey + subkey)) return defaultValue;
    return ReadRegistryString(reg, name, defaultValue);
}

void TConfigManager::WriteString(const AnsiString& subkey, const AnsiString& name, const AnsiString& value) {
    TRegistry reg;
    reg.OpenKey(kProductKey + subkey, true);
    WriteRegistryString(reg, name, value);
}

TConfigManager* GetConfigManager() {
    static TConfigManager manager;
    return &manager;
}
