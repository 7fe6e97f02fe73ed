/*
 * Keeps, for each node and column, the placed, elided and shaped text of a cell, so that
 * repainting an unchanged cell only draws. Draw compares a key of everything that affects the
 * layout and calls Prepare when it differs. Prepare either builds a one-line QTextLayout or leaves
 * it empty, and Draw then falls back to drawText. Forget has to be called when a node goes, since
 * nodes are known by address only.
 */
#include "platform/gui/CellTextCache.h"

#include <QPainter>
#include <QStyle>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>

namespace {

// drawText's width for a line that is never wrapped.
constexpr qreal kUnwrappedLineWidth = 0x01000000;

// Whether drawText would lay the text out as one line of its own characters: it turns tabs into
// spaces and line breaks into further lines.
bool IsPlainLine(const QString& text) {
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x9C || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
}

}  // namespace

struct TCellTextCache::Cell {
    Key key;
    // Relative, so that a cell that only moved, as in scrolling, keeps its layout.
    QRect textRect;  // from the cell's top left
    QString elided;
    std::unique_ptr<QTextLayout> layout;  // none: drawn by drawText
    // The advance places the drawing and the natural width places the bounds used for clipping.
    // The two can differ, for example with trailing spaces.
    qreal advance = 0;
    qreal width = 0;
    qreal height = 0;
};

bool TCellTextCache::Key::operator==(const Key& other) const {
    return text == other.text && size == other.size && font == other.font && features == other.features &&
           decorationSize == other.decorationSize && decorationPosition == other.decorationPosition &&
           displayAlignment == other.displayAlignment && direction == other.direction && icon == other.icon &&
           showDecorationSelected == other.showDecorationSelected;
}

// Constructor and destructor are defined here, where Cell is complete, because destroying the
// map's unique_ptr members needs the full type.
TCellTextCache::TCellTextCache() = default;
TCellTextCache::~TCellTextCache() = default;

// The cell's position and the painter's pen are left out on purpose: both are applied at drawing,
// so a change of either needs no new layout.
TCellTextCache::Key TCellTextCache::KeyOf(const QPainter& painter, const QStyleOptionViewItem& cell) {
    return {cell.text,
            cell.rect.size(),
            painter.font(),
            cell.features,
            cell.decorationSize,
            cell.decorationPosition,
            cell.displayAlignment,
            painter.layoutDirection(),
            cell.icon.cacheKey(),
            cell.showDecorationSelected};
}

void TCellTextCache::Prepare(Cell& kept, QPainter& painter, const QStyleOptionViewItem& cell, const QStyle& style,
                             const QWidget* widget) {
    // Qt's common style insets item text by the same margin plus one pixel. With a metric of 2, a
    // text rectangle 100 wide leaves 94 for the text.
    const int margin = style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect rect = style.subElementRect(QStyle::SE_ItemViewItemText, &cell, widget).adjusted(margin, 0, -margin, 0);
    kept.textRect = rect.translated(-cell.rect.topLeft());
    kept.elided = painter.fontMetrics().elidedText(cell.text, Qt::ElideRight, rect.width());
    // The Cell may hold an earlier text's layout. It must go before the early return below, or
    // Draw would paint the old text instead of using drawText.
    kept.layout.reset();
    kept.advance = kept.width = kept.height = 0;
    if (painter.layoutDirection() != Qt::LeftToRight ||
        (cell.displayAlignment & (Qt::AlignJustify | Qt::AlignAbsolute)) || !IsPlainLine(kept.elided)) {
        return;
    }
    // As drawText lays out one line: its height is the line's own, fallback fonts included.
    kept.layout = std::make_unique<QTextLayout>(kept.elided, painter.font());
    // Without this QTextLayout drops most of its shaping after endLayout, and each draw would have
    // to shape the text again.
    kept.layout->setCacheEnabled(true);
    QTextOption option;
    option.setTextDirection(painter.layoutDirection());
    kept.layout->setTextOption(option);
    kept.layout->beginLayout();
    QTextLine line = kept.layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(kUnwrappedLineWidth);
        line.setPosition(QPointF(0, 0));
        kept.advance = line.horizontalAdvance();
        kept.width = line.naturalTextWidth();
        kept.height = line.ascent() + line.descent();
    }
    kept.layout->endLayout();
}

void TCellTextCache::Draw(QPainter& painter, const QStyleOptionViewItem& cell, const TVirtualNode* node, int column,
                          const QStyle& style, const QWidget* widget) {
    std::vector<std::unique_ptr<Cell>>& row = cells_[node];
    // A negative column shares slot 0 with column 0.
    const auto at = static_cast<std::size_t>(std::max(column, 0));
    if (row.size() <= at) row.resize(at + 1);
    std::unique_ptr<Cell>& kept = row[at];
    Key key = KeyOf(painter, cell);
    // A changed key refills the existing Cell, so a slot holds only its latest layout.
    if (!kept || !(kept->key == key)) {
        if (!kept) kept = std::make_unique<Cell>();
        kept->key = std::move(key);
        Prepare(*kept, painter, cell, style, widget);
    }
    const QRect rect = kept->textRect.translated(cell.rect.topLeft());
    if (!kept->layout) {
        painter.drawText(rect, static_cast<int>(cell.displayAlignment), kept->elided);
        return;
    }
    // drawText's offsets: the bounds by the line's natural width, the drawing by its advance.
    const Qt::Alignment alignment = cell.displayAlignment;
    qreal top = 0;
    if (alignment & Qt::AlignBottom) top = rect.height() - kept->height;
    else if (alignment & Qt::AlignVCenter) top = (rect.height() - kept->height) / 2;
    qreal boundsLeft = 0;
    qreal left = 0;
    if (alignment & Qt::AlignRight) {
        boundsLeft = rect.width() - kept->width;
        left = rect.width() - kept->advance;
    } else if (alignment & Qt::AlignHCenter) {
        boundsLeft = (rect.width() - kept->width) / 2;
        left = (rect.width() - kept->advance) / 2;
    }
    const QRectF bounds(rect.x() + boundsLeft, rect.y() + top, kept->width, kept->height);
    // Clipping is set only when the text reaches outside its rectangle, which spares the usual
    // cell a save and restore of the painter.
    const bool clip = !rect.contains(bounds.toRect());
    if (clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    kept->layout->draw(&painter, QPointF(rect.x() + left, rect.y() + top));
    if (clip) painter.restore();
}

// Without this the layouts of removed nodes would stay in memory as long as the cache.
void TCellTextCache::Forget(const TVirtualNode* node) { cells_.erase(node); }
