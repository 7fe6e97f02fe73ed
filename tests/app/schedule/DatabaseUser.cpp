// The databases of a settings folder used as a program uses them, for the tests that kill it or
// run two of them at once:
//
//     database_user commit-and-die <folder> <rounds>
//         writes the rounds of WriteLikeTheProgram, then kills itself with SIGKILL at once
//     database_user main|scheduler <folder> <rounds>
//         does, round after round, what that program does with Schedules.db and LiveSchedules.db
//
// It exits with 1 and the message on the first failed write or short read, with 0 after the last
// round. Its reads come after the writes they must see have run, as the windows' do.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vcl/Exception.h"
#include "tests/app/schedule/ProgramWrites.h"

namespace {

// Its own schedule row, made when missing; both programs' rows must be read every time.
TScheduleTableRow OwnSchedule(ProgramDatabases& databases, const std::wstring& name) {
    TScheduleDB& db = databases.schedules;
    databases.Settle();
    std::vector<TScheduleTableRow> rows;
    db.SelectSchedules(&rows);
    for (const TScheduleTableRow& row : rows) {
        if (row.name == name) return row;
    }
    TScheduleTableRow row;
    row.name = name;
    db.AddSchedule(row);
    databases.Settle();
    db.SelectSchedules(&rows);
    for (const TScheduleTableRow& added : rows) {
        if (added.name == name) return added;
    }
    throw Exception("the added schedule was not read back");
}

void MoveOn(TScheduleDB& db, TScheduleTableRow& row, int round) {
    row.next_execution = round + 1;
    db.UpdateSchedule(row);
}

// The Scheduler's tick: reads the schedules and moves its own on, reads the reservations.
void RunScheduler(ProgramDatabases& databases, int rounds) {
    TScheduleTableRow own = OwnSchedule(databases, L"scheduler");
    for (int round = 0; round < rounds; ++round) {
        if (OwnSchedule(databases, L"scheduler").next_execution.Val != round) {
            throw Exception("the schedule's last update was not read back");
        }
        MoveOn(databases.schedules, own, round);
        std::vector<TLiveScheduleDBRow> reservations;
        databases.live.SelectAll(&reservations);
    }
}

// The main program: a favourite search's batch, a click deleting half of it, a transfer, its own
// schedule moved on, a reservation made in place of the round before's.
void RunMain(ProgramDatabases& databases, int rounds) {
    TScheduleDB& db = databases.schedules;
    TScheduleTableRow own = OwnSchedule(databases, L"main");
    std::int64_t reservation = 0;
    for (int round = 0; round < rounds; ++round) {
        db.BeginBatch();
        for (int n = 0; n < 10; ++n) {
            TDownloadTableRow row;
            row.title = L"main " + std::to_wstring(round) + L" " + std::to_wstring(n);
            row.description = std::wstring(2000, L'説');
            db.AddDownloadQueue(row);
        }
        db.CommitBatch();
        databases.Settle();
        std::vector<TDownloadTableRow> queued;
        db.SelectDownloadQueue(&queued);
        if (queued.size() < 10) throw Exception("the batch was not read back");
        std::vector<std::int64_t> ids;
        for (std::size_t i = queued.size() - 10; i < queued.size(); i += 2) ids.push_back(queued[i].id);
        db.DeleteDownloadQueueRows(ids);
        TCopyTableRow copy;
        copy.file_name = L"clip" + std::to_wstring(round) + L".mp4";
        db.AddCopyQueue(copy);
        MoveOn(db, own, round);

        TLiveScheduleDBRow row;
        row.title = L"予約 " + std::to_wstring(round);
        databases.live.Add(row);
        if (reservation != 0) databases.live.Delete(reservation);
        databases.Settle();
        std::vector<TLiveScheduleDBRow> rows;
        databases.live.SelectAll(&rows);
        if (rows.size() != 1) throw Exception("the reservations were not read back");
        reservation = rows[0].id;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: database_user commit-and-die|main|scheduler <folder> <rounds>\n");
        return 2;
    }
    const std::string mode = argv[1];
    const int rounds = std::atoi(argv[3]);
    try {
        ProgramDatabases databases(argv[2]);
        if (mode == "commit-and-die") {
            for (int round = 0; round < rounds; ++round) WriteLikeTheProgram(databases, round);
            databases.Settle();
            // No close, no end of the writers' and checkpoints' threads: the program dies here,
            // every write committed.
            std::raise(SIGKILL);
        }
        if (mode == "main") RunMain(databases, rounds);
        if (mode == "scheduler") RunScheduler(databases, rounds);
        databases.Settle();
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message.c_str());
        return 1;
    }
    std::printf("done\n");
    return 0;
}
