/*
 * Paints a skin picture in code from its table entry: the entry's key selects a painter, and the
 * painter is run once for each cell of a vertical strip. DrawSkinPicture looks the key up in the
 * map held by Painters, and DrawCells creates the image, sets up the QPainter and calls the
 * painter with a clipped cell and its index. Factories such as TextButton, GlyphButton, Tab and
 * Frame return closures that carry their text, glyph or colours and read the index as a visual
 * state. Glyphs are smaller callables that draw into a box in a given colour, and they can be
 * wrapped or combined. Frame painters also take sizing margins from the shared margin table and
 * erase their centre as the last step.
 */
#include "tools/skingen/SkinPictures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string_view>
#include <vector>

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// The look: cool grey-blue plates and frames that sit on the light-blue window gradient and the
// grey docked panels, dark text, blue for what is hot or pressed.
const QColor kText(31, 45, 61);
// Also serves as a signal: Star and WithBadge compare the colour they are given with this exact
// value to decide whether to drop their own accent colours. A disabled glyph therefore has to be
// passed this colour unchanged.
const QColor kDisabledText(168, 168, 168);

// The size is cut to whole pixels, so 12.9 gives a 12 pixel font. The family is the one main
// checks for before it draws anything.
QFont UiFont(double pixelSize, bool bold = false) {
    QFont font("IPAGothic");
    font.setPixelSize(static_cast<int>(pixelSize));
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// The largest size up to `pixelSize` at which the text fits the width.
QFont FittingFont(const QString& text, double pixelSize, double width, bool bold = false) {
    QFont font = UiFont(pixelSize, bold);
    // Shrinks one pixel at a time and measures again, because text width does not scale exactly
    // with font size. The loop stops at 6 even if the text is still too wide: a 12 pixel label
    // tries 12, 11 and so on down to 6, and what sticks out after that is clipped.
    while (pixelSize > 6 && QFontMetricsF(font).horizontalAdvance(text) > width) {
        pixelSize -= 1;
        font = UiFont(pixelSize, bold);
    }
    return font;
}

struct PlateLook {
    QColor top;
    QColor bottom;
    QColor border;
    QColor text;
};

// Cells 0 to 3 of a button: normal, hot, down, disabled.
PlateLook PlateOf(int state) {
    // Values other than 1, 2 and 3 fall into the default, so a fifth cell would look like the
    // normal one.
    switch (state) {
    case 1: return {QColor(255, 255, 255), QColor(207, 227, 250), QColor(79, 134, 198), kText};
    case 2: return {QColor(188, 210, 236), QColor(227, 237, 248), QColor(47, 100, 168), kText};
    case 3: return {QColor(244, 244, 244), QColor(236, 236, 236), QColor(196, 196, 196), kDisabledText};
    default: return {QColor(255, 255, 255), QColor(221, 227, 234), QColor(138, 153, 170), kText};
    }
}

void DrawPlate(QPainter& p, const QRectF& cell, int state, double radius = 3) {
    const PlateLook look = PlateOf(state);
    // A one-pixel pen is centred on its path, so moving the path in by half a pixel makes the
    // border cover whole pixels. A cell spanning 0 to 24 gets a path from 0.5 to 23.5 and a border
    // on rows 0 and 23; without the inset, half of the border would fall outside the cell's clip
    // and the rest would be blurred.
    const QRectF body = cell.adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0, look.top);
    fill.setColorAt(1, look.bottom);
    p.setPen(QPen(look.border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(body, radius, radius);
    // Pressed and disabled plates stay flat, which sets them apart from the raised normal and hot
    // ones.
    if (state != 2 && state != 3) {
        // A faint gloss on the upper half.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 90));
        // One pixel further in with a radius one smaller, so the gloss nests inside the border and
        // leaves it untinted. For a body 23 high the gloss is 10.5 high.
        p.drawRoundedRect(QRectF(body.left() + 1, body.top() + 1, body.width() - 2, body.height() / 2 - 1), radius - 1,
                          radius - 1);
    }
}

// Contents of a pressed plate move one pixel down and right.
QRectF ContentRect(const QRectF& cell, int state) { return state == 2 ? cell.translated(1, 1) : cell; }

void DrawLabel(QPainter& p, const QRectF& rect, const QString& text, const QColor& colour, double pixelSize,
               bool bold = false, Qt::Alignment alignment = Qt::AlignCenter) {
    // Keeps 4 pixels free, which is 2 on each side when the text is centred: a rectangle 60 wide
    // gives the text 56. With left alignment the whole reserve ends up on the right.
    p.setFont(FittingFont(text, pixelSize, rect.width() - 4, bold));
    p.setPen(colour);
    p.drawText(rect, alignment | Qt::TextSingleLine, text);
}

using CellPainter = std::function<void(QPainter&, const QRectF& cell, int index)>;

// Cell i starts at i * Height / Cells, counted from the top, so a strip 96 high with 4 cells has
// cells at 0, 24, 48 and 72. Painters get coordinates within the whole image, not relative to
// their cell, and must offset from the cell's own edges.
QImage DrawCells(const TSkinImageEntry& entry, const CellPainter& paint) {
    QImage image(entry.Width, entry.Height, QImage::Format_ARGB32);
    // A QImage made from a size has undefined pixels, so it must be cleared before painting; this
    // is also what keeps undrawn areas transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double cellHeight = static_cast<double>(entry.Height) / entry.Cells;
    for (int i = 0; i < entry.Cells; ++i) {
        // Painters may leave the font, pen, antialiasing or composition mode changed. WindowFrame,
        // for example, ends in Clear mode, and without this save and restore pair its second cell
        // would be erased instead of drawn.
        p.save();
        const QRectF cell(0, i * cellHeight, entry.Width, cellHeight);
        // Keeps a painter inside its own cell. EditLabel and Tab rely on this: they draw shapes
        // that run past the cell edge on purpose so that the clip cuts them open.
        p.setClipRect(cell);
        paint(p, cell, i);
        p.restore();
    }
    return image;
}

// --- Buttons ---------------------------------------------------------------------------------

CellPainter TextButton(const QString& text, double pixelSize, bool bold = false) {
    // Captures by value, since the closure is kept in the painter map long after the factory's
    // parameters are gone. The same holds for the other factories here.
    return [=](QPainter& p, const QRectF& cell, int state) {
        DrawPlate(p, cell, state);
        DrawLabel(p, ContentRect(cell, state), text, PlateOf(state).text, pixelSize, bold);
    };
}

using Glyph = std::function<void(QPainter&, const QRectF& box, const QColor& colour)>;

// A plate with a glyph and an optional text beside it, the pair centred.
CellPainter GlyphButton(const Glyph& glyph, double glyphSize, const QString& text = {}, double pixelSize = 12,
                        bool bold = false) {
    return [=](QPainter& p, const QRectF& cell, int state) {
        DrawPlate(p, cell, state);
        const QRectF content = ContentRect(cell, state);
        const QColor colour = PlateOf(state).text;
        // With no text the glyph alone is centred on the content, and no room is set aside for a
        // label.
        if (text.isEmpty()) {
            const QRectF box(content.center().x() - glyphSize / 2, content.center().y() - glyphSize / 2, glyphSize,
                             glyphSize);
            glyph(p, box, state == 3 ? kDisabledText : colour);
            return;
        }
        // The 10 pixels are the 4 pixel gap between glyph and text plus 6 pixels of margin. With a
        // 22 pixel glyph in a cell 150 wide, 118 pixels remain for the text.
        const QFont font = FittingFont(text, pixelSize, content.width() - glyphSize - 10, bold);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
        // Glyph, gap and measured text are centred as one unit. With a 22 pixel glyph and text 100
        // wide the unit is 126 wide, so it starts 63 left of the centre and the text starts 37
        // left of it.
        const double left = content.center().x() - (glyphSize + 4 + textWidth) / 2;
        glyph(p, QRectF(left, content.center().y() - glyphSize / 2, glyphSize, glyphSize),
              state == 3 ? kDisabledText : colour);
        p.setFont(font);
        p.setPen(colour);
        // The 2 extra pixels keep the rectangle slightly wider than the measured text, so rounding
        // does not cut off its end.
        p.drawText(QRectF(left + glyphSize + 4, content.top(), textWidth + 2, content.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    };
}

// Cell 0 released, cell 1 latched; the other cells are never drawn.
CellPainter ToggleButton(const QString& text) {
    return [=](QPainter& p, const QRectF& cell, int index) {
        if (index > 1) return;
        // Maps the latched cell to the pressed look of the plate, which also moves its label by
        // one pixel through ContentRect.
        const int state = index == 1 ? 2 : 0;
        DrawPlate(p, cell, state);
        DrawLabel(p, ContentRect(cell, state), text, index == 1 ? QColor(20, 60, 120) : kText, 12, index == 1);
    };
}

// Cell 0 off, cell 1 on.
CellPainter CheckBox(const QString& text) {
    return [=](QPainter& p, const QRectF& cell, int on) {
        // The path is 12 by 12 and the pen adds half a pixel on each side, which makes a box 13
        // pixels wide and high, hence the 13 in the centring. In a cell 17 high the path starts at
        // 2 + 0.5 = 2.5 and the border fills whole pixels from 2 to 15.
        const QRectF box(cell.left() + 2.5, cell.top() + (cell.height() - 13) / 2 + 0.5, 12, 12);
        QLinearGradient fill(box.topLeft(), box.bottomLeft());
        fill.setColorAt(0, on ? QColor(214, 230, 250) : QColor(255, 255, 255));
        fill.setColorAt(1, on ? QColor(184, 208, 240) : QColor(228, 233, 239));
        p.setPen(QPen(on ? QColor(47, 100, 168) : QColor(111, 132, 153), 1));
        p.setBrush(fill);
        p.drawRoundedRect(box, 2, 2);
        if (on) {
            QPainterPath tick;
            // The tick goes from the left middle to a low point and up to the top right. With the
            // box at (2.5, 2.5) its points are (5, 8.5), (7.5, 11.5) and (12.5, 5).
            tick.moveTo(box.left() + 2.5, box.center().y());
            tick.lineTo(box.left() + 5, box.bottom() - 3);
            tick.lineTo(box.right() - 2, box.top() + 2.5);
            p.setPen(QPen(QColor(30, 80, 150), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        }
        // The box ends 15 pixels into the cell, so starting the text at 19 leaves a gap of 4. The
        // same offset is taken off the width so that fitting works with the room that is left.
        DrawLabel(p, QRectF(cell.left() + 19, cell.top(), cell.width() - 19, cell.height()), text, kText, 12, false,
                  Qt::AlignLeft | Qt::AlignVCenter);
    };
}

// --- Glyphs ----------------------------------------------------------------------------------

void FillPath(QPainter& p, const QPainterPath& path, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
}

// The head fills the full height of one half of the box, and the shaft takes the middle 40 percent
// of the other. In a box 13 high the shaft runs from 3.9 to 9.1. Both directions share one outline
// with the sides swapped.
Glyph Arrow(bool right) {
    return [=](QPainter& p, const QRectF& b, const QColor& colour) {
        QPainterPath path;
        const double mid = b.center().y();
        const double tipX = right ? b.right() : b.left();
        const double baseX = right ? b.center().x() : b.center().x();
        path.moveTo(tipX, mid);
        path.lineTo(baseX, b.top());
        path.lineTo(baseX, b.top() + b.height() * 0.3);
        path.lineTo(right ? b.left() : b.right(), b.top() + b.height() * 0.3);
        path.lineTo(right ? b.left() : b.right(), b.bottom() - b.height() * 0.3);
        path.lineTo(baseX, b.bottom() - b.height() * 0.3);
        path.lineTo(baseX, b.bottom());
        path.closeSubpath();
        FillPath(p, path, colour);
    };
}

// The base is set in by 20 percent of the width and the tip by 10 percent. In a box 14 wide,
// pointing right, the base is at 2.8 and the tip at 12.6.
Glyph Triangle(bool right) {
    return [=](QPainter& p, const QRectF& b, const QColor& colour) {
        QPainterPath path;
        path.moveTo(right ? b.left() + b.width() * 0.2 : b.right() - b.width() * 0.2, b.top());
        path.lineTo(right ? b.right() - b.width() * 0.1 : b.left() + b.width() * 0.1, b.center().y());
        path.lineTo(right ? b.left() + b.width() * 0.2 : b.right() - b.width() * 0.2, b.bottom());
        path.closeSubpath();
        FillPath(p, path, colour);
    };
}

// Has the plain Glyph signature, so it can be passed to GlyphButton directly and also serves as
// the download badge. In a box 8 high the flat edge is at 2 and the tip at 6.4.
void DownTriangle(QPainter& p, const QRectF& b, const QColor& colour) {
    QPainterPath path;
    path.moveTo(b.left(), b.top() + b.height() * 0.25);
    path.lineTo(b.right(), b.top() + b.height() * 0.25);
    path.lineTo(b.center().x(), b.bottom() - b.height() * 0.2);
    path.closeSubpath();
    FillPath(p, path, colour);
}

void Refresh(QPainter& p, const QRectF& b, const QColor& colour) {
    const QRectF ring = b.adjusted(2, 2, -2, -2);
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // starts at 100 degrees, just left of the top, and sweeps 290 to end at 30 degrees, which
    // leaves a gap at the upper right for the arrow head.
    p.drawArc(ring, 100 * 16, 290 * 16);
    QPainterPath head;
    // Approximates the arc's starting point: on a ring of radius 5, the 100 degree mark lies about
    // 0.9 left of the centre and almost level with the top. The head is built from fixed pixel
    // offsets, so it does not scale with the box.
    const QPointF start(ring.center().x() - 1, ring.top());
    head.moveTo(start + QPointF(4, -4));
    head.lineTo(start + QPointF(4, 4));
    head.lineTo(start + QPointF(-1, 0));
    head.closeSubpath();
    FillPath(p, head, colour);
}

void Cross(QPainter& p, const QRectF& b, const QColor& colour) {
    p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
    // The inset leaves room for the round caps, which reach 1.1 pixels beyond the ends of the
    // lines.
    const QRectF c = b.adjusted(2, 2, -2, -2);
    p.drawLine(c.topLeft(), c.bottomRight());
    p.drawLine(c.topRight(), c.bottomLeft());
}

void Star(QPainter& p, const QRectF& b, const QColor& colour) {
    QPainterPath path;
    const QPointF c = b.center();
    const double outer = b.width() / 2, inner = outer * 0.45;
    // Ten points, 36 degrees apart, alternate between the outer and inner radius, starting
    // straight up because y grows downwards. A box 12 wide gives radii of 6 and 2.7.
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? outer : inner;
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const QPointF point(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle));
        if (i == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    path.closeSubpath();
    // The star is amber whatever colour is asked for, except on a disabled plate, where it turns
    // grey with the text.
    FillPath(p, path, colour == kDisabledText ? colour : QColor(230, 170, 30));
}

// A film frame with a down arrow (download a video) or a note (audio).
void Film(QPainter& p, const QRectF& b, const QColor& colour) {
    p.setPen(QPen(colour, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(b.adjusted(1, 3, -1, -3), 2, 2);
    for (int i = 0; i < 4; ++i) {
        // Dividing by 3.5 and not by 3 pulls the last hole in from the frame's right side. In a
        // box 18 wide the holes start at 3, 6.4, 9.9 and 13.3, so the last one ends at 15.3, while
        // the frame line runs at 17.
        const double x = b.left() + 3 + i * (b.width() - 6) / 3.5;
        p.fillRect(QRectF(x, b.top() + 4.5, 2, 2), colour);
        p.fillRect(QRectF(x, b.bottom() - 6.5, 2, 2), colour);
    }
    // The mark in the middle is a triangle pointing right. The sign that tells downloading from
    // converting is added around this glyph by WithBadge.
    Triangle(true)(p, QRectF(b.center().x() - 3, b.center().y() - 3.5, 7, 7), colour);
}

void Note(QPainter& p, const QRectF& b, const QColor& colour) {
    p.setPen(QPen(colour, 1.8));
    // The stem stands at 45 percent of the width and ends level with the middle of the note head,
    // on its right side. In a box 18 wide the stem is at 8.1 and the head spans 1 to 9.1.
    p.drawLine(QPointF(b.left() + b.width() * 0.45, b.bottom() - 4), QPointF(b.left() + b.width() * 0.45, b.top() + 1));
    p.drawLine(QPointF(b.left() + b.width() * 0.45, b.top() + 1), QPointF(b.right() - 1, b.top() + 4));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(b.left() + 1, b.bottom() - 7, b.width() * 0.45, 6));
}

Glyph WithBadge(const Glyph& base, bool download) {
    return [=](QPainter& p, const QRectF& b, const QColor& colour) {
        // The base glyph gives up 4 pixels on the right, yet the badge is 8 wide, so the two
        // overlap a little. In a box 22 wide the base ends at 18 and the badge starts at 14; the
        // badge is drawn second so that it stays on top.
        base(p, b.adjusted(0, 0, -4, 0), colour);
        const QColor accent = colour == kDisabledText ? colour : QColor(47, 100, 168);
        const QRectF badge(b.right() - 8, b.bottom() - 9, 8, 9);
        if (download) {
            DownTriangle(p, badge, accent);
        } else {
            // Enlarged by one pixel on each side because Refresh sets its ring in by 2. The 8 by 9
            // badge becomes 10 by 11 and the ring 6 by 7.
            Refresh(p, badge.adjusted(-1, -1, 1, 1), accent);
        }
    };
}

// --- Window parts ----------------------------------------------------------------------------

// The caption buttons: a white glyph on the frame's blue, lit when hot, darker when down.
CellPainter WindowButton(const Glyph& glyph, bool close) {
    return [=](QPainter& p, const QRectF& cell, int state) {
        const QRectF body = cell.adjusted(1.5, 1.5, -1.5, -1.5);
        // The other cells get no plate, only the glyph on a transparent ground, so what lies
        // beneath the button shows through.
        if (state == 1 || state == 2) {
            // The close button uses solid reds; the others use translucent white or dark blue, so
            // they tint what is beneath them.
            QColor fill = close ? QColor(214, 72, 64) : QColor(255, 255, 255, 70);
            if (state == 2) fill = close ? QColor(160, 40, 34) : QColor(0, 20, 60, 80);
            p.setPen(QPen(QColor(255, 255, 255, 120), 1));
            p.setBrush(fill);
            p.drawRoundedRect(body, 3, 3);
        }
        // A 9 pixel box lands on whole pixels when the cell's width and height are odd: a cell 19
        // wide has its centre at 9.5 and the box runs from 5 to 14.
        const QRectF box(cell.center().x() - 4.5, cell.center().y() - 4.5, 9, 9);
        glyph(p, state == 2 ? box.translated(0.5, 0.5) : box, Qt::white);
    };
}

void MaximizeGlyph(QPainter& p, const QRectF& b, const QColor& colour) {
    p.setPen(QPen(colour, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(b.adjusted(0.5, 0.5, -0.5, -0.5));
    p.fillRect(QRectF(b.left(), b.top(), b.width(), 2), colour);
}

void MinimizeGlyph(QPainter& p, const QRectF& b, const QColor& colour) {
    p.fillRect(QRectF(b.left() + 1, b.bottom() - 2, b.width() - 2, 2), colour);
}

void CloseGlyph(QPainter& p, const QRectF& b, const QColor& colour) {
    // Square caps extend each stroke by 0.9 pixels beyond its ends, which is why the ends are set
    // in from the box corners.
    p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(QPointF(b.left() + 1, b.top() + 1), QPointF(b.right() - 1, b.bottom() - 1));
    p.drawLine(QPointF(b.right() - 1, b.top() + 1), QPointF(b.left() + 1, b.bottom() - 1));
}

// Returns a reference into the table, or to a function-level static for an unknown key, so the
// result stays valid after the call. A mistyped key raises no error; it just yields the default
// margins.
const TSizingMargins& MarginsOf(std::string_view key) {
    for (const TSkinMarginEntry& entry : SkinMarginTable) {
        if (entry.Key == key) return entry.Margins;
    }
    static const TSizingMargins none;
    return none;
}

// With margins of 4 left and 6 right, a cell 30 wide has a centre 20 wide starting at 4. Margins
// that add up to more than the cell would give a negative size.
QRectF CentreOf(const QRectF& cell, const TSizingMargins& m) {
    return QRectF(cell.left() + m.Left, cell.top() + m.Top, cell.width() - m.Left - m.Right,
                  cell.height() - m.Top - m.Bottom);
}

// The main window's border: a blue caption band as high as the top margin, thin sides and
// bottom, the top corners rounded as the window's region is; cell 0 active, cell 1 inactive.
CellPainter WindowFrame() {
    return [](QPainter& p, const QRectF& cell, int inactive) {
        const TSizingMargins& m = MarginsOf("Window_Frame");
        const QColor bandTop = inactive ? QColor(172, 182, 196) : QColor(92, 138, 198);
        const QColor bandBottom = inactive ? QColor(136, 148, 164) : QColor(48, 95, 160);
        const QColor side = inactive ? QColor(142, 154, 171) : QColor(59, 106, 168);
        const QColor outline = inactive ? QColor(95, 107, 122) : QColor(29, 63, 110);
        QPainterPath outer;
        // The rounded rectangle and the square one below it overlap. With the default odd-even
        // rule the overlap would count as a hole; winding fill keeps it solid, and simplified()
        // then merges both into one outline, rounded at the top and square at the bottom.
        outer.setFillRule(Qt::WindingFill);
        outer.addRoundedRect(cell, 5, 5);
        outer.addRect(cell.adjusted(0, 10, 0, 0));
        outer = outer.simplified();
        QLinearGradient band(cell.topLeft(), QPointF(cell.left(), cell.top() + m.Top));
        band.setColorAt(0, bandTop);
        band.setColorAt(1, bandBottom);
        p.setPen(Qt::NoPen);
        // The whole shape is first filled in the side colour, then the same path is filled again
        // with the gradient, clipped to the top margin. Using one path for both keeps the rounded
        // corners identical.
        p.setBrush(side);
        p.drawPath(outer);
        p.save();
        // Intersecting keeps the cell's own clip in force; replacing it would let later cells be
        // touched.
        p.setClipRect(QRectF(cell.left(), cell.top(), cell.width(), m.Top), Qt::IntersectClip);
        p.setBrush(band);
        p.drawPath(outer);
        p.restore();
        // A light line along the top, an outline, and a thin light edge around the client area.
        p.setPen(QPen(QColor(255, 255, 255, 90), 1));
        // The line sits in the second pixel row, directly below the outline, and stays 5 pixels
        // clear of each end to miss the rounded corners.
        p.drawLine(QPointF(cell.left() + 5, cell.top() + 1.5), QPointF(cell.right() - 5, cell.top() + 1.5));
        p.setPen(QPen(outline, 1));
        p.setBrush(Qt::NoBrush);
        QPainterPath rim;
        rim.setFillRule(Qt::WindingFill);
        rim.addRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        // The same shape as the fill, moved in by half a pixel so that the outline covers whole
        // pixels. Merging the two parts matters even more here, as otherwise their inner edges
        // would be stroked too.
        rim.addRect(cell.adjusted(0.5, 10.5, -0.5, -0.5));
        p.drawPath(rim.simplified());
        const QRectF centre = CentreOf(cell, m);
        p.setPen(QPen(inactive ? QColor(200, 206, 214) : QColor(143, 176, 216), 1));
        // Half a pixel outside the centre, so the line lies wholly in the margins and survives the
        // erasing that follows.
        p.drawRect(centre.adjusted(-0.5, -0.5, 0.5, 0.5));
        // Clear mode erases whatever colour is given. It has to come last, since the fills above
        // cover the centre as well.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillRect(centre, Qt::transparent);
    };
}

// Nested one-pixel rings from the outside in, as wide as the margins; the centre stays clear. The
// outer ring's corners are cut on the rounded sides; a square side joins a neighbouring control.
void DrawRings(QPainter& p, const QRectF& cell, const TSizingMargins& m, const std::vector<QColor>& rings,
               bool roundLeft, bool roundRight) {
    // The rings are whole-pixel rectangles, so smoothing is switched off to keep their edges hard.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (std::size_t i = 0; i < rings.size(); ++i) {
        const int inset = static_cast<int>(i);
        // Each ring is a full rectangle painted over the one before, so only a one-pixel rim of
        // the earlier colour remains. The inset is capped at each side's margin: three rings on a
        // margin of 1 get insets 0, 1 and 1, and on that side only the outermost colour is left
        // once the centre is cleared.
        const QRect r = cell.toRect().adjusted(std::min(inset, m.Left), std::min(inset, m.Top),
                                               -std::min(inset, m.Right), -std::min(inset, m.Bottom));
        p.setPen(Qt::NoPen);
        p.setBrush(rings[i]);
        p.drawRect(r);
    }
    if (!rings.empty()) {
        // Corner pixels cleared for a softer outline.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        // For a QRect, right() and bottom() name the last pixel inside, so a cell 20 wide gives 19
        // and the corner pixels are addressed directly. With QRectF the same call would give 20.
        const QRect r = cell.toRect();
        if (roundLeft) {
            p.fillRect(QRect(r.left(), r.top(), 1, 1), Qt::transparent);
            p.fillRect(QRect(r.left(), r.bottom(), 1, 1), Qt::transparent);
        }
        if (roundRight) {
            p.fillRect(QRect(r.right(), r.top(), 1, 1), Qt::transparent);
            p.fillRect(QRect(r.right(), r.bottom(), 1, 1), Qt::transparent);
        }
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    // Removes the solid fill the innermost ring left in the middle. It runs even when there are no
    // rings.
    p.fillRect(CentreOf(cell, m), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// The closure stores only a view of the key, so the key must outlive it, as a string literal does.
// Margins are looked up at drawing time, and the cell index is ignored, so all cells of a frame
// look alike.
CellPainter Frame(std::string_view key, std::vector<QColor> rings, bool roundLeft, bool roundRight) {
    return
        [=](QPainter& p, const QRectF& cell, int) { DrawRings(p, cell, MarginsOf(key), rings, roundLeft, roundRight); };
}

// Sunken: two darker lines on the left and top, one light line on the right and bottom.
CellPainter ControlFrame() {
    return [](QPainter& p, const QRectF& cell, int) {
        const TSizingMargins& m = MarginsOf("Control_Frame");
        p.setRenderHint(QPainter::Antialiasing, false);
        const QRect r = cell.toRect();
        // The light colour is laid over the whole cell first. The dark strips then stop short of
        // the right and bottom margins, so the light line keeps those two sides and their corners.
        p.fillRect(r, QColor(184, 194, 204));
        p.fillRect(QRect(r.left(), r.top(), r.width() - m.Right, m.Top), QColor(141, 156, 173));
        p.fillRect(QRect(r.left(), r.top(), m.Left, r.height() - m.Bottom), QColor(141, 156, 173));
        // The second line sits one pixel in from the outer edge. It shows only where the left and
        // top margins are at least 2; with a margin of 1 it would fall into the centre and be
        // erased.
        p.fillRect(QRect(r.left() + 1, r.top() + 1, r.width() - 1 - m.Right, 1), QColor(195, 204, 214));
        p.fillRect(QRect(r.left() + 1, r.top() + 1, 1, r.height() - 1 - m.Bottom), QColor(195, 204, 214));
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillRect(CentreOf(cell, m), Qt::transparent);
    };
}

// The label box left of an edit: a filled plate, rounded on the left, joined on the right.
CellPainter EditLabel() {
    return [](QPainter& p, const QRectF& cell, int) {
        // The right side is pushed 1.5 pixels past the cell, so the clip removes the right border
        // and most of the rounding there.
        const QRectF body = cell.adjusted(0.5, 0.5, 1.5, -0.5);
        QLinearGradient fill(body.topLeft(), body.bottomLeft());
        fill.setColorAt(0, QColor(238, 242, 247));
        fill.setColorAt(1, QColor(213, 221, 231));
        p.setPen(QPen(QColor(138, 160, 184), 1));
        p.setBrush(fill);
        p.drawRoundedRect(body, 2.5, 2.5);
        p.setRenderHint(QPainter::Antialiasing, false);
        // Draws the seam in the last pixel column in place of the clipped border, leaving the top
        // and bottom border pixels untouched.
        p.fillRect(QRectF(cell.right() - 1, cell.top() + 1, 1, cell.height() - 2), QColor(176, 192, 208));
    };
}

// A tab: normal and hot lie lower, the active one stands taller and opens into the panel below.
// The top of the cell stays clear: the option and reservation buttons sit there above the last tabs.
CellPainter Tab(const QString& text) {
    return [=](QPainter& p, const QRectF& cell, int state) {
        // Only three states exist for a tab; further cells stay transparent.
        if (state > 2) return;
        const bool active = state == 2;
        const double top = active ? 9.5 : 12.5;
        // The height is chosen so that the body ends half a pixel below the cell. An active tab in
        // a cell 35 high starts at 9.5, is 26 high and ends at 35.5.
        const QRectF body(cell.left() + 0.5, cell.top() + top, cell.width() - 1, cell.height() - top + 0.5);
        QPainterPath shape;
        // The 5 extra pixels push the lower rounded corners and the bottom border out of the cell,
        // where they are clipped. That is what leaves the tab open at the bottom.
        shape.addRoundedRect(body.adjusted(0, 0, 0, 5), 4, 4);
        QLinearGradient fill(body.topLeft(), body.bottomLeft());
        if (active) {
            fill.setColorAt(0, QColor(255, 255, 255));
            fill.setColorAt(1, QColor(235, 235, 235));
        } else if (state == 1) {
            fill.setColorAt(0, QColor(230, 238, 248));
            fill.setColorAt(1, QColor(201, 216, 234));
        } else {
            fill.setColorAt(0, QColor(211, 220, 232));
            fill.setColorAt(1, QColor(183, 197, 214));
        }
        p.setPen(QPen(state == 1 ? QColor(95, 134, 184) : QColor(127, 147, 171), 1));
        p.setBrush(fill);
        p.drawPath(shape);
        DrawLabel(p, body.adjusted(2, 0, -2, 0), text, active ? QColor(20, 40, 70) : kText, 12, active);
    };
}

// --- Pictures of their own ---------------------------------------------------------------------

void OrbitMark(QPainter& p, const QRectF& b) {
    // The gradient's centre is moved up and to the left, so the ball appears lit from there.
    QRadialGradient planet(b.center() - QPointF(b.width() * 0.12, b.height() * 0.12), b.width() * 0.45);
    planet.setColorAt(0, QColor(140, 190, 255));
    planet.setColorAt(1, QColor(30, 80, 170));
    p.setPen(Qt::NoPen);
    p.setBrush(planet);
    const double r = b.width() * 0.3;
    p.drawEllipse(b.center(), r, r);
    p.save();
    // Moving the origin to the centre first makes the rotation turn the ellipse about the planet's
    // middle. The restore matters because Logo and Splash go on to draw text with the same
    // painter.
    p.translate(b.center());
    p.rotate(-25);
    // The stroke grows with the mark but never drops below 1.2 pixels, which applies to marks
    // narrower than 14.4. A 16 pixel icon gets about 1.3 and the 130 pixel splash mark about 10.8.
    p.setPen(QPen(QColor(255, 160, 40), std::max(1.2, b.width() / 12)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0, 0), b.width() * 0.48, b.height() * 0.2);
    p.restore();
}

// The program's name, left in `box`: "orbitClip" in white over a shadow `shadowOffset` pixels
// down and right, then the "3" in orange, `gap` pixels after it.
void Wordmark(QPainter& p, const QRectF& box, const QFont& font, const QColor& shadow, double shadowOffset,
              double gap) {
    p.setFont(font);
    p.setPen(shadow);
    // The shadow goes first so that the white text covers it where they overlap.
    p.drawText(box.translated(shadowOffset, shadowOffset), Qt::AlignLeft | Qt::AlignVCenter, "orbitClip");
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, "orbitClip");
    const double width = QFontMetricsF(font).horizontalAdvance("orbitClip");
    p.setPen(QColor(255, 170, 50));
    // Only the left edge moves, by the measured width of the name plus the gap, so the box keeps
    // its right edge. The measurement must use the same font as the drawing.
    p.drawText(box.adjusted(width + gap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, "3");
}

void Logo(QPainter& p, const QRectF& cell) {
    OrbitMark(p, QRectF(cell.left() + 2, cell.top() + 2, 25, 25));
    // The mark ends 27 pixels into the cell, so the name starts 5 pixels after it. The font size
    // is fixed and is not fitted to the cell.
    Wordmark(p, QRectF(cell.left() + 32, cell.top(), cell.width() - 32, cell.height()), UiFont(21, true),
             QColor(10, 30, 70, 110), 1, 2);
}

// White with a dark shadow, legible on the active and the inactive caption band.
void Caption(QPainter& p, const QRectF& cell) {
    p.setFont(UiFont(9));
    p.setPen(QColor(10, 30, 60, 150));
    p.drawText(cell.translated(1, 1), Qt::AlignLeft | Qt::AlignVCenter, "orbitClip 3");
    p.setPen(QColor(255, 255, 255, 240));
    p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, "orbitClip 3");
}

void NoThumbnail(QPainter& p, const QRectF& cell) {
    QLinearGradient fill(cell.topLeft(), cell.bottomLeft());
    fill.setColorAt(0, QColor(74, 79, 87));
    fill.setColorAt(1, QColor(44, 48, 54));
    p.fillRect(cell, fill);
    // Film perforations along the top and bottom.
    for (double x = cell.left() + 6; x < cell.right() - 6; x += 14) {
        p.fillRect(QRectF(x, cell.top() + 5, 7, 5), QColor(120, 126, 136));
        p.fillRect(QRectF(x, cell.bottom() - 10, 7, 5), QColor(120, 126, 136));
    }
    p.setFont(UiFont(16, true));
    p.setPen(QColor(220, 224, 230));
    // Equal top and bottom offsets move the rectangle without resizing it. This line is centred 10
    // above the middle and the next one 24 below, which sets them 34 apart.
    p.drawText(cell.adjusted(0, -10, 0, -10), Qt::AlignCenter, "NO IMAGE");
    p.setFont(UiFont(11));
    p.setPen(QColor(170, 176, 186));
    p.drawText(cell.adjusted(0, 24, 0, 24), Qt::AlignCenter, "サムネイルなし");
}

// The splash window: the mark and the name on the header band's deep blue, crossed by faint orbits.
void Splash(QPainter& p, const QRectF& cell) {
    // Painted from back to front: sky, orbits, mark, texts and finally the border, which thus
    // covers orbits that reach the edge.
    QLinearGradient sky(cell.topLeft(), cell.bottomLeft());
    sky.setColorAt(0, QColor(12, 38, 84));
    sky.setColorAt(1, QColor(0, 51, 102));
    p.fillRect(cell, sky);
    p.save();
    p.translate(cell.left() + 150, cell.top() + 150);
    p.rotate(-25);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 4; ++i) {
        // The opacity falls from 40 to 32, 24 and 16 while the ellipses grow from 150 by 48 to 360
        // by 114, so the outer orbits fade. Parts beyond the cell are clipped.
        p.setPen(QPen(QColor(120, 170, 240, 40 - i * 8), 1.5));
        p.drawEllipse(QPointF(0, 0), 150.0 + i * 70, 48.0 + i * 22);
    }
    p.restore();
    OrbitMark(p, QRectF(cell.left() + 40, cell.top() + 84, 130, 130));

    // Starts 20 pixels after the mark, which ends at 170, and leaves 10 pixels free on the right.
    const QRectF name(cell.left() + 190, cell.top() + 96, cell.width() - 200, 64);
    Wordmark(p, name, UiFont(50, true), QColor(0, 10, 30, 120), 2, 3);

    p.setFont(UiFont(15));
    p.setPen(QColor(200, 220, 248));
    p.drawText(QRectF(name.left() + 2, name.bottom() + 4, name.width(), 24), Qt::AlignLeft | Qt::AlignVCenter,
               "動画のダウンロード・変換・録画");

    p.setPen(QPen(QColor(255, 255, 255, 60), 1));
    p.drawLine(QPointF(cell.left() + 24, cell.bottom() - 40.5), QPointF(cell.right() - 24, cell.bottom() - 40.5));
    p.setFont(UiFont(11));
    p.setPen(QColor(160, 188, 226));
    p.drawText(QRectF(cell.left() + 24, cell.bottom() - 38, cell.width() - 48, 30), Qt::AlignRight | Qt::AlignVCenter,
               "HERON Devices");
    p.setPen(QPen(QColor(90, 138, 198), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
}

// Adapts a plain drawing function to CellPainter by dropping the index, so every cell gets the
// same picture. It takes a function pointer, which a lambda without captures also converts to.
CellPainter Whole(void (*draw)(QPainter&, const QRectF&)) {
    return [draw](QPainter& p, const QRectF& cell, int) { draw(p, cell); };
}

// The map is built once, on the first call, and shared afterwards. Its keys are views of string
// literals, and they must match the Key of the table entries; the keys handed to Frame must also
// match those in the margin table.
const std::map<std::string_view, CellPainter>& Painters() {
    const QColor editOuter(138, 160, 184), editMiddle(201, 214, 228), editInner(243, 246, 249);
    static const std::map<std::string_view, CellPainter> painters{
        {"Logo", Whole(Logo)},
        {"Window_Frame", WindowFrame()},
        {"Window_CloseButton", WindowButton(CloseGlyph, true)},
        {"Window_MaximizeButton", WindowButton(MaximizeGlyph, false)},
        {"Window_MinimizeButton", WindowButton(MinimizeGlyph, false)},
        {"Window_Caption", Whole(Caption)},
        {"Icon_OrbitClip16", Whole([](QPainter& p, const QRectF& cell) { OrbitMark(p, cell); })},
        {"Tab_Browser", Tab("ブラウザ")},
        {"Tab_BrowserLink", Tab("ブラウザリンク")},
        {"Tab_MovieManager", Tab("ムービー管理")},
        {"Tab_CacheViewer", Tab("キャッシュ")},
        {"Tab_AutoDownload", Tab("自動ダウンロード")},
        {"Panel_Frame", Frame("Panel_Frame", {QColor(154, 168, 184), QColor(255, 255, 255)}, false, false)},
        {"Button_Option", TextButton("設定", 11)},
        {"Button_Reservation", TextButton("予約", 11)},
        {"Button_DropDown", GlyphButton(DownTriangle, 8)},
        {"Button_DownloadVideo", GlyphButton(WithBadge(Film, true), 22, "動画ダウンロード", 14, true)},
        {"Button_DownloadAudio", GlyphButton(WithBadge(Note, true), 22, "音声ダウンロード", 14, true)},
        {"Button_ConvertVideo", GlyphButton(WithBadge(Film, false), 22, "動画変換", 14, true)},
        {"Button_ConvertAudio", GlyphButton(WithBadge(Note, false), 22, "音声変換", 14, true)},
        {"Button_NicoSearch", TextButton("ニコニコ動画検索", 12)},
        {"Button_Search", TextButton("検索", 12)},
        {"Button_CancelSearch", TextButton("中止", 12)},
        {"Button_YouTubeSearch", TextButton("YouTube検索", 12)},
        {"Button_YouTubeCategory", TextButton("YouTubeカテゴリ", 12)},
        {"Button_AddTask", TextButton("タスク追加", 12)},
        {"Button_AddToSchedule", TextButton("お気に入り検索に追加", 12)},
        {"Button_ScheduleDownload", TextButton("予約ダウンロード", 12)},
        {"Button_TagSearch", ToggleButton("タグ検索")},
        {"Button_KeywordSearch", ToggleButton("キーワード検索")},
        {"CheckBox_HD", CheckBox("高画質 (HD)")},
        {"CheckBox_Pause", CheckBox("一時停止")},
        {"CheckBox_AutoCopy", CheckBox("自動転送")},
        {"Browser_Back", GlyphButton(Arrow(false), 13)},
        {"Browser_Forward", GlyphButton(Arrow(true), 13)},
        {"Browser_Refresh", GlyphButton(Refresh, 14)},
        {"Browser_Stop", GlyphButton(Cross, 13)},
        {"Browser_Favorites", GlyphButton(Star, 12, "お気に入り", 12)},
        {"Edit_Frame", Frame("Edit_Frame", {editOuter, editMiddle, editInner}, true, true)},
        {"Edit_FrameLeft", Frame("Edit_FrameLeft", {editOuter, editMiddle, editInner}, true, false)},
        {"Edit_FrameRight", Frame("Edit_FrameRight", {editOuter, editMiddle, editInner}, false, true)},
        {"Edit_Label", EditLabel()},
        {"Control_Frame", ControlFrame()},
        {"Manager_LeftArrowButton", GlyphButton(Triangle(false), 14)},
        {"Manager_RightArrowButton", GlyphButton(Triangle(true), 14)},
        {"Manager_NoThumbnail", Whole(NoThumbnail)},
        {"CacheViewer_RefreshButton", TextButton("更新", 12)},
        {"CacheViewer_StopButton", TextButton("停止", 12)},
        {"CacheViewer_ShowPreviewCheck", CheckBox("プレビュー表示")},
        {"Splash", Whole(Splash)},
        {"ProgramIcon", Whole(OrbitMark)},
    };
    return painters;
}

}  // namespace

// at() throws std::out_of_range for a key without a painter, and main does not catch it, so a new
// table entry needs a line in Painters or the run ends there.
QImage DrawSkinPicture(const TSkinImageEntry& entry) { return DrawCells(entry, Painters().at(entry.Key)); }
