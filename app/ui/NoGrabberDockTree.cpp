/*
 * Windows are re-parented into one vertical layout of the panel and remembered in a list that is
 * only added to. Whether a window is still docked here is read from its present parent, and
 * guarded pointers turn null when a window is destroyed.
 */
#include "app/ui/NoGrabberDockTree.h"

#include <algorithm>

#include <QVBoxLayout>
#include <QWidget>

TNoGrabberDockTree::TNoGrabberDockTree(QWidget* dockSite) : dockSite_(dockSite), layout_(new QVBoxLayout(dockSite)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void TNoGrabberDockTree::InsertControl(QWidget* control) {
    if (!control || !dockSite_ || !layout_) return;
    if (control->parentWidget() == dockSite_) return;
    // The plain Widget type drops the window flag; with that kept, the control would stay a
    // top-level window in spite of its parent.
    control->setParent(dockSite_, Qt::Widget);
    layout_->addWidget(control);
    // A window that was docked elsewhere meanwhile comes back.
    if (std::find(clients_.begin(), clients_.end(), control) == clients_.end()) clients_.push_back(control);
}

std::vector<QWidget*> TNoGrabberDockTree::DockClients() const {
    std::vector<QWidget*> clients;
    for (const QPointer<QWidget>& client : clients_) {
        if (client && client->parentWidget() == dockSite_) clients.push_back(client);
    }
    return clients;
}
