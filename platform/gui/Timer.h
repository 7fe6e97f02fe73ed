#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

// The VCL's timer: OnTimer every Interval milliseconds while Enabled (both the defaults, 1000 ms
// and enabled, as the designer sets them). An interval of 0 never fires. Changing either starts
// the interval anew. Main thread only; bind OnTimer with Bind.
class TTimer : public QObject {
public:
    explicit TTimer(QObject* owner = nullptr);

    int Interval() const { return interval_; }
    void SetInterval(int milliseconds);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    std::function<void(QObject* Sender)> OnTimer;

private:
    void Update();

    QTimer timer_;
    int interval_ = 1000;
    bool enabled_ = true;
};
