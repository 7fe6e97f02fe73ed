/*
 * A pop-up list whose window is sized to its titles. LayoutItems measures the titles and stacks
 * equal rectangles from the client origin; FitToItems then sizes the window from those measures,
 * so the two run in that order. While the list is hidden, AddItem and Clear leave both to PopupAt.
 * Mouse moves keep hotIndex_ and the State of the item in step, and a release hides the list
 * before it reports the hot item.
 */
#include "app/ui/controls/PopupMovieSelector.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

TPopupMovieSelector::TPopupMovieSelector(QWidget* owner) : QWidget(owner, Qt::Popup) {
    // A click outside only closes the selector; it must not also reach what lies under it.
    setAttribute(Qt::WA_NoMouseReplay);
    // Without tracking, Qt sends moves only while a button is held, and hovering would highlight
    // nothing.
    setMouseTracking(true);
    // Leaves one pixel on each side for the border that paintEvent draws; contentsRect is the area
    // inside it.
    setContentsMargins(1, 1, 1, 1);
    hide();
}

void TPopupMovieSelector::AddItem(const std::wstring& text) {
    items_.push_back({text, QRectF(), 0});
    if (!isVisible()) return;
    LayoutItems();
    FitToItems();
    update();
}

void TPopupMovieSelector::Clear() {
    items_.clear();
    // The old index would name an item that is gone.
    hotIndex_ = -1;
    if (!isVisible()) return;
    LayoutItems();
    FitToItems();
    update();
}

void TPopupMovieSelector::PopupAt(int x, int y) {
    LayoutItems();
    FitToItems();
    // The window's own rectangle: a pop-up has no frame of the window manager's.
    setGeometry(x, y - height(), width(), height());
    show();
}

void TPopupMovieSelector::SetMargin(int margin) {
    if (margin == margin_) return;
    margin_ = margin;
    LayoutItems();
    FitToItems();
    update();
}

void TPopupMovieSelector::LayoutItems() {
    itemWidth_ = 0;
    // Titles drawn in other fonts than the selector's (a fallback for their script) may be taller
    // than its line: every item takes the tallest, so that none is cut and all stay one size.
    const QFontMetricsF metrics(font());
    qreal tallest = metrics.lineSpacing();
    for (const TItem& item : items_) {
        const QSizeF size = metrics.size(Qt::TextSingleLine, QString::fromStdWString(item.Text));
        itemWidth_ = static_cast<int>(std::max<qreal>(itemWidth_, margin_ + size.width()));
        tallest = std::max(tallest, size.height());
    }
    // With margin 4 and a tallest title of 15.2 the height is 19.2, rounded up to 20, so the third
    // item starts at y 40.
    itemHeight_ = static_cast<int>(std::ceil(margin_ + tallest));
    for (std::size_t i = 0; i < items_.size(); ++i) {
        items_[i].Rect = QRectF(0, static_cast<qreal>(i) * itemHeight_, itemWidth_, itemHeight_);
    }
}

void TPopupMovieSelector::FitToItems() {
    // The bottom edge stays where it was.
    const int oldHeight = contentsRect().height();
    const QMargins border = contentsMargins();
    const int newHeight = static_cast<int>(items_.size()) * itemHeight_;
    const QRect old = geometry();
    // The borders are the same before and after, so comparing inner heights is enough: going from
    // three items of 20 to four moves the top up by 20 and adds 20 to the height.
    setGeometry(old.x(), old.y() + oldHeight - newHeight, itemWidth_ + border.left() + border.right(),
                newHeight + border.top() + border.bottom());
}

int TPopupMovieSelector::HitTest(const QPoint& point) const {
    const qreal x = point.x(), y = point.y();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const QRectF& r = items_[i].Rect;
        // Half-open ranges give a shared edge to one item: with items 20 high, y 20 belongs to
        // item 1, not to item 0.
        if (x >= r.left() && x < r.left() + r.width() && y >= r.top() && y < r.top() + r.height()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TPopupMovieSelector::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    canvas.setPen(palette().color(QPalette::Text));
    // A one-pixel pen draws the right and bottom lines one pixel beyond the rectangle's size, so
    // it is shrunk to stay inside the widget.
    canvas.drawRect(rect().adjusted(0, 0, -1, -1));
    const QRect client = contentsRect();
    canvas.fillRect(client, palette().color(QPalette::Base));
    // From here on, item rectangles can be used as they are, being relative to the client area.
    canvas.translate(client.topLeft());
    for (std::size_t i = 0; i < items_.size(); ++i) DrawItem(canvas, static_cast<int>(i));
}

void TPopupMovieSelector::DrawItem(QPainter& canvas, int index) {
    const TItem& item = items_[index];
    const int half = margin_ / 2;
    const QRectF textRect(item.Rect.x() + half, item.Rect.y() + half, item.Rect.width() - half,
                          item.Rect.height() - half);
    const QString text = QString::fromStdWString(item.Text);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    if (item.State == 0) {
        canvas.setPen(palette().color(QPalette::Text));
        canvas.drawText(textRect, flags, text);
    } else if (item.State == 1) {
        canvas.fillRect(item.Rect, palette().color(QPalette::Highlight));
        canvas.setPen(palette().color(QPalette::HighlightedText));
        canvas.drawText(textRect, flags, text);
    }
}

void TPopupMovieSelector::EnterItem(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    items_[index].State = 1;
    update();
}

void TPopupMovieSelector::LeaveItem(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    items_[index].State = 0;
    update();
}

void TPopupMovieSelector::LeaveHotItem() {
    if (hotIndex_ == -1) return;
    LeaveItem(hotIndex_);
    hotIndex_ = -1;
}

void TPopupMovieSelector::mouseMoveEvent(QMouseEvent* event) {
    // Mouse positions are relative to the widget, item rectangles to the area inside the border.
    const int index = HitTest(event->position().toPoint() - contentsRect().topLeft());
    if (index == hotIndex_) return;
    LeaveHotItem();
    if (index == -1) return;
    hotIndex_ = index;
    EnterItem(index);
}

void TPopupMovieSelector::leaveEvent(QEvent*) { LeaveHotItem(); }

void TPopupMovieSelector::mouseReleaseEvent(QMouseEvent*) {
    // Copied first: hiding may bring a leave event, which resets hotIndex_.
    const int index = hotIndex_;
    hide();
    if (OnItemSelected && index >= 0) OnItemSelected(this, index);
}
