#include "scheduler/SchedulerTick.h"

#include <cstdint>
#include <vector>

#include "app/schedule/ScheduleCommand.h"
#include "common/CopyDataRequest.h"
#include "common/TimeConversion.h"

namespace {

// A search runs only when its tick comes at most this late (exactly one minute still counts).
constexpr std::int64_t kScheduleGraceMs = 60 * 1000;
// A reservation fires from its start until this much after it, both ends included.
constexpr std::int64_t kReservationWindowMs = 30 * 60 * 1000;

}  // namespace

TSchedulerTick::TSchedulerTick(TScheduleDB& scheduleDB, TLiveScheduleDB& liveScheduleDB,
                               TMainProgramClient& mainProgram, ShowBalloon showBalloon)
    : scheduleDB_(scheduleDB),
      liveScheduleDB_(liveScheduleDB),
      mainProgram_(mainProgram),
      showBalloon_(std::move(showBalloon)) {}

bool TSchedulerTick::Run() {
    bool moved = false;
    std::vector<TScheduleTableRow> schedules;
    scheduleDB_.SelectSchedules(&schedules);
    for (TScheduleTableRow& row : schedules) {
        const std::int64_t now = DateTimeToMilliseconds(Now());
        const std::int64_t due = DateTimeToMilliseconds(row.next_execution);
        if (!row.enabled || due >= now) continue;
        // One that fell due longer ago (asleep, not running, a late tick) is only moved on.
        if (now - due <= kScheduleGraceMs) SendRunScheduleRequest(row);
        CalcNextExecution(row);
        scheduleDB_.UpdateSchedule(row);
        moved = true;
    }

    std::vector<TLiveScheduleDBRow> reservations;
    liveScheduleDB_.SelectAll(&reservations);
    for (const TLiveScheduleDBRow& row : reservations) {
        const std::int64_t start = DateTimeToMilliseconds(UtcToLocal(row.datetime));
        const std::int64_t now = DateTimeToMilliseconds(Now());
        if (start > now) continue;
        // The main program deletes the row once it takes the request; until then it is asked again.
        if (start >= now - kReservationWindowMs) SendLiveRecordingRequest(row);
    }
    return moved;
}

void TSchedulerTick::SendRunScheduleRequest(const TScheduleTableRow& row) {
    if (mainProgram_.SendRequest(kCopyDataRunSchedule, row.id)) ShowStarting(row.name);
}

void TSchedulerTick::SendLiveRecordingRequest(const TLiveScheduleDBRow& row) {
    if (mainProgram_.SendRequest(kCopyDataRecordLive, row.id)) ShowStarting(row.title);
}

void TSchedulerTick::ShowStarting(const std::wstring& name) {
    if (showBalloon_) showBalloon_(L"orbitClip3", name + L" を開始します。");
}
