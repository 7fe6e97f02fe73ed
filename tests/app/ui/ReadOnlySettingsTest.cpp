#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/schedule/DownloadHistory.h"
#include "app/schedule/LiveScheduleDB.h"
#include "app/schedule/ScheduleDB.h"
#include "common/SettingsFolder.h"
#include "platform/registry/RegistryStore.h"
#include "platform/text/Encoding.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/RollbackJournal.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SqliteTestConnection.h"

namespace {

using Lines = std::vector<std::string>;

// What the child program told of its boxes, its close and its end (ReadOnlySettingsChild.cpp),
// without what else it printed.
Lines Told(const std::string& output) {
    Lines told;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("box ") || line.starts_with("close ") || line == "gave up" || line == "closed" ||
            line == "ended") {
            told.push_back(line);
        }
    }
    return told;
}

// How many refusals of `writes` the child's program traced in place of a box.
int RefusalsTraced(const std::string& output, const std::string& writes) {
    int traced = 0;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("trace " + writes + " refused again")) ++traced;
    }
    return traced;
}

// A user's folders in /tmp, the user's own, for the program run as that user (offscreen): its
// settings folder lies below XDG_DATA_HOME, its settings store below XDG_CONFIG_HOME.
class UserFolders {
public:
    UserFolders() {
        environment_.push_back(std::make_unique<ScopedEnv>("QT_QPA_PLATFORM", "offscreen"));
        chmod(scratch_.path().c_str(), 0755);
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                     "XDG_RUNTIME_DIR", "TMPDIR"}) {
            const std::string folder = scratch_ / variable;
            std::filesystem::create_directory(folder);
            EXPECT_EQ(chown(folder.c_str(), OrdinaryUserId(), OrdinaryUserId()), 0) << folder;
            chmod(folder.c_str(), 0700);
            environment_.push_back(std::make_unique<ScopedEnv>(variable, folder));
        }
    }

private:
    ScratchFolder scratch_{"/tmp"};
    std::vector<std::unique_ptr<ScopedEnv>> environment_;
};

// The program's three files in the settings folder: `videos` videos queued with a format that
// exists, and `transfers` files marked as failed to transfer, written as this version writes them
// (the log, none beside the file once closed) or as the previous one did (the rollback journal).
void StoreFiles(const std::string& settings, bool log, int transfers, int videos = 1) {
    std::optional<RollbackJournal> journal;
    if (!log) journal.emplace();
    {
        TScheduleDB schedules;
        schedules.Open(platform::Utf8ToWide(settings + "Schedules.db"));
        for (int each = 1; each <= videos; ++each) {
            TDownloadTableRow video;
            video.title = L"動画";
            video.url = "http://www.youtube.com/watch?v=" + std::to_string(each);
            video.format_name = L"ダウンロードのみ";
            schedules.AddDownloadQueue(video);
        }
        TLiveScheduleDB live;
        live.Open(platform::Utf8ToWide(settings + "LiveSchedules.db"));
        TDownloadHistory history;
        history.Open(platform::Utf8ToWide(settings + "Downloads.db"));
        history.CreateTable();
    }
    SqliteCli(settings + "Schedules.db",
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(transfers) +
                  ") INSERT INTO copy_queue (file_name, destination, status, message, path, date) SELECT 'v' || i || "
                  "'.mp4', 'PSP', 1, '転送エラー', '/videos/v' || i || '.mp4', 0 FROM n");
}

// The settings folder with the program's files, the user's to read and write.
std::string SettingsFolderWithFiles(bool log, int transfers, int videos = 1) {
    const std::string settings = platform::WideToUtf8(GetSettingsFolder().Text());
    std::filesystem::create_directories(settings);
    StoreFiles(settings, log, transfers, videos);
    for (const char* file : {"Schedules.db", "LiveSchedules.db", "Downloads.db"}) {
        EXPECT_FALSE(std::filesystem::exists(settings + file + "-wal")) << file;
        chmod((settings + file).c_str(), 0666);
    }
    return settings;
}

