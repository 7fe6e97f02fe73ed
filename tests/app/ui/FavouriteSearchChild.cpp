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

#include "app/ui/collector/FormScheduleDownload.h"
#include "platform/gui/QtApplication.h"
#include "platform/gui/QtDispatcher.h"
#include "tests/support/FavouriteSearchWindow.h"
#include "tests/support/ScriptedCollectors.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const int videos = std::atoi(argv[1]);
    const int intervalMs = std::atoi(argv[2]);
    if (videos < 1 || intervalMs < 0) return 2;

    platform::QtApplication qt(argc, argv);
    const platform::QtDispatcher dispatcher;
    ScriptedCollectors collectors;
    FavouriteSearchWindow window;
    TScheduleDownloadForm* form = window.form;

    std::vector<TMovieEntry> entries;
    for (int n = 1; n <= videos; ++n) {
        const std::wstring id = std::to_wstring(n);
        entries.push_back({L"http://www.youtube.com/watch?v=kill" + id, L"動画" + id, L"", L"", L"1:00"});
    }
    collectors.Script({.Entries = std::move(entries), .Interval = std::chrono::milliseconds(intervalMs)});

    const TScheduleTableRow schedule = window.AddSchedule(L"中断", videos);

    QAbstractItemModel* list = form->vstDownloadQueue->model();
    QObject::connect(list, &QAbstractItemModel::rowsInserted, list, [list] {
        std::printf("listed %d\n", list->rowCount());
        std::fflush(stdout);
    });
    form->ExecuteSchedule(schedule);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&collectors, &loop] {
        if (!collectors.Runs().empty() && collectors.Runs().back().Ended) loop.quit();
    });
    poll.start(20);
    loop.exec();
    std::printf("ended\n");
    std::fflush(stdout);
    return 0;
}
