#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;
class QStyle;
class QWidget;
struct TVirtualNode;

// The texts of a list's cells laid out once for painting. A cell's text goes into the style's
// text rectangle less the focus frame's margin, elided at the right and aligned as the cell says,
// pixel for pixel as QPainter::drawText would put it there; but while the cell's text, size and
// look stay the same, painting it again asks the style for nothing and shapes nothing. Texts that
// drawText lays out otherwise (tabs, line breaks, right-to-left) are drawn by drawText.
class TCellTextCache {
public:
    TCellTextCache();
    ~TCellTextCache();
    TCellTextCache(const TCellTextCache&) = delete;
    TCellTextCache& operator=(const TCellTextCache&) = delete;

    // Draws the text of `cell` (column `column` of `node`) with the painter's font and pen.
    void Draw(QPainter& painter, const QStyleOptionViewItem& cell, const TVirtualNode* node, int column,
              const QStyle& style, const QWidget* widget);
    // Drops what was kept for the node, before it goes.
    void Forget(const TVirtualNode* node);

private:
    // What decides where a cell's text goes and how it is laid out.
    struct Key {
        QString text;
        QSize size;
        QFont font;
        QStyleOptionViewItem::ViewItemFeatures features;
        QSize decorationSize;
        QStyleOptionViewItem::Position decorationPosition = QStyleOptionViewItem::Left;
        Qt::Alignment displayAlignment;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        qint64 icon = 0;
        bool showDecorationSelected = false;
        bool operator==(const Key& other) const;
    };
    struct Cell;

    static Key KeyOf(const QPainter& painter, const QStyleOptionViewItem& cell);
    static void Prepare(Cell& kept, QPainter& painter, const QStyleOptionViewItem& cell, const QStyle& style,
                        const QWidget* widget);

    std::unordered_map<const TVirtualNode*, std::vector<std::unique_ptr<Cell>>> cells_;
};
