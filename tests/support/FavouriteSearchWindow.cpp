/*
 * Puts together the main window, the task list and the search window, in that order, and takes the
 * task list down before the application shuts the others. AddSchedule goes through the main
 * window's database and then has the search window reload its list.
 */
#include "tests/support/FavouriteSearchWindow.h"

#include <memory>
#include <vector>

#include "app/schedule/ScheduleCommand.h"
#include "app/ui/FormMain.h"
#include "app/ui/collector/FormScheduleDownload.h"
#include "platform/gui/Timer.h"
#include "platform/vcl/ParamStr.h"
#include "tests/app/tasks/StandInTaskThreads.h"
#include "tests/support/SettledWrites.h"

FavouriteSearchWindow::FavouriteSearchWindow() {
    platform::SetCommandLineForTesting({"orbitClip3", "/nosplash"});
    application_.Title = "orbitClip3";
    application_.CreateForm(MainForm);
    // This object owns the task list instead of the application, so the global pointer is set here
    // by hand and cleared again in the destructor.
    taskList_.reset(new TTranscodingForm(nullptr, std::unique_ptr<TTaskThreadFactory>(new TStandInTaskThreads)));
    TranscodingForm = taskList_.get();
    TranscodingForm->tmTick->SetEnabled(false);
    application_.CreateForm(ScheduleDownloadForm);
    form = ScheduleDownloadForm;
    form->tmTick->SetInterval(0);
    form->tmAutoCopy->SetInterval(0);
}

FavouriteSearchWindow::~FavouriteSearchWindow() {
    taskList_.reset();
    TranscodingForm = nullptr;
    application_.Shutdown();
}

TScheduleTableRow FavouriteSearchWindow::AddSchedule(const std::wstring& name, int maxCount) {
    TScheduleTableRow schedule;
    schedule.name = name;
    schedule.command = EncodeScheduleCommand({{L"Method", L"YouTubeSearch"}, {L"Query", L"猫"}});
    schedule.format_name = L"ダウンロードのみ";
    schedule.max_count = maxCount;
    MainForm->GetScheduleDB()->AddSchedule(schedule);
    form->ReloadSchedules();
    // Waits for the write first, so that the selection below contains the new row, which is taken
    // as its last.
    SettleWrites();
    std::vector<TScheduleTableRow> rows;
    MainForm->GetScheduleDB()->SelectSchedules(&rows);
    return rows.back();
}
