#pragma once

#include "app/ui/PlaceholderForm.h"

struct TLiveScheduleDBRow;

// The task list window, docked into the main window's task panel for the whole run. For now its
// entry points only record their calls (PlaceholderForm.h).
class TTranscodingForm : public TPlaceholderForm {
public:
    explicit TTranscodingForm(QWidget* owner);

    void EnableDownloadButtons(bool Enable);
    void SetDownloadMode(bool DownloadMode);
    void SetActiveTab(int Tab);
    // Answers ActiveTasks.
    bool HasActiveTasks();
    void RecordLiveNow(const TLiveScheduleDBRow& Row);

    // What HasActiveTasks answers until the window has its task manager.
    bool ActiveTasks = false;
};

extern TTranscodingForm* TranscodingForm;
