#pragma once

#include <functional>

#include <QWidgetAction>

class QMenu;
class QPainter;

// A menu item whose owner draws it: an action of one QMenu shown as a widget at least of the
// given size and as wide as the menu. The widget paints through OnAdvancedDrawItem, selected while
// the item is the menu's active one; the mouse over it makes it active, and a click closes the
// menu and triggers the item, as the menu does for its own items.
class TOwnerDrawnMenuItem : public QWidgetAction {
public:
    TOwnerDrawnMenuItem(QMenu* menu, const QString& caption, QSize size);

    std::function<void(QAction* Item, QPainter& Canvas, const QRect& Rect, bool Selected)> OnAdvancedDrawItem;
};
