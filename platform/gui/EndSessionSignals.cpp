/*
 * Turns termination signals into an ordinary close on the Qt main loop. OnSignal writes a byte to
 * a pipe, a socket notifier wakes the loop, and Received closes the main form or ends the
 * application. The pipe and the saved handlers are shared at file scope, as a signal handler gets
 * no object, so only one instance can exist.
 */
#include "platform/gui/EndSessionSignals.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <stdexcept>

#include "platform/gui/Form.h"
#include "platform/gui/GuiApplication.h"

namespace platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};

// Read end, then write end; -1 while no instance exists.
int pipeEnds[2] = {-1, -1};
struct sigaction previous[std::size(kSignals)];

void OnSignal(int signal) {
    // The interrupted code may be about to read errno, so the handler must leave it as it was.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a signal that ends the program.
    [[maybe_unused]] const ssize_t written = write(pipeEnds[1], &byte, 1);
    errno = saved;
}

}  // namespace

EndSessionSignals::EndSessionSignals() {
    if (pipeEnds[0] >= 0) throw std::logic_error("EndSessionSignals: one at a time");
    // Non-blocking matters at both ends: a full pipe cannot stall the handler, and the read loop
    // in Received ends once the pipe is empty.
    if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("EndSessionSignals: no pipe");
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Received(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous[i]);
}

EndSessionSignals::~EndSessionSignals() {
    // The old handlers return first, so that OnSignal cannot write to a closed descriptor. The
    // notifier goes before the descriptor it watches.
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous[i], nullptr);
    notifier_.reset();
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void EndSessionSignals::Received() {
    unsigned char received[16];
    // Emptying the pipe lets several waiting signals cause one close.
    while (read(pipeEnds[0], received, sizeof received) > 0) {}
    TGuiApplication* application = TGuiApplication::Instance();
    if (!application) return;
    if (TCustomForm* mainForm = application->MainForm()) {
        mainForm->Close();
    } else {
        application->Terminate();
    }
}

}  // namespace platform
