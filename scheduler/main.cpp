// Scheduler: the tray program that hands due favourite searches and reservations to the main
// program. A second one ends at once with -1 (255).
#include <QIcon>

#include "common/MutexNames.h"
#include "platform/gui/EndSessionSignals.h"
#include "platform/gui/ProgramMessageBoxes.h"
#include "platform/gui/QtApplication.h"
#include "platform/gui/QtDispatcher.h"
#include "platform/ipc/NamedMutex.h"
#include "scheduler/SchedulerEntry.h"

int main(int argc, char** argv) {
    bool existed = false;
    const auto mutex = platform::NamedMutex::Create(mutexnames::kScheduler, &existed);
    if (!mutex || existed) return 255;

    platform::QtApplication qtApplication(argc, argv);
    QApplication::setWindowIcon(QIcon(":/MAINICON"));
    platform::QtDispatcher dispatcher;
    platform::ProgramMessageBoxes messageBoxes;
    platform::EndSessionSignals endSession;
    return RunScheduler();
}
