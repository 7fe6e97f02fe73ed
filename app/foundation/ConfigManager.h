#pragma once

#include <map>
#include <string>

#include "platform/text/AnsiString.h"

// "\Software\HERON Devices\orbitClip3\": every value of the program lies below this key.
inline const AnsiString kProductKey = "\\Software\\HERON Devices\\orbitClip3\\";

// The user's settings, one group per key below "\Software\HERON Devices\orbitClip3\". Texts are
// empty until loaded; bools and numbers start with their load defaults.
struct TAppConfig {
    struct TDirs {
        // Each ends with "/" once loaded.
        AnsiString Download;
        AnsiString iPod;
        AnsiString Pc;
        AnsiString Psp;
        AnsiString Music;
        AnsiString Wii;
    };
    struct TAudioEncode {
        // Re-encode the audio of an audio download even when it already is MP3.
        bool AlwaysEncode = false;
        AnsiString Mp3Bitrate;
        AnsiString Mp3SamplingRate;
    };
    struct TDownload {
        bool AutoStartTask = true;
        // Remove the downloaded source once it is converted.
        bool RemoveFlv = false;
    };
    struct TYoutube {
        bool DownloadHQMovie = true;
    };
    struct TPlay {
        // The external player; empty for none.
        AnsiString Player;
    };
    struct TLiveRecording {
        bool AlwaysUseThisOption = false;
        int RetireMinutes = 0;
        int RetryIntervalMinutes = 0;
    };
    struct TLiveRecordingReservation {
        int RetireMinutes = 0;
        int RetryIntervalMinutes = 0;
        // The title of the conversion format preselected for a reservation.
        std::string FormatName;
    };
    struct TAccount {
        bool AutoLogin = false;
        // Plain text in memory; stored only protected.
        AnsiString UserName;
        AnsiString Password;
    };

    TDirs Dirs;
    TAudioEncode AudioEncode;
    TDownload Download;
    TYoutube Youtube;
    TPlay Play;
    TLiveRecording LiveRecording;
    TLiveRecordingReservation LiveRecordingReservation;
    // By the site's account key ("Nicovideo", "Mixi"), case-sensitive.
    std::map<AnsiString, TAccount> Accounts;
};

// The settings store of the program. It keeps no registry handle between calls, and no lock: it
// is used on the main thread only.
class TConfigManager {
public:
    // Fills Config from the store, creating the missing group keys. Accounts found are added or
    // overwritten; none is removed.
    void LoadSettings();
    // Writes Config to the store in one replacement of its file, so that the store holds all the
    // new values or none; deletes nothing. Raises ERegistryException when the store cannot be
    // written; it then keeps what it held.
    void SaveSettings();

    // Hands out the stored account of `accountKey` only when its user name differs from
    // `userName` and its password from `password` (callers pass empty texts, or the account
    // they just tried).
    bool GetAccount(const AnsiString& accountKey, AnsiString& userName, AnsiString& password);

    // Values of the caller's own below the product key; `subkey` may hold "\" ("Main\Window").
    // Reading a missing key answers the default and creates nothing.
    int ReadInteger(const AnsiString& subkey, const AnsiString& name, int defaultValue);
    void WriteInteger(const AnsiString& subkey, const AnsiString& name, int value);
    AnsiString ReadString(const AnsiString& subkey, const AnsiString& name, const AnsiString& defaultValue);
    void WriteString(const AnsiString& subkey, const AnsiString& name, const AnsiString& value);

    // The entry that starts the Scheduler at log-in: "orbitClip3 スケジューラー.desktop" in the
    // autostart folder, starting "Scheduler" of the program's folder. Registered means the entry
    // exists and starts that program (compared without regard to case). Create makes the folder
    // and replaces the entry in one step; Remove answers true when no entry is left. Ensure asks
    // the user before it creates the entry and tells when that fails. Main thread only.
    bool IsSchedulerStartupRegistered();
    bool CreateSchedulerStartupShortcut();
    static bool RemoveSchedulerStartupShortcut();
    void EnsureSchedulerStartup();

    TAppConfig Config;
};

// The one settings object of the program.
TConfigManager* GetConfigManager();
