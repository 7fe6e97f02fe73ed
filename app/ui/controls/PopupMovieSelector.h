#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QRectF>
#include <QWidget>

class QPainter;

// A small pop-up list of video titles that opens upwards from a point, highlights the title under
// the mouse and reports the one released on. A click outside hides it and goes nowhere else.
// Drawn in the palette's list colours (Base, Text, Highlight, HighlightedText) inside a thin
// border.
class TPopupMovieSelector : public QWidget {
public:
    struct TItem {
        std::wstring Text;
        QRectF Rect;    // in client coordinates (inside the border)
        int State = 0;  // 0 normal, 1 hot
    };

    // Hidden at first; `owner` keeps it and is its parent, but it is a window of its own.
    explicit TPopupMovieSelector(QWidget* owner);

    // While shown, the selector grows or shrinks at once.
    void AddItem(const std::wstring& text);
    void Clear();

    // Shows the selector with its bottom-left corner at the screen point.
    void PopupAt(int x, int y);

    // Added to each measured title; half of it is left free left of and above the text.
    int Margin() const { return margin_; }
    void SetMargin(int margin);

    // The index of the first item whose rectangle holds the client point (right and bottom edges
    // excluded); -1 for none.
    int HitTest(const QPoint& point) const;

    const std::vector<TItem>& Items() const { return items_; }
    int HotIndex() const { return hotIndex_; }
    // The one size of every item: the widest title, and the tallest one or the font's line spacing,
    // whichever is larger, each with the margin added.
    int ItemWidth() const { return itemWidth_; }
    int ItemHeight() const { return itemHeight_; }

    // Called after the selector hid itself on a release over an item.
    std::function<void(QObject* Sender, int Index)> OnItemSelected;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void LayoutItems();
    void FitToItems();
    void DrawItem(QPainter& canvas, int index);
    // Both ignore an index that names no item.
    void EnterItem(int index);
    void LeaveItem(int index);
    void LeaveHotItem();

    std::vector<TItem> items_;
    int hotIndex_ = -1;
    int itemWidth_ = 0;
    int itemHeight_ = 0;
    int margin_ = 4;
};
