/*
 * Moves the program's settings between Config in memory and the registry store. One table gives
 * each setting its group, name, kind and default; loading and saving walk it through the same
 * loop, so both use the same keys in the same order, and a callback handles the accounts at a
 * fixed point of that walk. The integer and string calls work on the store directly and leave
 * Config as it is. Changes to Config reach the store only through SaveSettings.
 */
#include "app/foundation/ConfigManager.h"

#include <string_view>
#include <variant>

#include "app/foundation/PasswordProtection.h"
#include "app/foundation/RegistryValues.h"
#include "platform/fs/KnownFolders.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryBatch.h"
#include "platform/text/NulTerminated.h"
#include "platform/vcl/PathUtils.h"

namespace {

const AnsiString kAccountsKey = kProductKey + "Accounts";

// The folder the output folders default to: "orbitClip3/" in the user's documents.
AnsiString BaseFolder() {
    return IncludeTrailingPathDelimiter(AnsiString(platform::DocumentsFolder())) + "orbitClip3/";
}

// An empty stored folder would stand for the root of the file system: it takes the default.
AnsiString ReadFolder(const TRegistry& reg, const AnsiString& name, const AnsiString& defaultFolder) {
    // A missing value gets the default from the read itself, an empty one from the check below.
    // Both come out with a trailing delimiter: a stored "/a/b" becomes "/a/b/".
    const AnsiString folder = ReadRegistryString(reg, name, defaultFolder);
    return IncludeTrailingPathDelimiter(folder.empty() ? defaultFolder : folder);
}

// The kinds of value a setting holds, each with its member and its load default.
struct Folder {  // the default is a folder below BaseFolder()
    // A function rather than an address, so that the constant table can name a member of whichever
    // TAppConfig is passed in later.
    AnsiString& (*member)(TAppConfig&);
    const char* defaultName;
};
struct Text {
    AnsiString& (*member)(TAppConfig&);
    const char* defaultValue;
};
struct CutText {  // read up to its first NUL
    std::string& (*member)(TAppConfig&);
    const char* defaultValue;
};
struct Flag {
    bool& (*member)(TAppConfig&);
    bool defaultValue;
};
struct Number {
    int& (*member)(TAppConfig&);
    int defaultValue;
};

// The alternative held in value selects both the way the setting is stored and the type of its
// member, so the kind is stated once for load and save.
struct Setting {
    const char* group;  // the key below the product key
    const char* name;
    std::variant<Folder, Text, CutText, Flag, Number> value;
};

// Every setting but the accounts, in the order the store is read and written; the accounts come
// after "Play".
#define MEMBER(path) \
    [](TAppConfig & c) -> auto& { return c.path; }
// Settings of one group have to stand together, because a key is opened when the group changes
// from one row to the next. Some group also has to follow "Play": the accounts are handled on
// leaving it, and if it were last they would be neither loaded nor saved. A name may recur in
// another group, as RetireMinutes does, since each group is its own key.
const Setting kSettings[] = {
    {"Dirs", "Download", Folder{MEMBER(Dirs.Download), "Download"}},
    {"Dirs", "iPod", Folder{MEMBER(Dirs.iPod), "iPod"}},
    {"Dirs", "Pc", Folder{MEMBER(Dirs.Pc), "PC"}},
    {"Dirs", "Psp", Folder{MEMBER(Dirs.Psp), "PSP"}},
    {"Dirs", "Music", Folder{MEMBER(Dirs.Music), "Music"}},
    {"Dirs", "Wii", Folder{MEMBER(Dirs.Wii), "Wii"}},
    {"AudioEncode", "AlwaysEncode", Flag{MEMBER(AudioEncode.AlwaysEncode), false}},
    {"AudioEncode", "Mp3Bitrate", Text{MEMBER(AudioEncode.Mp3Bitrate), "192k"}},
    {"AudioEncode", "Mp3SamplingRate", Text{MEMBER(AudioEncode.Mp3SamplingRate), "44100"}},
    {"Download", "AutoStartTask", Flag{MEMBER(Download.AutoStartTask), true}},
    {"Download", "RemoveFlv", Flag{MEMBER(Download.RemoveFlv), false}},
    {"Play", "Player", Text{MEMBER(Play.Player), ""}},
    {"Youtube", "DownloadHQMovie", Flag{MEMBER(Youtube.DownloadHQMovie), true}},
    {"LiveRecording", "AlwaysUseThisOption", Flag{MEMBER(LiveRecording.AlwaysUseThisOption), false}},
    {"LiveRecording", "RetireMinutes", Number{MEMBER(LiveRecording.RetireMinutes), 0}},
    {"LiveRecording", "RetryIntervalMinutes", Number{MEMBER(LiveRecording.RetryIntervalMinutes), 0}},
    {"LiveRecordingReservation", "RetireMinutes", Number{MEMBER(LiveRecordingReservation.RetireMinutes), 0}},
    {"LiveRecordingReservation", "RetryIntervalMinutes",
     Number{MEMBER(LiveRecordingReservation.RetryIntervalMinutes), 0}},
    {"LiveRecordingReservation", "FormatName",
     CutText{MEMBER(LiveRecordingReservation.FormatName), "ダウンロードのみ"}},
};
#undef MEMBER

// Gathers the call operators of several lambdas in one object, so that std::visit picks the lambda
// by the kind held. A kind without a lambda fails to compile instead of being skipped.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Reads from the key open in reg, so the setting's group must be open already. A folder's default
// is joined from base, which ends in "/", and its name: "PC" gives "orbitClip3/PC/" below the
// documents folder.
void LoadSetting(const TRegistry& reg, const Setting& setting, TAppConfig& config, const AnsiString& base) {
    std::visit(Overloaded{
                   [&](const Folder& v) { v.member(config) = ReadFolder(reg, setting.name, base + v.defaultName); },
                   [&](const Text& v) { v.member(config) = ReadRegistryString(reg, setting.name, v.defaultValue); },
                   [&](const CutText& v) {
                       v.member(config) = platform::UpToFirstNul(ReadRegistryString(reg, setting.name, v.defaultValue));
                   },
                   [&](const Flag& v) { v.member(config) = ReadRegistryBool(reg, setting.name, v.defaultValue); },
                   [&](const Number& v) { v.member(config) = ReadRegistryInteger(reg, setting.name, v.defaultValue); },
               },
               setting.value);
}

// Leaves config unchanged; it is not const because the table's member functions, shared with
// loading, take and answer mutable references.
void SaveSetting(TRegistry& reg, const Setting& setting, TAppConfig& config) {
    std::visit(Overloaded{
                   [&](const Folder& v) { WriteRegistryString(reg, setting.name, v.member(config)); },
                   [&](const Text& v) { WriteRegistryString(reg, setting.name, v.member(config)); },
                   [&](const CutText& v) { WriteRegistryString(reg, setting.name, AnsiString(v.member(config))); },
                   [&](const Flag& v) { WriteRegistryBool(reg, setting.name, v.member(config)); },
                   [&](const Number& v) { WriteRegistryInteger(reg, setting.name, v.member(config)); },
               },
               setting.value);
}

// Runs `each` over the settings in store order, opening (and so creating) each group's key once,
// and `accounts` where the accounts belong.
template <class Each, class Accounts>
void ForEachSetting(TRegistry& reg, Each each, Accounts accounts) {
    const char* group = nullptr;
    for (const Setting& setting : kSettings) {
        // Compares the text, since equal literals need not share an address.
        if (!group || std::string_view(group) != setting.group) {
            // Comes before the next OpenKey because accounts moves the same reg to other keys;
            // opening the group afterwards puts it where each expects it.
            if (group && std::string_view(group) == "Play") accounts();
            group = setting.group;
            reg.OpenKey(kProductKey + group, true);
        }
        each(setting);
    }
}

}  // namespace

