#pragma once

#include <functional>
#include <string>

#include "app/schedule/LiveScheduleDB.h"
#include "app/schedule/ScheduleDB.h"
#include "scheduler/MainProgramClient.h"

// The Scheduler's 30-second tick, without its timer: fires the favourite searches that fell due
// within the last minute and the reservations that started within the last 30 minutes, by
// asking the main program to run them, and moves every passed schedule to its next run. Times
// are compared in whole milliseconds of the program's clock.
class TSchedulerTick {
public:
    // Shows a balloon on the notification-area icon.
    using ShowBalloon = std::function<void(const std::wstring& title, const std::wstring& text)>;

    TSchedulerTick(TScheduleDB& scheduleDB, TLiveScheduleDB& liveScheduleDB, TMainProgramClient& mainProgram,
                   ShowBalloon showBalloon);

    // One tick; whether it moved a schedule on (its write queued: the main program is told once
    // it has run, and the next tick must read it). A time-conversion error ends it where it
    // happened and is raised; a schedule whose write failed is still due on the next tick.
    bool Run();

    // Ask the main program, started when needed, to run the search or record the broadcast;
    // the balloon follows once the request was sent. A request that finds no main program is
    // dropped without a word.
    void SendRunScheduleRequest(const TScheduleTableRow& row);
    void SendLiveRecordingRequest(const TLiveScheduleDBRow& row);

private:
    void ShowStarting(const std::wstring& name);

    TScheduleDB& scheduleDB_;
    TLiveScheduleDB& liveScheduleDB_;
    TMainProgramClient& mainProgram_;
    ShowBalloon showBalloon_;
};
