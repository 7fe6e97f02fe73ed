/*
 * Reaches the main program through its window, and for requests starts the program first when no
 * window is found. A start has two waits: for the ready mutex, then for the window itself. Both
 * use the injected sleep and block the caller, for about 35 seconds of sleeping at worst. Schedule
 * notices take the short way and are dropped when no window is there.
 */
#include "scheduler/MainProgramClient.h"

#include "common/CopyDataRequest.h"
#include "common/MutexNames.h"
#include "common/WindowMessageNames.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/process/ProgramPath.h"

namespace {

std::unique_ptr<platform::WindowChannelClient> FindMainWindow() {
    return platform::WindowChannelClient::Find(windowmessages::kMainWindowClass, windowmessages::kMainWindowCaption);
}

}  // namespace

TMainProgramClient::TMainProgramClient(StartProgram startProgram, Sleep sleep)
    : startProgram_(std::move(startProgram)), sleep_(std::move(sleep)) {}

std::unique_ptr<platform::WindowChannelClient> TMainProgramClient::FindOrLaunchMainProgram() {
    if (auto window = FindMainWindow()) return window;
    // A failed start returns at once, without going through the waits.
    if (!LaunchMainProgram() || !WaitMainProgramReady()) return nullptr;
    for (int look = 0; look < 50; ++look) {
        // The sleep comes before each look, so 50 looks cover 5 seconds.
        sleep_(100);
        if (auto window = FindMainWindow()) return window;
    }
    return nullptr;
}

bool TMainProgramClient::LaunchMainProgram() {
    const std::string folder = platform::ProgramFolder();
    if (folder.empty() || !startProgram_) return false;
    return startProgram_(folder + "/orbitClip3", {"/nosplash"}, folder);
}

bool TMainProgramClient::WaitMainProgramReady() {
    for (int attempt = 1;; ++attempt) {
        if (platform::NamedMutex::Exists(mutexnames::kReady)) return true;
        // The 31st check fails without another sleep: 31 checks, 30 pauses, 30 seconds.
        if (attempt == 31) return false;
        sleep_(1000);
    }
}

bool TMainProgramClient::SendRequest(std::uint64_t kind, std::int64_t id) {
    const auto window = FindOrLaunchMainProgram();
    if (!window) return false;
    window->SendCopyData(kind, EncodeCopyDataRequest({12, id}));
    return true;
}

void TMainProgramClient::PostScheduleUpdated() {
    if (const auto window = FindMainWindow()) window->PostMessage(windowmessages::kScheduleUpdated, 0, 0);
}

void TMainProgramClient::OpenReservationForm() {
    const auto window = FindOrLaunchMainProgram();
    if (!window) return;
    // This pause comes before the message whether the window was already there or has just been
    // started.
    sleep_(100);
    window->PostMessage(windowmessages::kOpenReservationForm, 0, 0);
}
