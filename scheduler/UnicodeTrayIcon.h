#pragma once

#include <QIcon>
#include <functional>
#include <memory>
#include <string>

#include "platform/gui/NotifyIconHost.h"

class QMenu;

// The Scheduler's icon in the notification area, with Japanese tip and balloon texts. Its tip is
// the application's title. The texts keep the lengths the notification area took: the tip 127,
// the balloon title 63 and the balloon text 255 UTF-16 units; longer ones are cut. From
// ShowBalloon until the area tells that the balloon went, every update shows the balloon again.
// Main thread only.
class TUnicodeTrayIcon {
public:
    // (sender, button: 0 left, 1 right, 2 middle, shift state, cursor x, y in screen coordinates)
    using TTrayMouseEvent = std::function<void(TUnicodeTrayIcon* Sender, int Button, unsigned Shift, int X, int Y)>;

    // Registers the icon, still without a picture, with the area.
    explicit TUnicodeTrayIcon(std::unique_ptr<platform::NotifyIconHost> shell);
    // Takes the icon out of the area.
    ~TUnicodeTrayIcon();
    TUnicodeTrayIcon(const TUnicodeTrayIcon&) = delete;
    TUnicodeTrayIcon& operator=(const TUnicodeTrayIcon&) = delete;

    // A null icon is ignored.
    void SetIcon(const QIcon& icon);
    void SetBalloonText(const std::wstring& text);
    void SetBalloonTitle(const std::wstring& title);
    // `flags` is the balloon's icon (platform::NIIF_INFO and its kin).
    void ShowBalloon(unsigned flags);
    bool UpdateIcon();

    // The menu a right click opens; not owned, nullptr for none.
    void SetPopupMenu(QMenu* menu);

    // A double-click with any button (platform/gui/QtNotifyIcon.h says which clicks are that).
    TTrayMouseEvent OnDblClick;

private:
    void BalloonGone();

    std::unique_ptr<platform::NotifyIconHost> shell_;
    platform::NotifyIconData data_;
};
