#pragma once

#include <QSocketNotifier>
#include <memory>

// SIGTERM and SIGHUP, what a desktop session sends its programs when it ends (and what `kill`
// sends), end a GUI program as Windows' log-off did: its main form is closed through its close
// query, which may refuse (the program then runs on), and the program ends as after any close of
// its main form; without a main form the loop of the application object
// (platform/gui/GuiApplication.h) ends. The handler only writes the signal to a pipe; the Qt loop
// reads it and acts on the main thread. A signal that comes before the loop runs waits in the
// pipe.
namespace platform {

class EndSessionSignals {
public:
    // Installs the handlers; on the main thread, after the QApplication. One at a time.
    EndSessionSignals();
    // Restores the handlers that were there before.
    ~EndSessionSignals();
    EndSessionSignals(const EndSessionSignals&) = delete;
    EndSessionSignals& operator=(const EndSessionSignals&) = delete;

private:
    void Received();

    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace platform
