/*
 * Maps add, modify and delete onto a QSystemTrayIcon and turns its signals into OnDoubleClick and
 * OnBalloonGone. Add and Modify share Apply, which sets picture and tip, shows the icon and starts
 * a balloon if asked; added_ keeps Modify from showing an icon that is not added. A balloon ends
 * through BalloonGone, called by balloonTimer_ or by a click on the balloon, whichever comes
 * first.
 */
#include "platform/gui/QtNotifyIcon.h"

#include <QCursor>
#include <QGuiApplication>

#include "platform/debug/DebugTrace.h"
#include "platform/text/Encoding.h"

namespace platform {
namespace {

QSystemTrayIcon::MessageIcon MessageIconOf(unsigned balloonIcon) {
    switch (balloonIcon) {
    case NIIF_INFO: return QSystemTrayIcon::Information;
    case NIIF_WARNING: return QSystemTrayIcon::Warning;
    case NIIF_ERROR: return QSystemTrayIcon::Critical;
    default: return QSystemTrayIcon::NoIcon;
    }
}

// The tray's signal carries no modifiers, so the keyboard is asked at that moment; Shift with Ctrl
// gives 1 | 4 = 5.
unsigned ShiftState() {
    const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
    return (modifiers & Qt::ShiftModifier ? 1u : 0u) | (modifiers & Qt::AltModifier ? 2u : 0u) |
           (modifiers & Qt::ControlModifier ? 4u : 0u);
}

}  // namespace

QtNotifyIcon::QtNotifyIcon(QObject* owner) : tray_(owner) {
    balloonTimer_.setSingleShot(true);
    balloonTimer_.setInterval(kBalloonMilliseconds);
    // Qt signals a click on a balloon but not its timeout; the timer stands in for that.
    QObject::connect(&balloonTimer_, &QTimer::timeout, [this] { BalloonGone(); });
    QObject::connect(&tray_, &QSystemTrayIcon::messageClicked, [this] {
        // Left running, the timer would report the same balloon gone a second time.
        balloonTimer_.stop();
        BalloonGone();
    });
    QObject::connect(&tray_, &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) { Activated(reason); });
}

QtNotifyIcon::~QtNotifyIcon() = default;

bool QtNotifyIcon::Add(const NotifyIconData& data) {
    // Set before Apply, which shows the icon only when added_ is true.
    added_ = true;
    Apply(data);
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtNotifyIcon::Modify(const NotifyIconData& data) {
    Apply(data);
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtNotifyIcon::Delete() {
    added_ = false;
    // A balloon still up at this point is not reported gone by the timer.
    balloonTimer_.stop();
    tray_.hide();
    return true;
}

void QtNotifyIcon::SetPopupMenu(QMenu* menu) { tray_.setContextMenu(menu); }

void QtNotifyIcon::Apply(const NotifyIconData& data) {
    tray_.setIcon(data.icon);
    tray_.setToolTip(data.hasTip ? QString::fromStdWString(data.tip) : QString());
    // Qt shows no icon without a picture; the place in the area waits for one.
    if (added_ && !data.icon.isNull()) tray_.show();
    if (!data.showBalloon) return;
    if (tray_.isVisible() && QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages()) {
        tray_.showMessage(QString::fromStdWString(data.balloonTitle), QString::fromStdWString(data.balloonText),
                          MessageIconOf(data.balloonIcon), kBalloonMilliseconds);
    } else {
        DebugTrace("balloon \"" + WideToUtf8(data.balloonTitle) + "\": " + WideToUtf8(data.balloonText));
    }
    // Started even when the text only went to the trace, so OnBalloonGone still follows. A new
    // balloon restarts the full time, and the one it replaces gets no report of its own.
    balloonTimer_.start();
}

void QtNotifyIcon::Activated(QSystemTrayIcon::ActivationReason reason) {
    int button;
    switch (reason) {
    case QSystemTrayIcon::DoubleClick: button = 0; break;
    case QSystemTrayIcon::MiddleClick: button = 2; break;
    // Single clicks and the right click that opens the menu are not passed on.
    default: return;
    }
    if (!OnDoubleClick) return;
    const QPoint cursor = QCursor::pos();
    OnDoubleClick({button, ShiftState(), cursor.x(), cursor.y()});
}

void QtNotifyIcon::BalloonGone() {
    if (OnBalloonGone) OnBalloonGone();
}

}  // namespace platform
