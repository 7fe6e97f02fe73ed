// The program a kill test stops mid-search: the favourite-search window with the real main window
// and its databases (the settings folder of the environment), offscreen, running one schedule
// whose test collector reports argv[1] new videos ("http://www.youtube.com/watch?v=kill1" on), one
// every argv[2] ms. It writes "listed N" whenever the download queue's list has grown to N rows,
// and "ended" once the run is over.
//
//     favourite_search_child VIDEOS INTERVAL_MS

#include <QAbstractItemModel>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/schedule/ScheduleCommand.h"
#include "app/schedule/ScheduleDB.h"
#include "app/ui/FormMain.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/collector/FormScheduleDownload.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/QtApplication.h"
#include "platform/gui/QtDispatcher.h"
#include "platform/gui/Timer.h"
#include "platform/vcl/ParamStr.h"
#include "tests/app/tasks/StandInTaskThreads.h"
#include "tests/support/ScriptedCollectors.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const int videos = std::atoi(argv[1]);
    const int intervalMs = std::atoi(argv[2]);
    if (videos < 1 || intervalMs < 0) return 2;

    platform::QtApplication qt(argc, argv);
    const platform::QtDispatcher dispatcher;
    platform::SetCommandLineForTesting({"orbitClip3", "/nosplash"});
    ScriptedCollectors collectors;
    TGuiApplication application;
    application.Title = "orbitClip3";
    application.CreateForm(MainForm);
    FormPtr<TTranscodingForm> taskList(
        new TTranscodingForm(nullptr, std::unique_ptr<TTaskThreadFactory>(new TStandInTaskThreads)));
    TranscodingForm = taskList.get();
    TranscodingForm->tmTick->SetEnabled(false);
    application.CreateForm(ScheduleDownloadForm);
    TScheduleDownloadForm* form = ScheduleDownloadForm;
    // Nothing leaves the queue: no tick turns a video into a task.
    form->tmTick->SetInterval(0);
    form->tmAutoCopy->SetInterval(0);

    std::vector<TMovieEntry> entries;
    for (int n = 1; n <= videos; ++n) {
        const std::wstring id = std::to_wstring(n);
        entries.push_back({L"http://www.youtube.com/watch?v=kill" + id, L"動画" + id, L"", L"", L"1:00"});
    }
    collectors.Script({.Entries = std::move(entries), .Interval = std::chrono::milliseconds(intervalMs)});

    TScheduleTableRow schedule;
    schedule.name = L"中断";
    schedule.command = EncodeScheduleCommand({{L"Method", L"YouTubeSearch"}, {L"Query", L"猫"}});
    schedule.format_name = L"ダウンロードのみ";
    schedule.max_count = videos;
    MainForm->GetScheduleDB()->AddSchedule(schedule);
    std::vector<TScheduleTableRow> rows;
    MainForm->GetScheduleDB()->SelectSchedules(&rows);

    QAbstractItemModel* list = form->vstDownloadQueue->model();
    QObject::connect(list, &QAbstractItemModel::rowsInserted, list, [list] {
        std::printf("listed %d\n", list->rowCount());
        std::fflush(stdout);
    });
    form->ExecuteSchedule(rows.back());
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&collectors, &loop] {
        if (!collectors.Runs().empty() && collectors.Runs().back().Ended) loop.quit();
    });
    poll.start(20);
    loop.exec();
    std::printf("ended\n");
    std::fflush(stdout);

    taskList.reset();
    TranscodingForm = nullptr;
    application.Shutdown();
    return 0;
}
