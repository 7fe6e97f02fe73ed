#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/schedule/DownloadHistory.h"
#include "app/schedule/LiveScheduleDB.h"
#include "app/schedule/ScheduleDB.h"
#include "platform/text/Encoding.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SqliteTestConnection.h"

// The files as other tools see them, read with the sqlite3 command-line program.
namespace {

std::string Table(const std::string& file, const std::string& name) {
    return SqliteCli(file, "SELECT sql FROM sqlite_master WHERE name = '" + name + "'");
}

TEST(DatabaseFilesTest, TheTablesAreStoredAsCreatedInAUtf16File) {
    ScratchFolder folder;
    const std::string schedules = folder / "Schedules.db";
    const std::string live = folder / "LiveSchedules.db";
    const std::string downloads = folder / "Downloads.db";
    {
        TScheduleDB scheduleDb;
        scheduleDb.Open(platform::Utf8ToWide(schedules));
        TLiveScheduleDB liveDb;
        liveDb.Open(platform::Utf8ToWide(live));
        TDownloadHistory history;
        history.Open(platform::Utf8ToWide(downloads));
        history.CreateTable();
    }
    EXPECT_EQ(Table(schedules, "schedules"),
              "CREATE TABLE schedules (id INTEGER PRIMARY KEY,name TEXT,command TEXT,format_name TEXT,week_flag TEXT,"
              "max_count INTEGER,auto_copy_destination TEXT,start_time REAL,next_execution REAL,enabled BOOL)");
    EXPECT_EQ(Table(schedules, "download_queue"),
              "CREATE TABLE download_queue (id INTEGER PRIMARY KEY,title TEXT,duration TEXT,description TEXT,url TEXT,"
              "format_name TEXT,auto_copy_destination TEXT)");
    EXPECT_EQ(Table(schedules, "copy_queue"),
              "CREATE TABLE copy_queue (id INTEGER PRIMARY KEY,file_name TEXT,destination TEXT,status INTEGER,"
              "message TEXT,path TEXT,date REAL)");
    EXPECT_EQ(
        Table(live, "liverec"),
        "CREATE TABLE liverec (id INTEGER PRIMARY KEY,title TEXT NOT NULL,url TEXT NOT NULL,datetime REAL NOT NULL,"
        "retire_minutes INTEGER NOT NULL,retry_interval_minutes INTEGER NOT NULL,format_name TEXT NOT NULL)");
    EXPECT_EQ(Table(downloads, "downloads"), "CREATE TABLE downloads (source TEXT PRIMARY KEY, datetime REAL)");
    for (const std::string& file : {schedules, live, downloads}) {
        EXPECT_EQ(SqliteCli(file, "PRAGMA encoding"), "UTF-16le") << file;
    }
}

TEST(DatabaseFilesTest, UrlsAreStoredAsTheCharactersTheirUtf8BytesSpell) {
    ScratchFolder folder;
    const std::string schedules = folder / "Schedules.db";
    const std::string live = folder / "LiveSchedules.db";
    const std::string url = "http://x/\xE3\x81\x82\xF0\x9F\x8E\xAC";  // あ and U+1F3AC
    {
        TScheduleDB scheduleDb;
        scheduleDb.Open(platform::Utf8ToWide(schedules));
        TDownloadTableRow download;
        download.url = url;
        scheduleDb.AddDownloadQueue(download);
        TLiveScheduleDB liveDb;
        liveDb.Open(platform::Utf8ToWide(live));
        TLiveScheduleDBRow reservation;
        reservation.url = url;
        liveDb.Add(reservation);
    }
    // The file holds UTF-16LE: "http://x/" then あ (42 30) and the surrogate pair 3C D8 AC DF.
    const std::string hex = "68007400740070003A002F002F0078002F0042303CD8ACDF";
    EXPECT_EQ(SqliteCli(schedules, "SELECT hex(url) FROM download_queue"), hex);
    EXPECT_EQ(SqliteCli(live, "SELECT hex(url) FROM liverec"), hex);
    EXPECT_EQ(SqliteCli(schedules, "SELECT url FROM download_queue"), url);
    EXPECT_EQ(SqliteCli(live, "SELECT url FROM liverec"), url);
}

TEST(DatabaseFilesTest, AFileThatIsNoDatabaseFailsToInitialise) {
    ScratchFolder folder;
    const std::string garbage(4096, 'x');
    WriteTextFile(folder / "Schedules.db", garbage);
    WriteTextFile(folder / "LiveSchedules.db", garbage);
    WriteTextFile(folder / "Downloads.db", garbage);
    try {
        TScheduleDB db;
        db.Open(platform::Utf8ToWide(folder / "Schedules.db"));
        ADD_FAILURE();
    } catch (const EScheduleDBError& e) {
        EXPECT_EQ(e.Message, "スケジュールデータの初期化に失敗しました。");
    }
    try {
        TLiveScheduleDB db;
        db.Open(platform::Utf8ToWide(folder / "LiveSchedules.db"));
        ADD_FAILURE();
    } catch (const ELiveScheduleDBError& e) {
        EXPECT_EQ(e.Message, "予約録画データベースの初期化に失敗しました。(Prepare)");
    }
    TDownloadHistory history;
    EXPECT_TRUE(history.Open(platform::Utf8ToWide(folder / "Downloads.db")));
    EXPECT_TRUE(history.CreateTable()) << "its outcome is not looked at";
    EXPECT_FALSE(history.Trim());
    EXPECT_FALSE(history.Add({L"http://x", 1}));
    history.Close();  // before the file is read: closing any descriptor of it would drop SQLite's locks
    EXPECT_EQ(ReadTextFile(folder / "Schedules.db"), garbage) << "nothing was written into the file";
    EXPECT_EQ(ReadTextFile(folder / "Downloads.db"), garbage);
}

// The Scheduler writing while the main program starts, or the other way round.
TEST(DatabaseFilesTest, AWriteOfTheOtherProgramThatEndsSoonIsWaitedFor) {
    ScratchFolder folder;
    const auto whileWrittenBriefly = [&](const std::string& file, const std::function<void()>& use) {
        SqliteTestConnection other(folder / file);
        other.Exec("BEGIN EXCLUSIVE; CREATE TABLE other (x)");
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            other.Exec("COMMIT");
        });
        use();
        writer.join();
    };
    whileWrittenBriefly("Schedules.db", [&] {
        TScheduleDB db;
        EXPECT_NO_THROW(db.Open(platform::Utf8ToWide(folder / "Schedules.db")));
    });
    whileWrittenBriefly("LiveSchedules.db", [&] {
        TLiveScheduleDB db;
        EXPECT_NO_THROW(db.Open(platform::Utf8ToWide(folder / "LiveSchedules.db")));
    });
    TDownloadHistory history;
    ASSERT_TRUE(history.Open(platform::Utf8ToWide(folder / "Downloads.db")));
    whileWrittenBriefly("Downloads.db", [&] { EXPECT_TRUE(history.CreateTable()); });
}

TEST(DatabaseFilesTest, AFileInAMissingFolderFailsToInitialise) {
    ScratchFolder folder;
    TScheduleDB db;
    EXPECT_THROW(db.Open(platform::Utf8ToWide(folder / "missing/Schedules.db")), EScheduleDBError);
    TLiveScheduleDB live;
    try {
        live.Open(platform::Utf8ToWide(folder / "missing/LiveSchedules.db"));
        ADD_FAILURE();
    } catch (const ELiveScheduleDBError& e) {
        EXPECT_EQ(e.Message, "予約録画データベースの初期化に失敗しました。(Prepare)");
    }
}

}  // namespace
