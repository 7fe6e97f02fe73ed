#pragma once

#include <vector>

#include <QPointer>

class QVBoxLayout;
class QWidget;

// The dock manager of a panel into which whole windows are docked: a docked window fills the
// panel, without a grabber strip beside it, so it looks like a part of the window around it.
// Docking takes the window out of its own top-level window into the panel, under a layout
// without margins; hidden docked windows take no room. Nothing is ever undocked, but a window may
// be docked into another site, and back.
class TNoGrabberDockTree {
public:
    explicit TNoGrabberDockTree(QWidget* dockSite);
    TNoGrabberDockTree(const TNoGrabberDockTree&) = delete;
    TNoGrabberDockTree& operator=(const TNoGrabberDockTree&) = delete;

    // Docks `control` (hidden afterwards, as a re-parented window is); a docked one stays where it is.
    void InsertControl(QWidget* control);

    // The windows docked here that still exist and were not docked elsewhere since, in docking
    // order.
    std::vector<QWidget*> DockClients() const;

private:
    QPointer<QWidget> dockSite_;
    QPointer<QVBoxLayout> layout_;
    std::vector<QPointer<QWidget>> clients_;
};
