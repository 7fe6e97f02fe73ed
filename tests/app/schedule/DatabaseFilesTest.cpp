/*
 * Opens the three database classes on scratch files and checks the results from outside, with the
 * sqlite3 program, the raw file bytes or a second connection that holds a lock. Writes run on a
 * thread of each database, so a call can return before its write is done; the tests call
 * SettleWrites or let the objects go out of scope before they look at a file. Failures arrive in
 * three ways: an exception from Open, a message to the write error handler, or false from the
 * download history. The last tests take rights away from the folder and go on as an ordinary user,
 * because root is not held back by them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/schedule/DownloadHistory.h"
#include "app/schedule/LiveScheduleDB.h"
#include "app/schedule/ScheduleDB.h"
#include "platform/debug/DebugTrace.h"
#include "platform/text/Encoding.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/DatabaseWrites.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/RollbackJournal.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SqliteTestConnection.h"
#include "tests/support/SyncCountingVfs.h"

// The files as other tools see them, read with the sqlite3 command-line program.
namespace {

// SQLite keeps the text of each CREATE statement in sqlite_master, so the tests can compare it
// exactly, spaces included. An unknown name finds no row and gives an empty text, which the lock
// test uses to tell whether a table exists.
std::string Table(const std::string& file, const std::string& name) {
    return SqliteCli(file, "SELECT sql FROM sqlite_master WHERE name = '" + name + "'");
}

TEST(DatabaseFilesTest, TheTablesAreStoredAsCreatedInAUtf16File) {
    ScratchFolder folder;
    const std::string schedules = folder / "Schedules.db";
    const std::string live = folder / "LiveSchedules.db";
    const std::string downloads = folder / "Downloads.db";
    {
        // The block ends the objects' lives, so their writes are done and the files closed before
        // sqlite3 reads them.
        TScheduleDB scheduleDb;
        scheduleDb.Open(platform::Utf8ToWide(schedules));
        TLiveScheduleDB liveDb;
        liveDb.Open(platform::Utf8ToWide(live));
        TDownloadHistory history;
        history.Open(platform::Utf8ToWide(downloads));
        // The other two classes make their tables in Open; the history needs this call of its own.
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
        // SQLite fixes the encoding when a database is created and ignores later changes, so it
        // has to be chosen before the first table is made.
        EXPECT_EQ(SqliteCli(file, "PRAGMA encoding"), "UTF-16le") << file;
    }
}

TEST(DatabaseFilesTest, UrlsAreStoredAsTheCharactersTheirUtf8BytesSpell) {
    ScratchFolder folder;
    const std::string schedules = folder / "Schedules.db";
    const std::string live = folder / "LiveSchedules.db";
    // あ is three bytes in UTF-8 but the single unit 3042 in UTF-16. U+1F3AC does not fit in 16
    // bits: less 10000 it is F3AC, whose upper bits 3C give D83C and whose lower ten bits 3AC give
    // DFAC. Widening byte by byte would store three units for あ and four for the other.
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
    // Read as text, the value comes back as the UTF-8 bytes that went in, which covers the way out
    // of the file as well.
    EXPECT_EQ(SqliteCli(schedules, "SELECT url FROM download_queue"), url);
    EXPECT_EQ(SqliteCli(live, "SELECT url FROM liverec"), url);
}

TEST(DatabaseFilesTest, AFileThatIsNoDatabaseFailsToInitialise) {
    ScratchFolder folder;
    // 4096 bytes of "x" lack the header that begins an SQLite file, so SQLite rejects the content
    // once it reads it.
    const std::string garbage(4096, 'x');
    WriteTextFile(folder / "Schedules.db", garbage);
    WriteTextFile(folder / "LiveSchedules.db", garbage);
    WriteTextFile(folder / "Downloads.db", garbage);
    try {
        TScheduleDB db;
        db.Open(platform::Utf8ToWide(folder / "Schedules.db"));
        // Reached only if Open did not throw; without this line a successful open would pass
        // unnoticed.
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
    // SQLite does not read the content when it opens a file, so a bad one can be opened and shows
    // itself with a later statement.
    EXPECT_TRUE(history.Open(platform::Utf8ToWide(folder / "Downloads.db")));
    // The table's creation is taken, then fails on the writer: only traced.
    EXPECT_TRUE(history.CreateTable());
    // The history reports by its return value where the schedule classes threw, so a caller has to
    // check it.
    EXPECT_FALSE(history.Trim());
    EXPECT_FALSE(history.Add({L"http://x", 1}));
    EXPECT_FALSE(history.Remove(L"http://x"));
    history.Close();  // before the file is read: closing any descriptor of it would drop SQLite's locks
    EXPECT_EQ(ReadTextFile(folder / "Schedules.db"), garbage) << "nothing was written into the file";
    EXPECT_EQ(ReadTextFile(folder / "Downloads.db"), garbage);
}

// The Scheduler writing while the main program starts, or the other way round.
TEST(DatabaseFilesTest, AWriteOfTheOtherProgramThatEndsSoonIsWaitedFor) {
    ScratchFolder folder;
    // The counters tell the writer thread when a connection has begun to wait. A fixed sleep could
    // end before the lock was even met, and the test would then pass without any waiting.
    const SyncCountingVfs lockWaits;
    // The other program's write ends once this program has met its lock and waits for it.
    const auto whileWrittenBriefly = [&](const std::string& file, const std::function<void()>& use) {
        SqliteTestConnection other(folder / file);
        // BEGIN EXCLUSIVE takes the lock at once, before use() starts, so the database under test
        // cannot slip in ahead of it.
        other.Exec("BEGIN EXCLUSIVE; CREATE TABLE other (x)");
        // Taken before use() can run. Read later, the count might already include the wait, and
        // the thread would look for one more that does not come.
        const int waitsBefore = SyncCountingVfs::AllWaits();
        // The commit needs a thread of its own, because use() can hold this one until the lock is
        // gone.
        std::thread writer([&] {
            EXPECT_TRUE(SyncCountingVfs::WaitForAllWaits(waitsBefore + 1)) << file << ": the lock was not waited for";
            other.Exec("COMMIT");
        });
        use();
        writer.join();
    };
    // Each file's tables are made once the other's write has ended.
    whileWrittenBriefly("Schedules.db", [&] {
        TScheduleDB db;
        EXPECT_NO_THROW(db.Open(platform::Utf8ToWide(folder / "Schedules.db")));
        SettleWrites();
    });
    EXPECT_NE(Table(folder / "Schedules.db", "schedules"), "");
    whileWrittenBriefly("LiveSchedules.db", [&] {
        TLiveScheduleDB db;
        EXPECT_NO_THROW(db.Open(platform::Utf8ToWide(folder / "LiveSchedules.db")));
        SettleWrites();
    });
    EXPECT_NE(Table(folder / "LiveSchedules.db", "liverec"), "");
    TDownloadHistory history;
    ASSERT_TRUE(history.Open(platform::Utf8ToWide(folder / "Downloads.db")));
    history.WaitForWrites();  // its own start (the switch to the log) before the other's lock
    whileWrittenBriefly("Downloads.db", [&] {
        EXPECT_TRUE(history.CreateTable());
        // CreateTable only hands the work over and the history stays open after this block, so
        // without this wait the table might not exist yet when sqlite3 looks for it.
        SettleWrites();
    });
    EXPECT_NE(Table(folder / "Downloads.db", "downloads"), "");
}

TEST(DatabaseFilesTest, AFileInAMissingFolderFailsToInitialise) {
    ScratchFolder folder;
    TScheduleDB db;
    // SQLite creates a missing file but not the folder above it.
    EXPECT_THROW(db.Open(platform::Utf8ToWide(folder / "missing/Schedules.db")), EScheduleDBError);
    TLiveScheduleDB live;
    try {
        live.Open(platform::Utf8ToWide(folder / "missing/LiveSchedules.db"));
        ADD_FAILURE();
    } catch (const ELiveScheduleDBError& e) {
        EXPECT_EQ(e.Message, "予約録画データベースの初期化に失敗しました。(Prepare)");
    }
}

// A home restored with other rights or mounted read-only: the files can be read, the folder takes
// no new file. The program opens and reads them as before, every write fails with its message, and
// the trace says why; so for files that this version left in the log (no log files beside them) as
// for files of the previous version (the rollback journal).
TEST(DatabaseFilesTest, ASettingsFolderThatCannotBeWrittenIsReadAsBeforeAndEveryWriteFails) {
    for (const bool log : {true, false}) {
        const char* name = log ? "files in the log" : "files in the rollback journal";
        // The ordinary user needs search rights on each folder of the path, so the scratch folder
        // lies under /tmp and is opened to others with 0755.
        ScratchFolder scratch("/tmp");
        chmod(scratch.path().c_str(), 0755);
        const std::string settings = scratch / "settings";
        const std::string traces = scratch / "traces";
        std::filesystem::create_directory(settings);
        std::filesystem::create_directory(traces);
        // The trace is written by the ordinary user while the settings folder takes no new file,
        // so it gets a folder that anyone may write to.
        chmod(traces.c_str(), 0777);
        {
            // Declared before the databases, it is destroyed after them, so it covers their whole
            // life, from the creation of the files to their closing.
            std::optional<RollbackJournal> journal;
            if (!log) journal.emplace();
            TScheduleDB schedules;
            schedules.Open(platform::Utf8ToWide(settings + "/Schedules.db"));
            TScheduleTableRow row;
            row.name = L"stored";
            schedules.AddSchedule(row);
            TLiveScheduleDB live;
            live.Open(platform::Utf8ToWide(settings + "/LiveSchedules.db"));
            TLiveScheduleDBRow reservation;
            reservation.title = L"予約";
            live.Add(reservation);
        }
        for (const char* file : {"Schedules.db", "LiveSchedules.db"}) {
            const std::string path = settings + "/" + file;
            // The write-ahead mode is recorded in the file and outlasts its connections, so this
            // proves which of the two cases is being set up. In that mode the last connection to
            // close removes the log, hence the check for "-wal".
            ASSERT_EQ(SqliteCli(path, "PRAGMA journal_mode"), log ? "wal" : "delete") << name;
            ASSERT_FALSE(std::filesystem::exists(path + "-wal")) << name;
            // The files stay writable and only the folder is closed. What fails is creating the
            // "-wal", "-shm" or "-journal" file that SQLite needs beside the database for a write.
            chmod(path.c_str(), 0666);
        }
        chmod(settings.c_str(), 0555);

        // Problems are collected as text and an empty result means that everything held. Each
        // check adds its own part, so one does not hide the next; only a failed open ends the run
        // early, since nothing after it could work.
        const std::string failures = RunAsOrdinaryUser([&]() -> std::string {
            const std::string trace = traces + "/trace.txt";
            const ScopedEnv tracing(platform::kTraceFileVariable, trace);
            std::string found;
            WriteErrors errors;
            TScheduleDB schedules;
            schedules.SetWriteErrorHandler(errors.Handler());
            TLiveScheduleDB live;
            live.SetWriteErrorHandler(errors.Handler());
            try {
                schedules.Open(platform::Utf8ToWide(settings + "/Schedules.db"));
                live.Open(platform::Utf8ToWide(settings + "/LiveSchedules.db"));
            } catch (const Exception& e) {
                return "the open failed: " + e.Message;
            }
            // Opening starts work on the writer threads too. Waiting here keeps an error from that
            // work apart from the three expected below.
            SettleWrites();
            if (!errors.Take().empty()) found += "an error came before any write; ";
            std::vector<TScheduleTableRow> rows;
            schedules.SelectSchedules(&rows);
            if (rows.size() != 1 || rows[0].name != L"stored") found += "the schedule was not read; ";
            std::vector<TLiveScheduleDBRow> reservations;
            live.SelectAll(&reservations);
            if (reservations.size() != 1) found += "the reservation was not read; ";

            // Two writes go to one database and one to the other, and each must produce exactly
            // one message.
            schedules.AddSchedule(TScheduleTableRow());
            schedules.DeleteSchedule(1);
            live.Delete(1);
            SettleWrites();
            std::vector<std::string> expected{"スケジュールデータの追加に失敗しました。",
                                              "スケジュールデータの削除に失敗しました。",
                                              "予約録画データの削除に失敗しました。"};
            // With both lists sorted, the comparison still checks the texts and their number, so a
            // missing or repeated message fails.
            std::sort(expected.begin(), expected.end());
            // Each database writes on its own thread: their order between them is open.
            std::vector<std::string> messages = errors.Take();
            std::sort(messages.begin(), messages.end());
            if (messages != expected) {
                found += "the writes did not each fail with their message:";
                for (const std::string& message : messages) found += " " + message;
                found += "; ";
            }
            schedules.Close();
            live.Close();
            const std::string traced = ReadTextFile(trace);
            // The reason depends on the mode of the file: one in the log needs files beside it
            // that cannot be created, while one with the rollback journal already fails at the
            // switch, which has to write.
            const std::string why = log ? "Schedules.db: read as it stands, every write fails: the log cannot be opened"
                                        : "Schedules.db: the rollback journal, every commit flushed: the switch to "
                                          "the write-ahead log failed: attempt to write a readonly database";
            if (traced.find(why) == std::string::npos) found += "the trace does not say why: " + traced;
            return found;
        });
        // The rights come back before sqlite3 opens the files, as it may have to create files
        // beside them, and before the scratch folder is removed.
        chmod(settings.c_str(), 0755);
        EXPECT_EQ(failures, "") << name << ", as user " << OrdinaryUserId();
        for (const char* file : {"Schedules.db", "LiveSchedules.db"}) {
            EXPECT_EQ(SqliteCli(settings + "/" + file, "PRAGMA integrity_check"), "ok") << name << ": " << file;
        }
    }
}

// A program killed with commits in the log leaves it beside the file; a folder restored without
// the log's index ("-shm"), and that cannot be written, cannot make the index again. The file alone
// would show rows the log has changed since: it is not read, and the open fails as for a file that
// cannot be read.
TEST(DatabaseFilesTest, AFileWhoseLogCannotBeReadIsNotReadWithoutIt) {
    ScratchFolder scratch("/tmp");
    chmod(scratch.path().c_str(), 0755);
    const std::string settings = scratch / "settings";
    std::filesystem::create_directory(settings);
    const ProgramResult killed = RunProgram({DATABASE_USER, "commit-and-die", settings, "1"});
    // A program ended by a signal is reported as 128 plus its number, here 128 + 9 = 137. Any
    // other code means it stopped before its commits or was not killed.
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.output;
    const std::string path = settings + "/Schedules.db";
    // Without a log left behind there would be no newer rows to miss, and the test would prove
    // nothing.
    ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
    std::filesystem::remove(path + "-shm");
    // The database and its log can both be read and written, so the index that cannot be made
    // again is the one obstacle left.
    for (const std::string file : {path, path + "-wal"}) chmod(file.c_str(), 0666);
    chmod(settings.c_str(), 0555);

    // If the open succeeds after all, the returned text gives the number of rows read, so the
    // failure shows what the file alone held.
    const std::string opened = RunAsOrdinaryUser([&]() -> std::string {
        TScheduleDB schedules;
        try {
            schedules.Open(platform::Utf8ToWide(path));
        } catch (const EScheduleDBError& e) {
            return e.Message;
        }
        std::vector<TScheduleTableRow> rows;
        schedules.SelectSchedules(&rows);
        return "opened, with " + std::to_string(rows.size()) + " schedules";
    });
    chmod(settings.c_str(), 0755);
    EXPECT_EQ(opened, "スケジュールデータの初期化に失敗しました。");
}

}  // namespace