void TConfigManager::LoadSettings() {
    // The keys a first start creates are stored in one write.
    const platform::registry::RegistryBatch together;
    TRegistry reg;
    const AnsiString base = BaseFolder();
    ForEachSetting(
        reg, [&](const Setting& setting) { LoadSetting(reg, setting, Config, base); },
        [&] {
            // The accounts key is only looked at: a store without accounts keeps the map as it is.
            if (!reg.OpenKeyReadOnly(kAccountsKey)) return;
            for (const AnsiString& name : reg.GetKeyNames()) {
                reg.OpenKey(kAccountsKey + "\\" + name, true);
                // Adds an entry for a new name and reuses that of a known one; map entries without
                // a key in the store stay.
                TAppConfig::TAccount& account = Config.Accounts[name];
                // The user name is stored encrypted like the password, so both go through
                // DecryptPassword, a missing value as an empty text.
                account.UserName = DecryptPassword(ReadRegistryString(reg, "UserName", ""));
                account.Password = DecryptPassword(ReadRegistryString(reg, "Password", ""));
                account.AutoLogin = ReadRegistryBool(reg, "AutoLogin", false);
            }
        });
}

void TConfigManager::SaveSettings() {
    TRegistry reg;
    // All values in one replacement of the store: a crash leaves the old settings or the new.
    reg.BeginUpdate();
    ForEachSetting(
        reg, [&](const Setting& setting) { SaveSetting(reg, setting, Config); },
        [&] {
            for (const auto& [name, account] : Config.Accounts) {
                reg.OpenKey(kAccountsKey + "\\" + name, true);
                WriteRegistryString(reg, "UserName", EncryptPassword(account.UserName));
                WriteRegistryString(reg, "Password", EncryptPassword(account.Password));
                WriteRegistryBool(reg, "AutoLogin", account.AutoLogin);
            }
        });
    // Has to follow the whole walk, since the accounts are written within it too.
    reg.CommitUpdate();
}

// Writes both outputs or neither. They also serve as input: an unknown key gives false, and so
// does a stored user name or password equal to the one passed in.
bool TConfigManager::GetAccount(const AnsiString& accountKey, AnsiString& userName, AnsiString& password) {
    const auto found = Config.Accounts.find(accountKey);
    if (found == Config.Accounts.end()) return false;
    const TAppConfig::TAccount stored = found->second;
    if (stored.UserName == userName || stored.Password == password) return false;
    userName = stored.UserName;
    password = stored.Password;
    return true;
}

// Opens the key for reading only, so that a query creates nothing; a missing key and a missing
// value both give the default.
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

AnsiString TConfigManager::ReadString(const AnsiString& subkey, const AnsiString& name,
                                      const AnsiString& defaultValue) {
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(kProductKey + subkey)) return defaultValue;
    return ReadRegistryString(reg, name, defaultValue);
}

void TConfigManager::WriteString(const AnsiString& subkey, const AnsiString& name, const AnsiString& value) {
    TRegistry reg;
    reg.OpenKey(kProductKey + subkey, true);
    WriteRegistryString(reg, name, value);
}

// The manager is built on the first call, once even when several threads arrive together, and is
// shared by all callers, who must not delete it.
TConfigManager* GetConfigManager() {
    static TConfigManager manager;
    return &manager;
}
