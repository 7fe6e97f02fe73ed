/*
 * Opens the three databases of a folder and queues one round of writes on them, with Settle as the
 * point where the writes have run and their collected errors come out. WriteLikeTheProgram only
 * queues, so a caller has to settle before it looks at the files. It computes the ids it deletes
 * and updates, which is why the rounds must run in order from 0 on fresh files.
 */
#include "tests/app/schedule/ProgramWrites.h"

#include "platform/text/Encoding.h"
#include "platform/thread/MainThread.h"

ProgramDatabases::ProgramDatabases(const std::string& folder) {
    // Set before Open, so that errors of the opening's own writes are kept too. The handler holds
    // this, so the object must stay where it was built.
    const TWriteErrorHandler keep = [this](const Exception& e) { errors.push_back(e.Message); };
    schedules.SetWriteErrorHandler(keep);
    live.SetWriteErrorHandler(keep);
    schedules.Open(platform::Utf8ToWide(folder + "/Schedules.db"));
    live.Open(platform::Utf8ToWide(folder + "/LiveSchedules.db"));
    history.Open(platform::Utf8ToWide(folder + "/Downloads.db"));
    history.CreateTable();
}

void ProgramDatabases::Settle() {
    schedules.WaitForWrites();
    live.WaitForWrites();
    history.WaitForWrites();
    while (platform::CheckSynchronize()) {}
    if (errors.empty()) return;
    const std::string first = errors.front();
    // Emptied before the throw, or the next Settle would raise the same error again.
    errors.clear();
    throw Exception(first);
}

namespace {

TDownloadTableRow Found(int n) {
    TDownloadTableRow row;
    row.title = L"動画 " + std::to_wstring(n);
    row.description = std::wstring(2000, L'説');
    row.url = "http://www.youtube.com/watch?v=" + std::to_string(n);
    return row;
}

std::wstring HistoryUrl(int round) { return L"http://www.youtube.com/watch?v=" + std::to_wstring(round); }

}  // namespace

void WriteLikeTheProgram(ProgramDatabases& databases, int round) {
    TScheduleDB& schedules = databases.schedules;
    // Ids count from 1 with 20 added per round, so round 2 starts at 41.
    const std::int64_t first = round * 20 + 1;
    schedules.BeginBatch();
    for (int n = 0; n < 20; ++n) schedules.AddDownloadQueue(Found(round * 20 + n));
    schedules.CommitBatch();
    schedules.DeleteDownloadQueueRows({first, first + 1});
    schedules.DeleteDownloadQueue(first + 2);
    TCopyTableRow copy;
    copy.file_name = L"clip" + std::to_wstring(round) + L".mp4";
    schedules.AddCopyQueue(copy);
    schedules.UpdateCopyQueueStatus(round + 1, 1, L"転送中");
    TScheduleTableRow schedule;
    schedule.name = L"検索 " + std::to_wstring(round);
    schedules.AddSchedule(schedule);
    schedule.id = round + 1;
    schedule.next_execution = round;
    schedules.UpdateSchedule(schedule);

    TLiveScheduleDBRow reservation;
    reservation.title = L"予約 " + std::to_wstring(round);
    databases.live.Add(reservation);
    if (round > 0) databases.live.Delete(round);

    databases.history.Add({HistoryUrl(round), 42037.5});
    if (round > 0) databases.history.Remove(HistoryUrl(round - 1));
}
