#pragma once

#include <QSystemTrayIcon>
#include <QTimer>

#include "platform/gui/NotifyIconHost.h"

namespace platform {

// The notification area through QSystemTrayIcon. Qt reports no double-click of the right or
// middle button; its double-click (left) and its middle click are the double-click. A right
// click opens the popup menu. A balloon counts as gone when it was clicked or its time ran out.
// Without a notification area the program runs on: the icon waits for one (Qt docks it when an
// area appears, and again after the area restarted), and balloons go to the debug trace.
class QtNotifyIcon : public NotifyIconHost {
public:
    // The QSystemTrayIcon is a child of `owner`, which must outlive this object.
    explicit QtNotifyIcon(QObject* owner = nullptr);
    ~QtNotifyIcon() override;
    QtNotifyIcon(const QtNotifyIcon&) = delete;
    QtNotifyIcon& operator=(const QtNotifyIcon&) = delete;

    // Whether a notification area is there to take it.
    bool Add(const NotifyIconData& data) override;
    bool Modify(const NotifyIconData& data) override;
    bool Delete() override;
    void SetPopupMenu(QMenu* menu) override;

    // How long a balloon stays up.
    static constexpr int kBalloonMilliseconds = 10000;

private:
    void Apply(const NotifyIconData& data);
    void Activated(QSystemTrayIcon::ActivationReason reason);
    void BalloonGone();

    QSystemTrayIcon tray_;
    QTimer balloonTimer_;
    bool added_ = false;
};

}  // namespace platform
