/*
 * Passes a QTimer's timeout on to OnTimer. A changed interval or enabled state goes through
 * Update, which stops the timer and starts it again if it may run.
 */
#include "platform/gui/Timer.h"

TTimer::TTimer(QObject* owner) : QObject(owner) {
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        if (OnTimer) OnTimer(this);
    });
    Update();
}

void TTimer::SetInterval(int milliseconds) {
    if (milliseconds == interval_) return;
    interval_ = milliseconds;
    Update();
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Update();
}

void TTimer::Update() {
    timer_.stop();
    if (enabled_ && interval_ > 0) timer_.start(interval_);
}
