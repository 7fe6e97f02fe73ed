#pragma once

#include <string>

#include "app/schedule/ScheduleDB.h"
#include "app/ui/FormTranscoding.h"
#include "platform/gui/GuiApplication.h"

class TScheduleDownloadForm;

// The favourite-search window as the program makes it, for the programs that run searches in it
// outside the tests' fixtures (a benchmark, a program a test kills): the real main window with its
// databases in the settings folder of the environment, the task list on stand-in task threads, and
// the window with its tick and transfer timers off, so that nothing found is turned into a task or
// copied and the caller starts each run itself. It sets the command line ("/nosplash"); it needs
// the Qt application and the dispatcher, and ScriptedCollectors made before it give the searches.
class FavouriteSearchWindow {
public:
    FavouriteSearchWindow();
    ~FavouriteSearchWindow();
    FavouriteSearchWindow(const FavouriteSearchWindow&) = delete;
    FavouriteSearchWindow& operator=(const FavouriteSearchWindow&) = delete;

    // Stores a YouTube search for "猫" that downloads only, with that name and maximum, and lists
    // it once written; the row as stored.
    TScheduleTableRow AddSchedule(const std::wstring& name, int maxCount);

    TScheduleDownloadForm* form = nullptr;

private:
    TGuiApplication application_;
    FormPtr<TTranscodingForm> taskList_;
};
