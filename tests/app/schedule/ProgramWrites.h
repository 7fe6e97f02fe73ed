#pragma once

#include "app/schedule/DownloadHistory.h"
#include "app/schedule/LiveScheduleDB.h"
#include "app/schedule/ScheduleDB.h"

#include <string>
#include <vector>

// The three databases of a settings folder, opened as the main program opens them; the errors of
// their writes are kept for Settle.
struct ProgramDatabases {
    explicit ProgramDatabases(const std::string& folder);

    // Returns once every write made so far has run, after the calls they queued for the main
    // thread; raises the first write's error since the last call.
    void Settle();

    std::vector<std::string> errors;
    TScheduleDB schedules;
    TLiveScheduleDB live;
    TDownloadHistory history;
};

// One round of what the main program's windows write to fresh files, round after round from 0: a
// favourite search's batch of 20 finds with long descriptions (about 20 pages of the file), a
// click that deletes 3 of them, a transfer and its status, a new schedule and its update, a
// reservation in place of the round before's, and a download in the history in place of the
// round before's.
void WriteLikeTheProgram(ProgramDatabases& databases, int round);

// What `rounds` of them leave in the files.
constexpr int kQueuedPerRound = 17;
