#pragma once

#include <QCoreApplication>

#include "app/schedule/DownloadHistory.h"
#include "app/schedule/LiveScheduleDB.h"
#include "app/schedule/ScheduleDB.h"
#include "app/ui/FormMain.h"
#include "platform/thread/MainThread.h"

// Returns once the writes asked of the main window's databases have run, with what they asked of
// the main thread afterwards (their answers, the lists' reloads, the window messages those post)
// and the writes that asked for in turn. Main thread only.
inline void SettleWrites() {
    for (int quiet = 0; quiet < 2;) {
        MainForm->GetScheduleDB()->WaitForWrites();
        MainForm->GetLiveScheduleDB()->WaitForWrites();
        MainForm->GetDownloadHistory()->WaitForWrites();
        const bool ran = platform::CheckSynchronize();
        QCoreApplication::processEvents();
        quiet = ran ? 0 : quiet + 1;
    }
}
