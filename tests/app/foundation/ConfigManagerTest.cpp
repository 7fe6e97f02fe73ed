/*
 * Tests how TConfigManager moves settings between its Config structure and the registry store.
 * LoadSettings fills Config from the keys below the product key, with a default where a value is
 * missing or has the wrong type, and SaveSettings writes Config back. Tests reach the store
 * through the manager or directly through Key, so what one side writes can be checked from the
 * other. Loaded reads with a second manager, which proves that a value went through the store.
 * Some tests also make the store fail, to see that the error is raised and the old settings
 * survive.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/foundation/ConfigManager.h"
#include "app/foundation/PasswordProtection.h"
#include "platform/fs/KnownFolders.h"
#include "platform/registry/Registry.h"
#include "platform/vcl/Exception.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FolderEvents.h"
#include "tests/support/FreshRegistry.h"

namespace {

const AnsiString kProductKey = "\\Software\\HERON Devices\\orbitClip3\\";

class ConfigManagerTest : public ::testing::Test {
protected:
    // An open key of the store below the product key, created when missing.
    static TRegistry Key(const AnsiString& subkey) {
        TRegistry reg;
        EXPECT_TRUE(reg.OpenKey(kProductKey + subkey, true));
        return reg;
    }

    // Opening read-only creates nothing, so asking leaves the store as it was. Key would create
    // the very key being looked for.
    static bool KeyExists(const AnsiString& subkey) { return TRegistry().OpenKeyReadOnly(kProductKey + subkey); }

    static TAppConfig Loaded() {
        // A new manager knows nothing of the fixture's one, so what it returns comes from the
        // store or from the defaults.
        TConfigManager manager;
        manager.LoadSettings();
        return manager.Config;
    }

    // Declared before the manager, so it is set up first and torn down last.
    FreshRegistry fresh;
    TConfigManager manager;
};

TEST_F(ConfigManagerTest, LoadingAnEmptyStoreCreatesTheGroupsWithEveryDefault) {
    manager.LoadSettings();

    TRegistry product;
    ASSERT_TRUE(product.OpenKeyReadOnly(kProductKey));
    EXPECT_EQ(product.GetKeyNames(), (std::vector<AnsiString>{"AudioEncode", "Dirs", "Download", "LiveRecording",
                                                              "LiveRecordingReservation", "Play", "Youtube"}))
        << "every group but the accounts";
    TRegistry dirs;
    ASSERT_TRUE(dirs.OpenKeyReadOnly(kProductKey + "Dirs"));
    EXPECT_FALSE(dirs.ValueExists("Download")) << "loading writes no value";

    // The default folders share one base below the documents folder and already end in the
    // separator that loading adds to stored folders.
    const AnsiString base = AnsiString(platform::DocumentsFolder()) + "/orbitClip3/";
    const TAppConfig& c = manager.Config;
    EXPECT_EQ(c.Dirs.Download, base + "Download/");
    EXPECT_EQ(c.Dirs.iPod, base + "iPod/");
    EXPECT_EQ(c.Dirs.Pc, base + "PC/");
    EXPECT_EQ(c.Dirs.Psp, base + "PSP/");
    EXPECT_EQ(c.Dirs.Music, base + "Music/");
    EXPECT_EQ(c.Dirs.Wii, base + "Wii/");
    EXPECT_FALSE(c.AudioEncode.AlwaysEncode);
    EXPECT_EQ(c.AudioEncode.Mp3Bitrate, "192k");
    EXPECT_EQ(c.AudioEncode.Mp3SamplingRate, "44100");
    EXPECT_TRUE(c.Download.AutoStartTask);
    EXPECT_FALSE(c.Download.RemoveFlv);
    EXPECT_EQ(c.Play.Player, "");
    EXPECT_TRUE(c.Youtube.DownloadHQMovie);
    EXPECT_FALSE(c.LiveRecording.AlwaysUseThisOption);
    EXPECT_EQ(c.LiveRecording.RetireMinutes, 0);
    EXPECT_EQ(c.LiveRecording.RetryIntervalMinutes, 0);
    EXPECT_EQ(c.LiveRecordingReservation.RetireMinutes, 0);
    EXPECT_EQ(c.LiveRecordingReservation.RetryIntervalMinutes, 0);
    EXPECT_EQ(c.LiveRecordingReservation.FormatName, "ダウンロードのみ");
    EXPECT_TRUE(c.Accounts.empty());
}

TEST_F(ConfigManagerTest, AValueOfAnotherTypeReadsAsItsDefault) {
    // Each value stored here has another type than its setting expects: text for a flag or a
    // number, a number or binary data for a text. Nothing is converted, so the text "0" does not
    // turn AutoStartTask off and "30" does not become 30 minutes.
    Key("Download").WriteString("AutoStartTask", "0");
    Key("AudioEncode").WriteInteger("Mp3Bitrate", 128);
    const std::uint8_t bytes[] = {1, 2};
    Key("Dirs").WriteBinaryData("Download", bytes, sizeof bytes);
    Key("LiveRecording").WriteString("RetireMinutes", "30");

    const TAppConfig c = Loaded();
    EXPECT_TRUE(c.Download.AutoStartTask);
    EXPECT_EQ(c.AudioEncode.Mp3Bitrate, "192k");
    EXPECT_EQ(c.Dirs.Download, AnsiString(platform::DocumentsFolder()) + "/orbitClip3/Download/");
    EXPECT_EQ(c.LiveRecording.RetireMinutes, 0);
}

TEST_F(ConfigManagerTest, AnyNonZeroNumberIsTrue) {
    // RemoveFlv defaults to false and AutoStartTask to true, so these two results cannot come from
    // the defaults.
    Key("Download").WriteInteger("RemoveFlv", 7);
    Key("Download").WriteInteger("AutoStartTask", 0);
    Key("Youtube").WriteInteger("DownloadHQMovie", -1);
    const TAppConfig c = Loaded();
    EXPECT_TRUE(c.Download.RemoveFlv);
    EXPECT_FALSE(c.Download.AutoStartTask);
    EXPECT_TRUE(c.Youtube.DownloadHQMovie);
}

TEST_F(ConfigManagerTest, SavedSettingsLoadBackWithTheirTypes) {
    manager.LoadSettings();
    TAppConfig& c = manager.Config;
    // Each value set here differs from its default, so one that saving skipped would come back as
    // the default.
    c.Dirs.Pc = "/data/動画/";
    c.AudioEncode.AlwaysEncode = true;
    c.AudioEncode.Mp3Bitrate = "128k";
    c.Download.AutoStartTask = false;
    c.Play.Player = "/usr/bin/mpv --fs";
    c.Youtube.DownloadHQMovie = false;
    // The braces fill AlwaysUseThisOption, RetireMinutes and RetryIntervalMinutes in that order.
    // The reservation group below has no flag and ends with FormatName instead. Negative minutes
    // are kept as they are, not raised to zero.
    c.LiveRecording = {true, -3, 5};
    c.LiveRecordingReservation = {-60, 10, "PSP 480x272"};
    manager.SaveSettings();

    const TAppConfig loaded = Loaded();
    EXPECT_EQ(loaded.Dirs.Pc, "/data/動画/");
    EXPECT_TRUE(loaded.AudioEncode.AlwaysEncode);
    EXPECT_EQ(loaded.AudioEncode.Mp3Bitrate, "128k");
    EXPECT_FALSE(loaded.Download.AutoStartTask);
    EXPECT_EQ(loaded.Play.Player, "/usr/bin/mpv --fs");
    EXPECT_FALSE(loaded.Youtube.DownloadHQMovie);
    EXPECT_TRUE(loaded.LiveRecording.AlwaysUseThisOption);
    EXPECT_EQ(loaded.LiveRecording.RetireMinutes, -3);
    EXPECT_EQ(loaded.LiveRecording.RetryIntervalMinutes, 5);
    EXPECT_EQ(loaded.LiveRecordingReservation.RetireMinutes, -60);
    EXPECT_EQ(loaded.LiveRecordingReservation.FormatName, "PSP 480x272");

    // Reads the store itself, because a round trip cannot show the stored type: saving and loading
    // would agree with each other even if both used text.
    const TRegistry audio = Key("AudioEncode");
    EXPECT_EQ(audio.ReadInteger("AlwaysEncode"), 1) << "a bool is stored as the number 1";
    EXPECT_EQ(Key("LiveRecordingReservation").ReadString("FormatName"), "PSP 480x272");
}

TEST_F(ConfigManagerTest, FoldersGetTheirTrailingSeparator) {
    TRegistry dirs = Key("Dirs");
    // Covers three cases: a missing separator is added, an empty folder falls back to the default,
    // and a folder that already ends in a separator gets no second one.
    dirs.WriteString("Download", "/data/videos");
    dirs.WriteString("Music", "");
    dirs.WriteString("Wii", "/media/sd/");

    manager.LoadSettings();
    EXPECT_EQ(manager.Config.Dirs.Download, "/data/videos/");
    EXPECT_EQ(manager.Config.Dirs.Music, AnsiString(platform::DocumentsFolder()) + "/orbitClip3/Music/")
        << "an empty folder is no folder: the default applies";
    EXPECT_EQ(manager.Config.Dirs.Wii, "/media/sd/");

    // Saving writes the folders as Config holds them, so the stored text gains the separator as
    // well. The key opened before the save sees the new value.
    manager.SaveSettings();
    EXPECT_EQ(dirs.ReadString("Download"), "/data/videos/");
}

TEST_F(ConfigManagerTest, FormatNameEndsAtItsFirstNul) {
    // The length has to be given, since a plain character pointer would end at the NUL: four bytes
    // for "iPod", one for the NUL and four for "rest" make 9.
    Key("LiveRecordingReservation").WriteString("FormatName", AnsiString(std::string("iPod\0rest", 9)));
    EXPECT_EQ(Loaded().LiveRecordingReservation.FormatName, "iPod");
}

TEST_F(ConfigManagerTest, AccountsAreStoredProtectedAndReadBack) {
    manager.LoadSettings();
    // The braces fill AutoLogin, UserName and Password in that order.
    manager.Config.Accounts["Nicovideo"] = {true, "user@example.com", "パスワード"};
    manager.Config.Accounts["Mixi"] = {false, "someone", ""};
    manager.SaveSettings();

    const TRegistry nico = Key("Accounts\\Nicovideo");
    // This comparison needs EncryptPassword to give the same result for the same text every time;
    // a random part in its output would break it.
    EXPECT_EQ(nico.ReadString("UserName"), EncryptPassword(AnsiString("user@example.com")));
    EXPECT_NE(nico.ReadString("Password"), "パスワード");
    EXPECT_EQ(Key("Accounts\\Mixi").ReadString("Password"), "") << "an empty text is stored empty";

    const TAppConfig loaded = Loaded();
    ASSERT_EQ(loaded.Accounts.size(), 2u);
    EXPECT_TRUE(loaded.Accounts.at("Nicovideo").AutoLogin);
    EXPECT_EQ(loaded.Accounts.at("Nicovideo").UserName, "user@example.com");
    EXPECT_EQ(loaded.Accounts.at("Nicovideo").Password, "パスワード");
    EXPECT_EQ(loaded.Accounts.at("Mixi").UserName, "someone");
}

TEST_F(ConfigManagerTest, AnAccountWithOnlyAutoLoginHasEmptyTexts) {
    Key("Accounts\\Nicovideo").WriteInteger("AutoLogin", 1);
    // A single stored value is enough for an account to appear, whichever it is. A password that
    // is not in the protected form reads as empty; it is neither handed out as it stands nor
    // reported by an exception.
    Key("Accounts\\Mixi").WriteString("Password", "not a protected text");

    const TAppConfig c = Loaded();
    ASSERT_EQ(c.Accounts.count("Nicovideo"), 1u);
    EXPECT_TRUE(c.Accounts.at("Nicovideo").AutoLogin);
    EXPECT_EQ(c.Accounts.at("Nicovideo").UserName, "");
    EXPECT_EQ(c.Accounts.at("Nicovideo").Password, "");
    EXPECT_EQ(c.Accounts.at("Mixi").Password, "");
}

TEST_F(ConfigManagerTest, LoadingNeverRemovesAccounts) {
    // This account exists only in Config; the store holds no accounts at all.
    manager.Config.Accounts["Mixi"] = {true, "kept", "kept"};
    manager.LoadSettings();
    EXPECT_FALSE(KeyExists("Accounts")) << "no accounts key is created";
    EXPECT_EQ(manager.Config.Accounts.at("Mixi").UserName, "kept");

    // Loading merges: the stored Nicovideo joins the Mixi that is only in memory, which makes two.
    // Whoever wants just the stored accounts has to start with a new manager or clear the map
    // first.
    Key("Accounts\\Nicovideo").WriteInteger("AutoLogin", 0);
    manager.LoadSettings();
    EXPECT_EQ(manager.Config.Accounts.size(), 2u);
    EXPECT_EQ(manager.Config.Accounts.at("Mixi").UserName, "kept");
}

TEST_F(ConfigManagerTest, SavingDeletesNothing) {
    Key("Accounts\\Old").WriteInteger("AutoLogin", 1);
    Key("Dirs").WriteString("Unknown", "from a later version");
    manager.LoadSettings();
    // Erasing an account from Config takes it out of memory only; its key stays in the store after
    // the save.
    manager.Config.Accounts.erase("Old");
    manager.SaveSettings();

    EXPECT_TRUE(KeyExists("Accounts\\Old"));
    EXPECT_EQ(Key("Dirs").ReadString("Unknown"), "from a later version");
}

TEST_F(ConfigManagerTest, GetAccountHandsOutOnlyAnotherAccount) {
    // GetAccount offers the stored pair as something else to try. It refuses when the given name
    // or the given password equals the stored one, so "user" with "tried" gets nothing although
    // the password differs. It also refuses for an unknown key or an account without a password,
    // and a refusal leaves both arguments unchanged.
    manager.Config.Accounts["Nicovideo"] = {false, "user", "pass"};
    manager.Config.Accounts["Mixi"] = {false, "someone", ""};
    struct Case {
        const char* key;
        const char* userName;
        const char* password;
        bool handedOut;
    };
    for (const Case& c : {
             Case{"Nicovideo", "", "", true}, Case{"Nicovideo", "other", "tried", true},
             Case{"Nicovideo", "user", "tried", false},                    // the stored name was just tried
             Case{"Nicovideo", "other", "pass", false},                    // the stored password was just tried
             Case{"nicovideo", "", "", false},                             // keys are case-sensitive
             Case{"Youtube", "", "", false}, Case{"Mixi", "", "", false},  // no password stored
         }) {
        // GetAccount writes its answer into these two arguments, so they are copies and the case
        // keeps the texts to compare with.
        AnsiString userName = c.userName;
        AnsiString password = c.password;
        EXPECT_EQ(manager.GetAccount(c.key, userName, password), c.handedOut) << c.key << " " << c.userName;
        if (c.handedOut) {
            EXPECT_EQ(userName, "user");
            EXPECT_EQ(password, "pass");
        } else {
            EXPECT_EQ(userName, c.userName);
            EXPECT_EQ(password, c.password);
        }
    }
}

TEST_F(ConfigManagerTest, GenericValuesCreateKeysOnlyWhenWritten) {
    // Reading a missing value returns the given default and must not create its key. The backslash
    // leads to a nested key, so Main is checked below: creating Main\Window would have created it
    // too.
    EXPECT_EQ(manager.ReadString("MovieCollector", "VideoFormat", "none"), "none");
    EXPECT_EQ(manager.ReadInteger("Main\\Window", "Left", 42), 42);
    EXPECT_FALSE(KeyExists("MovieCollector"));
    EXPECT_FALSE(KeyExists("Main"));

    manager.WriteString("MovieCollector", "VideoFormat", "iPod");
    manager.WriteInteger("Main\\Window", "Left", -120);
    EXPECT_EQ(manager.ReadString("MovieCollector", "VideoFormat", "none"), "iPod");
    EXPECT_EQ(manager.ReadInteger("Main\\Window", "Left", 42), -120);
    EXPECT_EQ(manager.ReadInteger("MovieCollector", "VideoFormat", 20), 20) << "a text is no integer";
}

TEST_F(ConfigManagerTest, AWriteThatCannotBeStoredIsReported) {
    manager.WriteString("TaskView", "VideoFormat", "kept");
    // Moves the store's folder aside and puts a plain file in its place, so nothing can be stored
    // below that path. The braces around the file stream close the file at once.
    const std::string aside = FreshRegistry::Folder() + ".aside";
    std::filesystem::rename(FreshRegistry::Folder(), aside);
    std::filesystem::create_directories(std::filesystem::path(aside).parent_path());
    { std::ofstream blocker(FreshRegistry::Folder()); }

    EXPECT_THROW(manager.WriteString("TaskView", "VideoFormat", "lost"), ERegistryException);
    EXPECT_THROW(manager.WriteInteger("TaskView", "AutoCopyPsp", 1), ERegistryException);
    // Loading from the blocked store must not raise, since an exception here would end the test;
    // only the save that follows has to report the failure.
    manager.LoadSettings();
    EXPECT_THROW(manager.SaveSettings(), ERegistryException);

    // The blocking file has to go first, because a folder cannot be renamed onto a plain file.
    // Reading the old value afterwards shows that the failed writes did not reach it.
    std::filesystem::remove(FreshRegistry::Folder());
    std::filesystem::rename(aside, FreshRegistry::Folder());
    EXPECT_EQ(manager.ReadString("TaskView", "VideoFormat", ""), "kept");
}

// A save that the disk cuts short (it fills up) reports it and stores none of its values: the
// store keeps the settings it held, whole.
TEST_F(ConfigManagerTest, ASaveCutShortStoresNoneOfItsValues) {
    // Loading creates the group keys. Doing it before the text is taken means that a later
    // difference can only come from the save.
    manager.LoadSettings();
    const std::string before = FreshRegistry::FileText();
    manager.Config.Dirs = {"/d/", "/i/", "/c/", "/p/", "/m/", "/w/"};

    // The limit lies 100 bytes above the present size of the store, so writing can begin but runs
    // out of room before all the settings are in.
    EXPECT_TRUE(ThrowsUnderFileSizeLimit(before.size() + 100, [this] { manager.SaveSettings(); }))
        << "the failed save raises";

    EXPECT_EQ(FreshRegistry::FileText(), before);
    EXPECT_FALSE(Key("Dirs").ValueExists("Download")) << "not even the first value";
}

TEST_F(ConfigManagerTest, ASaveReplacesTheStoreOnceWithAllItsValues) {
    manager.LoadSettings();
    manager.Config.Accounts["Nicovideo"] = {true, "user@example.test", "secret"};
    manager.Config.Dirs.Download = "/downloads/";
    // Starts watching after the load, so that only the save's own renames are counted.
    FolderEvents events(FreshRegistry::Folder());
    manager.SaveSettings();
    // The save stores an account, the folders and all other groups, yet one rename is seen. The
    // values are gathered and written together; writing them one by one would rename once for
    // each.
    EXPECT_EQ(events.RenamesOnto("registry.txt.pending"), 1);
    const TAppConfig loaded = Loaded();
    EXPECT_EQ(loaded.Accounts.at("Nicovideo").Password, "secret");
    EXPECT_EQ(loaded.Dirs.Download, "/downloads/");
}

TEST(GetConfigManagerTest, ThereIsOneSettingsObject) {
    EXPECT_NE(GetConfigManager(), nullptr);
    // Both calls return the same pointer, so all callers share one Config, and a change made
    // through one is seen by the others.
    EXPECT_EQ(GetConfigManager(), GetConfigManager());
}

}  // namespace
