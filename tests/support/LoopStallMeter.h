#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

// The longest time the main thread went without turning its event loop while the meter lived: the
// largest gap between two runs of a 10 ms timer. For the GUI tests (a Qt application object).
class LoopStallMeter {
public:
    LoopStallMeter() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start(10);
    }
    qint64 LongestMs() const { return longest_; }

private:
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};
