#pragma once

#include "app/ui/PlaceholderForm.h"

struct TScheduleTableRow;

// Its own messages, posted to it without parameters: reload the favourite-search timetable list;
// detect the transfer destination again.
inline constexpr unsigned WM_SCHEDULES_CHANGED = 0x8001;
inline constexpr unsigned WM_DRIVES_CHANGED = 0x9001;

// The favourite-search window: the timetable, the download queue and the copy queue. For now its
// entry points only record their calls (app/ui/PlaceholderForm.h).
class TScheduleDownloadForm : public TPlaceholderForm {
public:
    explicit TScheduleDownloadForm(QWidget* owner);

    // Recorded with the message number, such as "Dispatch(0x8001)".
    void Dispatch(TMessage& Message) override;
    // Queues the favourite search to run on the window's tick.
    void EnqueueSchedule(const TScheduleTableRow& Row);
};

extern TScheduleDownloadForm* ScheduleDownloadForm;
