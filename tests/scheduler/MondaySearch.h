#pragma once

#include <cstdint>
#include <vector>

#include "app/schedule/ScheduleDB.h"
#include "platform/vcl/DateTime.h"

// The favourite search the Scheduler's tests fire: "月曜の猫", Mondays at 10:00.

// A moment of 2015-02-02, a Monday (day 9 is the next one).
inline TDateTime At(int hour, int minute, int second = 0, int ms = 0, int day = 2) {
    return EncodeDate(2015, 2, day) + EncodeTime(hour, minute, second, ms);
}

// Adds the search, due at `next`; answers its id.
inline std::int64_t AddMondaySearch(TScheduleDB& db, TDateTime next, bool enabled = true) {
    TScheduleTableRow row;
    row.name = L"月曜の猫";
    row.week_flag = L"0100000";
    row.start_time = EncodeTime(10, 0, 0, 0);
    row.next_execution = next;
    row.enabled = enabled;
    db.AddSchedule(row);
    db.WaitForWrites();
    std::vector<TScheduleTableRow> rows;
    db.SelectSchedules(&rows);
    return rows.back().id;
}
