/*
 * Checks that text drawn through the cell text cache matches drawText pixel for pixel. Each case
 * becomes a style option that is drawn once by the reference function and twice through the cache,
 * on equal blank images with the same font and pen. One node and one cell serve the whole list of
 * cases, so a layout kept for the case before must not be used for the next.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <string>
#include <vector>

#include "platform/gui/CellTextCache.h"
#include "platform/gui/VirtualNode.h"

namespace {

struct Case {
    const char* text;
    Qt::Alignment alignment;
    QRect cell;
    // When false, Qt's common style shrinks the text rectangle to the text's own size and aligns
    // it in the cell, so the last case starts from another rectangle.
    bool showDecorationSelected = true;
};

QStyleOptionViewItem CellOption(const Case& c, const QFont& font) {
    QStyleOptionViewItem cell;
    cell.rect = c.cell;
    cell.text = QString::fromUtf8(c.text);
    cell.font = font;
    cell.features = QStyleOptionViewItem::HasDisplay;
    cell.displayAlignment = c.alignment;
    cell.showDecorationSelected = c.showDecorationSelected;
    // Assigning the font does not update the option's metrics, which the style measures with.
    cell.fontMetrics = QFontMetrics(font);
    return cell;
}

// Larger than the cells, which end at x 154 and y 26 at most, so text that spills out of its cell
// shows up as a difference.
QImage Blank() {
    QImage image(260, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// The cell's text as the list drew it before it kept any: the style's text rectangle less the
// focus frame's margin, the text elided at the right, drawText.
QImage DrawnByDrawText(const QStyleOptionViewItem& cell) {
    QImage image = Blank();
    QPainter painter(&image);
    painter.setFont(cell.font);
    painter.setPen(Qt::black);
    const QStyle& style = *QApplication::style();
    // With a frame margin of 2, for example, margin is 3 and a text rectangle 150 wide leaves 144
    // for the text.
    const int margin = style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, nullptr) + 1;
    const QRect rect =
        style.subElementRect(QStyle::SE_ItemViewItemText, &cell, nullptr).adjusted(margin, 0, -margin, 0);
    painter.drawText(rect, static_cast<int>(cell.displayAlignment),
                     painter.fontMetrics().elidedText(cell.text, Qt::ElideRight, rect.width()));
    return image;
}

QImage DrawnFromCache(TCellTextCache& cache, const TVirtualNode* node, const QStyleOptionViewItem& cell) {
    QImage image = Blank();
    QPainter painter(&image);
    painter.setFont(cell.font);
    painter.setPen(Qt::black);
    cache.Draw(painter, cell, node, 3, *QApplication::style(), nullptr);
    return image;
}

// One cell of one node shows one case after the other: each new text, size or alignment is laid
// out anew, and a repaint of the same cell from what was kept gives the same pixels.
TEST(CellTextCacheTest, EveryTextLandsOnTheSamePixelsAsDrawTextPutsIt) {
    const QRect row(4, 6, 150, 20);
    // Odd sizes leave a remainder when text is centred, so both ways of drawing must round alike.
    const QRect oddRow(4, 6, 97, 19);
    const QRect lowRow(4, 6, 150, 9);  // lower than the text: clipped
    const QRect narrow(4, 6, 30, 20);  // elided
    const std::vector<Case> cases = {
        {"ベンチマーク動画 第12回", Qt::AlignLeft | Qt::AlignVCenter, row},
        {"ベンチマーク動画 第12回", Qt::AlignLeft | Qt::AlignVCenter, oddRow},
        {"ベンチマーク動画 第12回", Qt::AlignLeft | Qt::AlignVCenter, narrow},
        {"12.3%", Qt::AlignHCenter | Qt::AlignVCenter, row},
        {"12.3%", Qt::AlignHCenter | Qt::AlignVCenter, oddRow},
        {"1.50MB/1024.00MB", Qt::AlignRight | Qt::AlignVCenter, row},
        {"1.50MB/1024.00MB", Qt::AlignRight | Qt::AlignVCenter, narrow},
        {"  spaces around  ", Qt::AlignRight | Qt::AlignVCenter, row},
        {"gjpqy ÅÉ", Qt::AlignLeft | Qt::AlignVCenter, lowRow},
        {"gjpqy ÅÉ", Qt::AlignLeft | Qt::AlignBottom, row},
        {"", Qt::AlignLeft | Qt::AlignVCenter, row},
        {"a\ttab", Qt::AlignLeft | Qt::AlignVCenter, row},
        {"two\nlines", Qt::AlignLeft | Qt::AlignVCenter, row},
        {"http://host3.example/watch?v=1234", Qt::AlignLeft | Qt::AlignVCenter, row, false},
    };
    const TVirtualNode node;
    for (const int pixels : {12, 13}) {
        QFont font = QApplication::font();
        font.setPixelSize(pixels);
        // A new cache for each font size: the first drawing of a case lays the text out, the
        // second finds it kept.
        TCellTextCache cache;
        for (const Case& c : cases) {
            const QStyleOptionViewItem cell = CellOption(c, font);
            const QImage expected = DrawnByDrawText(cell);
            EXPECT_EQ(DrawnFromCache(cache, &node, cell), expected) << c.text << " at " << pixels << " px, first";
            EXPECT_EQ(DrawnFromCache(cache, &node, cell), expected) << c.text << " at " << pixels << " px, kept";
        }
    }
}

}  // namespace
