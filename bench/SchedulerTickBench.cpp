// The Scheduler's tick over a favourite-search table of 10 000 rows, with no main program:
// prints the median and worst tick when no row is due, and the one tick that finds every row
// more than a minute overdue and writes each one back with its next run.
#include <sqlite3.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/schedule/LiveScheduleDB.h"
#include "app/schedule/ScheduleDB.h"
#include "bench/Verdicts.h"
#include "common/SettingsFolder.h"
#include "platform/text/Encoding.h"
#include "platform/time/Clock.h"
#include "scheduler/SchedulerTick.h"

namespace {

namespace fs = std::filesystem;
using Stopwatch = std::chrono::steady_clock;

constexpr int kRows = 10000;
constexpr int kTicks = 100;

// Monday 2015-02-02 10:00:00 local, whatever the machine's time.
class FixedClock final : public platform::Clock {
public:
    std::uint32_t TickCount() override { return 0; }
    // In both readings the third field is the weekday, 1 for Monday, and the fourth the day of the
    // month. Local time runs nine hours ahead of the 01:00 in UtcNow.
    platform::SystemTime LocalNow() override { return {2015, 2, 1, 2, 10, 0, 0, 0}; }
    platform::SystemTime UtcNow() override { return {2015, 2, 1, 2, 1, 0, 0, 0}; }
};

double Milliseconds(Stopwatch::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// All rows in one transaction, each due at `next`.
bool FillSchedules(const std::string& path, double next) {
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    // The && chain stops at the first step that fails and leaves `insert` null, so the loop is
    // skipped and only the clean-up runs. In each row start_time is a fraction of a day:
    // 0.4166666666666667 is 10/24, or 10:00.
    bool done = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
                sqlite3_prepare_v2(db,
                                   "INSERT INTO schedules (name,command,format_name,week_flag,max_count,"
                                   "auto_copy_destination,start_time,next_execution,enabled) "
                                   "VALUES (?, 'Query=cat;', 'MP4', '1111111', 30, '', 0.4166666666666667, ?, 1)",
                                   -1, &insert, nullptr) == SQLITE_OK;
    for (int i = 0; done && i < kRows; ++i) {
        const std::string name = "search " + std::to_string(i);
        // SQLITE_TRANSIENT makes SQLite copy the text, because the binding outlives `name`, which
        // goes at the end of each round.
        sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 2, next);
        done = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    // The statement is finalized before the close, which would otherwise refuse with SQLITE_BUSY.
    // After a failed insert COMMIT is skipped, and closing rolls the open transaction back.
    sqlite3_finalize(insert);
    done = done && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// Gives every row the same next run in one UPDATE. std::to_string keeps six decimals, and a
// millionth of a day is under 0.1 s, too little to matter beside the hour that main subtracts.
bool SetAllDue(const std::string& path, double next) {
    sqlite3* db = nullptr;
    const std::string sql = "UPDATE schedules SET next_execution = " + std::to_string(next);
    const bool done = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

}  // namespace

int main() {
    const char* tmp = std::getenv("TMPDIR");
    std::string scratch = (fs::path(tmp ? tmp : "/tmp") / "orbitclip-tick-bench.XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs the string's writable buffer.
    if (!mkdtemp(scratch.data())) {
        std::fprintf(stderr, "no scratch folder\n");
        return kCouldNotMeasure;
    }
    // A settings folder of its own, and a runtime folder where no main window can answer.
    setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", scratch.c_str(), 1);
    FixedClock clock;
    platform::SetClock(&clock);

    int status = kCouldNotMeasure;
    try {
        EnsureSettingsFolder();
        const std::wstring settings = GetSettingsFolder().Text();
        const std::string schedulesPath = platform::WideToUtf8(settings) + "Schedules.db";
        TScheduleDB scheduleDB;
        // FillSchedules only inserts and the folder is new, so Open has to come first for the
        // schedules table to exist.
        scheduleDB.Open(settings + L"Schedules.db");
        TLiveScheduleDB liveScheduleDB;
        liveScheduleDB.Open(settings + L"LiveSchedules.db");
        const double now = Now();
        // Times count in days, so the rows are due a day ahead and the ticks of the first
        // measurement find none due.
        if (!FillSchedules(schedulesPath, now + 1)) throw Exception("the rows could not be stored");

        TMainProgramClient mainProgram([](const auto&, const auto&, const auto&) { return false; }, [](int) {});
        TSchedulerTick tick(scheduleDB, liveScheduleDB, mainProgram, nullptr);

        std::vector<double> ticks;
        for (int i = 0; i < kTicks; ++i) {
            const auto start = Stopwatch::now();
            tick.Run();
            ticks.push_back(Milliseconds(Stopwatch::now() - start));
        }
        std::sort(ticks.begin(), ticks.end());
        std::printf("%d schedules, no reservations, no main program\n", kRows);
        // Of the 100 sorted ticks, index 50 is the 51st smallest, the upper of the two middle
        // values.
        std::printf("no row due: %d ticks, median %.2f ms, worst %.2f ms\n", kTicks, ticks[ticks.size() / 2],
                    ticks.back());

        if (!SetAllDue(schedulesPath, now - 1.0 / 24)) throw Exception("the rows could not be made due");
        const auto start = Stopwatch::now();
        tick.Run();
        const double overdue = Milliseconds(Stopwatch::now() - start);
        std::vector<TScheduleTableRow> rows;
        scheduleDB.SelectSchedules(&rows);
        // Every row stood an hour before `now`, so only a row that the tick has rewritten can lie
        // after it.
        const auto moved =
            std::count_if(rows.begin(), rows.end(), [&](const auto& row) { return row.next_execution > now; });
        std::printf("every row an hour overdue: one tick %.0f ms, %ld of %zu rows rescheduled\n", overdue,
                    static_cast<long>(moved), rows.size());
        // Judges no speed: success means that all 10000 rows moved. An exception skips this line
        // and leaves the could-not-measure code.
        status = moved == kRows ? kAllMet : kCouldNotMeasure;
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message.c_str());
    }
    // The clock is a local of main, so it is taken out before it goes.
    platform::SetClock(nullptr);
    std::error_code ignored;
    // Both databases went out of scope with the try block. The error_code overload keeps a failed
    // removal from throwing and losing the status.
    fs::remove_all(scratch, ignored);
    return status;
}
