// orbitClip3: the main program. One instance per user: a second one asks the first to come
// forward and ends with -1 (status 255) without touching any setting or file.
#include <QIcon>

#include "app/sites/SiteRegistrations.h"
#include "app/ui/ProgramEntry.h"
#include "app/ui/browser/BrowserProfile.h"
#include "common/MutexNames.h"
#include "common/WindowMessageNames.h"
#include "platform/gui/EndSessionSignals.h"
#include "platform/gui/ProgramMessageBoxes.h"
#include "platform/gui/QtApplication.h"
#include "platform/gui/QtDispatcher.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/WindowChannelClient.h"

int main(int argc, char** argv) {
    // Held for the whole run, dropped last; the recorder runs only while it exists.
    bool existed = false;
    auto instance = platform::NamedMutex::Create(mutexnames::kMainApp, &existed);
    if (!instance) return -1;
    if (existed) {
        instance.reset();
        const auto running =
            platform::WindowChannelClient::Find(windowmessages::kMainWindowClass, windowmessages::kMainWindowCaption);
        if (running) running->Activate();
        return -1;
    }

    platform::QtApplication qtApplication(argc, argv);
    QApplication::setWindowIcon(QIcon(":/IMAGE/ICON_ORBITCLIP16_PNG"));
    platform::QtDispatcher dispatcher;
    platform::ProgramMessageBoxes messageBoxes;
    platform::EndSessionSignals endSession;
    // The sites the tasks download from.
    const TSiteRegistrations sites;
    // The embedded browsers' profile: made at the first page, deleted after the windows.
    const TBrowserProfile browserProfile;
    return RunMainProgram();
}
