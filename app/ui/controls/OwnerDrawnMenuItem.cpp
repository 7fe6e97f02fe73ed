#include "app/ui/controls/OwnerDrawnMenuItem.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

class TItemWidget : public QWidget {
public:
    TItemWidget(TOwnerDrawnMenuItem& item, QMenu& menu, QSize size) : QWidget(&menu), item_(item), menu_(menu) {
        // As wide as the menu's widest item: the menu gives each item its whole row.
        setMinimumSize(size);
        setFixedHeight(size.height());
        setMouseTracking(true);
        // Keyboard moves change the active item without an event of their own here.
        connect(&menu, &QMenu::hovered, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!item_.OnAdvancedDrawItem) return;
        QPainter canvas(this);
        item_.OnAdvancedDrawItem(&item_, canvas, rect(), menu_.activeAction() == &item_);
    }
    void enterEvent(QEnterEvent*) override { Activate(); }
    void mouseMoveEvent(QMouseEvent*) override { Activate(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
        menu_.hide();
        item_.trigger();
    }

private:
    void Activate() {
        if (menu_.activeAction() == &item_) return;
        menu_.setActiveAction(&item_);
        update();
    }

    TOwnerDrawnMenuItem& item_;
    QMenu& menu_;
};

}  // namespace

TOwnerDrawnMenuItem::TOwnerDrawnMenuItem(QMenu* menu, const QString& caption, QSize size) : QWidgetAction(menu) {
    setText(caption);
    setDefaultWidget(new TItemWidget(*this, *menu, size));
}
