/*
 * Paints skin pictures by cutting one cell out of a picture and dividing it by its margins into
 * corners, edges and centre. The nine-slice functions differ only in their destination and in
 * whether the centre is drawn; they meet in DrawSlices, which finds the cell with GetImageCellRect
 * and paints through DrawSlice or TileImage. The skin functions look up picture and margins by key
 * in SkinResource and pass them on. Stripes, the list header's background and the rounded region
 * need no picture.
 */
#include "app/ui/SkinDraw.h"

#include <cmath>

#include <QPainterPath>
#include <QPen>

#include "app/ui/SkinResource.h"

namespace {

// Nearest-neighbour scaling while a picture is drawn, as the pictures' hard edges need.
class SharpScaling {
public:
    // Remembers the caller's hint and switches it off; the destructor puts it back however the
    // scope is left. The painter must outlive this object.
    explicit SharpScaling(QPainter& graphics)
        : graphics_(graphics), smooth_(graphics.testRenderHint(QPainter::SmoothPixmapTransform)) {
        graphics_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
    ~SharpScaling() { graphics_.setRenderHint(QPainter::SmoothPixmapTransform, smooth_); }
    SharpScaling(const SharpScaling&) = delete;
    SharpScaling& operator=(const SharpScaling&) = delete;

private:
    QPainter& graphics_;
    bool smooth_;
};

// Written as a negated "greater than" so that a NaN size counts as empty, as zero and negative
// sizes do; "<= 0" would let NaN through.
bool IsEmpty(const QRectF& rect) { return !(rect.width() > 0) || !(rect.height() > 0); }

// Qt reads an empty source as "the whole picture", so empty slices must not reach drawImage.
void DrawSlice(QPainter& graphics, const QImage& image, const QRectF& source, const QRectF& dest) {
    if (IsEmpty(source) || IsEmpty(dest)) return;
    graphics.drawImage(dest, image, source);
}

enum class Centre { Drawn, Left };

// A cell of 30x20 with margins of 10 left and right and 5 top and bottom, drawn into 100x50, keeps
// its corners at 10x5; the top edge goes from 10 to 80 wide and the centre from 10x10 to 80x40.
// Where the margins use up the cell or the destination, the size between them is zero or negative
// and that slice drops out.
void DrawSlices(QPainter& graphics, const QImage& image, const QRectF& dest, const TSizingMargins& m, int edgeMode,
                int axis, int count, int index, Centre centre) {
    if (edgeMode != 0 && edgeMode != 1) return;
    const QRectF cell = GetImageCellRect(image, axis, count, index);
    if (IsEmpty(cell)) return;
    const double sx = cell.x(), sy = cell.y(), sw = cell.width(), sh = cell.height();
    const double dx = dest.x(), dy = dest.y(), dw = dest.width(), dh = dest.height();
    const double L = m.Left, R = m.Right, T = m.Top, B = m.Bottom;

    const SharpScaling sharp(graphics);
    // Corners have the same size in source and destination, in both edge modes. In a destination
    // narrower than L + R or lower than T + B they overlap, the later ones on top.
    DrawSlice(graphics, image, {sx, sy, L, T}, {dx, dy, L, T});
    DrawSlice(graphics, image, {sx + sw - R, sy, R, T}, {dx + dw - R, dy, R, T});
    DrawSlice(graphics, image, {sx, sy + sh - B, L, B}, {dx, dy + dh - B, L, B});
    DrawSlice(graphics, image, {sx + sw - R, sy + sh - B, R, B}, {dx + dw - R, dy + dh - B, R, B});

    struct Part {
        QRectF source;
        QRectF dest;
    };
    // Top, left, right and bottom edge, then the centre.
    const Part edges[] = {
        {{sx + L, sy, sw - (L + R), T}, {dx + L, dy, dw - (L + R), T}},
        {{sx, sy + T, L, sh - (T + B)}, {dx, dy + T, L, dh - (T + B)}},
        {{sx + sw - R, sy + T, R, sh - (T + B)}, {dx + dw - R, dy + T, R, dh - (T + B)}},
        {{sx + L, sy + sh - B, sw - (L + R), B}, {dx + L, dy + dh - B, dw - (L + R), B}},
        {{sx + L, sy + T, sw - (L + R), sh - (T + B)}, {dx + L, dy + T, dw - (L + R), dh - (T + B)}},
    };
    // The centre must stay last in the array: a count of 4 is what leaves it out.
    const int partCount = centre == Centre::Drawn ? 5 : 4;
    for (int i = 0; i < partCount; ++i) {
        const Part& part = edges[i];
        if (edgeMode == 0) {
            DrawSlice(graphics, image, part.source, part.dest);
        } else {
            // TileImage takes the destination before the source, the other way round from
            // DrawSlice.
            TileImage(graphics, image, part.dest, part.source);
        }
    }
}

// An unknown key first gets an entry without a picture in the map; GetImage() then raises, before
// anything is painted.
const QImage& SkinImage(const std::string& key) { return SkinResource.GetImage(key).GetImage(); }

}  // namespace

QRectF GetImageCellRect(const QImage& image, int axis, int count, int index) {
    const int width = image.width();
    const int height = image.height();
    if (width == 0 || height == 0 || count == 0) return {0, 0, 0, 0};
    if (axis == 0) {
        // A picture 100 pixels high with 4 cells has cells of 25, and index 2 starts at 50. The
        // division is not rounded, so a height of 10 gives cells of 2.5. An index equal to the
        // count starts just below the picture.
        const float cellHeight = static_cast<float>(height) / static_cast<float>(count);
        return {0, static_cast<float>(index) * cellHeight, static_cast<double>(width), cellHeight};
    }
    if (axis == 1) {
        const float cellWidth = static_cast<float>(width) / static_cast<float>(count);
        return {static_cast<float>(index) * cellWidth, 0, cellWidth, static_cast<double>(height)};
    }
    return {0, 0, static_cast<double>(width), static_cast<double>(height)};
}

void DrawImageCell(QPainter& graphics, const QImage& image, const QRectF& dest, int axis, int count, int index) {
    const SharpScaling sharp(graphics);
    DrawSlice(graphics, image, GetImageCellRect(image, axis, count, index), dest);
}

void DrawNineSlice(QPainter& graphics, const QImage& image, const QRectF& dest, const TSizingMargins& margins,
                   int edgeMode, int axis, int count, int index) {
    DrawSlices(graphics, image, dest, margins, edgeMode, axis, count, index, Centre::Drawn);
}

void DrawNineSliceBorder(QPainter& graphics, const QImage& image, const QRectF& dest, const TSizingMargins& margins,
                         int edgeMode, int axis, int count, int index) {
    DrawSlices(graphics, image, dest, margins, edgeMode, axis, count, index, Centre::Left);
}

void DrawNineSliceAround(QPainter& graphics, const QImage& image, const QRectF& dest, const TSizingMargins& margins,
                         int edgeMode, int axis, int count, int index) {
    // Grown by the margins so that the undrawn centre falls exactly on `dest`: (20, 20) of 100x50
    // with margins of 5 becomes (15, 15) of 110x60.
    const QRectF grown(dest.x() - margins.Left, dest.y() - margins.Top, dest.width() + margins.Left + margins.Right,
                       dest.height() + margins.Top + margins.Bottom);
    DrawSlices(graphics, image, grown, margins, edgeMode, axis, count, index, Centre::Left);
}

void TileImage(QPainter& graphics, const QImage& image, const QRectF& dest, const QRectF& source) {
    if (IsEmpty(source) || IsEmpty(dest)) return;
    // Counted steps: adding a tiny width to a large coordinate might never move it on.
    const double columns = std::ceil(dest.width() / source.width());
    // Rounded up so that the last tile covers the rest: a destination 25 wide with tiles of 10
    // takes 3 columns, the last from 20 to 30 and cut at 25. Counts and counters stay double, so
    // nothing has to fit an int.
    const double rows = std::ceil(dest.height() / source.height());
    graphics.save();
    // This cuts the overhanging last row and column. Until restore() the destination stands in
    // place of the clip the caller had set on the painter, and is not intersected with it.
    graphics.setClipRect(dest, Qt::ReplaceClip);
    graphics.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (double row = 0; row < rows; ++row) {
        for (double column = 0; column < columns; ++column) {
            const QRectF tile(dest.x() + column * source.width(), dest.y() + row * source.height(), source.width(),
                              source.height());
            graphics.drawImage(tile, image, source);
        }
    }
    graphics.restore();
}

void DrawSkinImage(QPainter& graphics, const std::string& key, const QRect& rect, int edgeMode, int axis, int count,
                   int index) {
    // The margins are copied, and the lookup inserts zero margins for an unknown key; with those
    // the whole cell is centre.
    const TSizingMargins margins = SkinResource.GetMargins(key);
    DrawNineSlice(graphics, SkinImage(key), QRectF(rect), margins, edgeMode, axis, count, index);
}

void DrawSkinFrame(QPainter& graphics, const std::string& key, const QRect& rect, int edgeMode, int axis, int count,
                   int index) {
    const TSizingMargins margins = SkinResource.GetMargins(key);
    DrawNineSliceBorder(graphics, SkinImage(key), QRectF(rect), margins, edgeMode, axis, count, index);
}

void DrawSkinFrameAround(QPainter& graphics, const std::string& key, const QRect& rect, int edgeMode, int axis,
                         int count, int index) {
    const TSizingMargins margins = SkinResource.GetMargins(key);
    DrawNineSliceAround(graphics, SkinImage(key), QRectF(rect), margins, edgeMode, axis, count, index);
}

QRegion MakeRoundRectRegion(float x, float y, float width, float height, float radius) {
    const qreal r = radius;
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    // Qt's angles run counter-clockwise on the screen; these are the top-right and top-left
    // quarters, each drawn clockwise.
    path.moveTo(x + r, y);
    // The line ends at the left side of the arc's square, and arcTo itself adds the straight piece
    // to the arc's start. With x and y 0, width 100 and radius 8 the line ends at 84, and the arc
    // runs from (92, 0) to (100, 8).
    path.lineTo(x + width - 2 * r, y);
    path.arcTo(QRectF(x + width - 2 * r, y, 2 * r, 2 * r), 90, -90);
    path.lineTo(x + width, y + height);
    path.lineTo(x, y + height);
    path.lineTo(x, y + r);
    path.arcTo(QRectF(x, y, 2 * r, 2 * r), 180, -90);
    path.closeSubpath();
    // A QRegion has whole-pixel coordinates, so the curves are flattened into a polygon and its
    // points rounded.
    return QRegion(path.toFillPolygon().toPolygon(), Qt::OddEvenFill);
}

void DrawStripedPanel(QPainter& graphics, const QRectF& rect) {
    // The fill must come first, because the half-transparent stripes blend with what lies under
    // them.
    graphics.fillRect(rect, SkinResource.GetColor("Panel_Bg"));
    DrawStripes(graphics, rect);
}

void DrawStripes(QPainter& graphics, const QRectF& rect) {
    const QPen pen(QColor(255, 255, 255, 128), 2.0);
    graphics.save();
    graphics.setPen(pen);
    // The lower bound is exclusive: a height of 8 gives lines at 0 and 4 from the top, a height of
    // 10 one more at 8. Each y is the middle of a 2-pixel line.
    for (double y = rect.top(); y < rect.top() + rect.height(); y += 4) {
        graphics.drawLine(QPointF(rect.left(), y), QPointF(rect.left() + rect.width(), y));
    }
    graphics.restore();
}

void DrawListHeaderBackground(TVirtualList*, THeaderPaintInfo& paintInfo, THeaderPaintElements elements) {
    if (!(elements & hpeBackground)) return;
    QPainter& canvas = *paintInfo.TargetCanvas;
    const QRect& r = paintInfo.PaintRectangle;
    canvas.fillRect(r, QColor(235, 235, 235));
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setPen(QPen(QColor(187, 187, 187), 1));
    // A QRect's bottom and right are its last row and column (top 0 and height 20 give row 19), so
    // both lines lie inside the section and over the fill.
    canvas.drawLine(r.bottomLeft(), r.bottomRight());
    canvas.drawLine(r.bottomRight(), r.topRight());
    canvas.restore();
}

// The enumerator's value is the cell's index, so the order of the states must match the order of
// the cells in the button pictures.
int ButtonStateToIndex(TKxButtonState state) { return state; }
