/*
 * Starts xdg-open detached and lets a watcher wait for its end. A start that fails shows the box
 * at once; a failing exit status is traced first, and the box is then queued for the main thread.
 */
#include "app/foundation/DesktopOpen.h"

#include "platform/debug/DebugTrace.h"
#include "platform/process/DetachedStart.h"
#include "platform/text/Format.h"
#include "platform/thread/MainThread.h"
#include "platform/ui/MessageBox.h"

namespace {

void TellNoProgram(const std::string& path) {
    platform::ShowMessageBox(platform::Format("開くプログラムが見つかりません。\n'%s'", path), "orbitClip3",
                             platform::MB_OK | platform::MB_ICONERROR);
}

}  // namespace

void OpenWithDesktop(const std::string& path) {
    platform::DetachedStartOptions options;
    // The callback keeps its own copy of the path, because it runs after this function has
    // returned.
    options.search = platform::ProgramSearch::PathOnly;
    // xdg-open may wait for the program it started; the watcher waits with it, never the window.
    options.onEnd = [path](int exitStatus) {
        if (exitStatus == 0) return;
        platform::DebugTrace(platform::Format("xdg-open %s ended with %d", path, exitStatus));
        platform::QueueOnMainThread([path] { TellNoProgram(path); });
    };
    if (platform::StartDetached("xdg-open", {"xdg-open", path}, "", options) != 0) TellNoProgram(path);
}
