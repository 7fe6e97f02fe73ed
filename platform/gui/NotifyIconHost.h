#pragma once

#include <QIcon>
#include <functional>
#include <string>

class QMenu;

// The desktop's notification area for one icon, as the shell served it to Shell_NotifyIcon: the
// icon is added, modified with its picture, tip and balloon, and deleted; the area tells of
// double-clicks and of the end of a balloon. Main thread only.
namespace platform {

// The balloon's icon.
enum NotifyBalloonIcon : unsigned { NIIF_NONE = 0, NIIF_INFO = 1, NIIF_WARNING = 2, NIIF_ERROR = 3 };

struct NotifyIconData {
    QIcon icon;
    bool hasTip = false;
    std::wstring tip;
    // Shows the balloon, again when it is still up.
    bool showBalloon = false;
    std::wstring balloonTitle;
    std::wstring balloonText;
    unsigned balloonIcon = NIIF_NONE;
};

// A double-click: the button (0 left, 1 right, 2 middle), the shift state (1 Shift, 2 Alt,
// 4 Ctrl) and the cursor in screen coordinates.
struct NotifyIconClick {
    int button = 0;
    unsigned shift = 0;
    int x = 0;
    int y = 0;
};

class NotifyIconHost {
public:
    virtual ~NotifyIconHost() = default;

    // Whether the area took the call.
    virtual bool Add(const NotifyIconData& data) = 0;
    virtual bool Modify(const NotifyIconData& data) = 0;
    virtual bool Delete() = 0;
    // The menu that a right click opens (not owned); nullptr for none.
    virtual void SetPopupMenu(QMenu* menu) = 0;

    std::function<void(const NotifyIconClick& click)> OnDoubleClick;
    // The balloon was hidden, timed out or clicked.
    std::function<void()> OnBalloonGone;
};

}  // namespace platform