// A settings folder the user may read but not write (0555, its files 0666), as a home restored with
// other rights leaves it; a queued video whose row cannot leave the file, and transfer rows whose
// failure marks cannot be cleared (no device is attached); nobody at the boxes for 40 seconds of the
// favourite-search window's timers. Each timer's refused write shows its box once, and the timer
// waits while it is open: the tick's at 2 s, the transfer pass's at 10 s, which ends at its first
// row however many there are. The close then ends the program, with no box more.
TEST(ReadOnlySettingsTest, EachTimersRefusedWriteShowsOneBoxThatHoldsItAndTheCloseEndsTheProgram) {
    const Lines expected{"box 2 1 ダウンロードキューの削除に失敗しました。",
                         "box 10 2 転送キューの更新に失敗しました。", "closed", "ended"};
    for (const bool log : {true, false}) {
        for (const int transfers : {2, 1000}) {
            const std::string name = std::string(log ? "files in the log, " : "files in the rollback journal, ") +
                                     std::to_string(transfers) + " transfer rows";
            const UserFolders user;
            const std::string settings = SettingsFolderWithFiles(log, transfers);
            chmod(settings.c_str(), 0555);
            const std::string output = RunProgramAsOrdinaryUser({READ_ONLY_SETTINGS_CHILD, "40"}, 120);
            chmod(settings.c_str(), 0755);
            EXPECT_EQ(Told(output), expected) << name << ", as user " << OrdinaryUserId() << ":\n" << output;
            EXPECT_EQ(SqliteCli(settings + "Schedules.db", "SELECT count(*) FROM copy_queue WHERE status = 1"),
                      std::to_string(transfers))
                << name;
        }
    }
}

// A user at the boxes at a person's pace: each box answered 3 s after it opened, the program closed
// at 20 s (or 3 s after the last box was answered, as an open box takes every click). The settings
// folder and the settings store's folder are read-only: each timer's refused write shows its box
// once and is traced at each retry after it; the close goes on, tells once that the settings could
// not be saved, naming the file, and ends the program once that box is answered.
TEST(ReadOnlySettingsTest, AUserAnsweringEachBoxAtAPersonsPaceClosesTheProgramWhenNoFileCanBeWritten) {
    for (const bool log : {true, false}) {
        const std::string name = log ? "files in the log" : "files in the rollback journal";
        const UserFolders user;
        const std::string settings = SettingsFolderWithFiles(log, 2);
        const std::string store = platform::registry::StoreFile();
        const std::string storeFolder = std::filesystem::path(store).parent_path();
        std::filesystem::create_directories(storeFolder);
        chmod(settings.c_str(), 0555);
        chmod(storeFolder.c_str(), 0555);
        const std::string output = RunProgramAsOrdinaryUser({READ_ONLY_SETTINGS_CHILD, "20", "3"}, 120);
        chmod(settings.c_str(), 0755);
        chmod(storeFolder.c_str(), 0755);
        const Lines expected{"box 2 1 ダウンロードキューの削除に失敗しました。",
                             "box 10 1 転送キューの更新に失敗しました。",
                             "close 20",
                             "box 20 1 設定の保存に失敗しました。\\n" + store,
                             "closed",
                             "ended"};
        EXPECT_EQ(Told(output), expected) << name << ", as user " << OrdinaryUserId() << ":\n" << output;
        // The tick's at 6, 8, ... 22 s (not at 4: its box was open); the transfer pass's at 20 s.
        EXPECT_EQ(RefusalsTraced(output, "the download queue's deletes"), 9) << name << ":\n" << output;
        EXPECT_EQ(RefusalsTraced(output, "the transfer queue's writes"), 1) << name << ":\n" << output;
        EXPECT_EQ(SqliteCli(settings + "Schedules.db", "SELECT count(*) FROM download_queue"), "1") << name;
    }
}

// The same user on a disk without room: no file may grow beyond 512 bytes (the files as the previous
// version wrote them, whose rollback journal must grow for each write). The transfer pass, which
// would clear the rows' failure marks, is refused: shown at 10 s, traced at 20, 30, 40 and 50 s. The
// close at 50 s tells that the settings could not be saved and ends the program once that box is
// answered.
TEST(ReadOnlySettingsTest, AUserAnsweringEachBoxAtAPersonsPaceClosesTheProgramOnADiskWithoutRoom) {
    const UserFolders user;
    const std::string settings = SettingsFolderWithFiles(false, 2, 0);
    ASSERT_EQ(chown(settings.c_str(), OrdinaryUserId(), OrdinaryUserId()), 0);
    const std::string output = RunProgramAsOrdinaryUser({READ_ONLY_SETTINGS_CHILD, "50", "3", "512"}, 120);
    const Lines expected{"box 10 1 転送キューの更新に失敗しました。", "close 50",
                         "box 50 1 設定の保存に失敗しました。\\n" + platform::registry::StoreFile(), "closed", "ended"};
    EXPECT_EQ(Told(output), expected) << output;
    EXPECT_EQ(RefusalsTraced(output, "the transfer queue's writes"), 4) << output;
    EXPECT_EQ(SqliteCli(settings + "Schedules.db", "SELECT count(*) FROM copy_queue WHERE status = 1"), "2");
}

}  // namespace
