#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <fstream>

#include "platform/debug/SanitizedBuild.h"

// The longest a window's loop may stand still while work runs beside it: what a user notices as a
// freeze. A sanitizer makes the code on the main thread ten to twenty times slower (a gap of 20 ms
// took 400 ms under AddressSanitizer), so there the bound is wider; a parse or a wait on the main
// thread still takes seconds, and many more under a sanitizer.
constexpr qint64 kLongestStallMs = kSanitizedBuild ? 1000 : 100;

// The longest time the main thread went without turning its event loop while the meter lived (the
// largest gap between two runs of a 10 ms timer), less the time it waited for a CPU meanwhile: a
// loaded machine is no stall of the program's. For the GUI tests (a Qt application object).
class LoopStallMeter {
public:
    LoopStallMeter() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            const qint64 waited = RunQueueWaitMs();
            longest_ = std::max(longest_, now - last_ - (waited - lastWaited_));
            last_ = now;
            lastWaited_ = waited;
        });
        clock_.start();
        timer_.start(10);
    }
    qint64 LongestMs() const { return longest_; }

private:
    // The milliseconds the calling thread has waited for a CPU while it could run.
    static qint64 RunQueueWaitMs() {
        std::ifstream schedstat("/proc/thread-self/schedstat");
        long long running = 0, waiting = 0;
        schedstat >> running >> waiting;
        return waiting / 1000000;
    }

    QElapsedTimer clock_;
    QTimer timer_;
    qint64 last_ = 0;
    qint64 lastWaited_ = RunQueueWaitMs();
    qint64 longest_ = 0;
};
