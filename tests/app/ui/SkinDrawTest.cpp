/*
 * Draws with the skin functions on small canvases of one marker colour and compares the pixels
 * afterwards. Painted makes a fresh canvas for a drawing lambda, and ChangedBounds tells how far
 * the drawing reached. Pictures built here from known colours allow exact expectations for
 * slicing, stretching and tiling, while the tests that draw by key need SkinResource, which the
 * fixture loads before the first of them runs. Cell rectangles, the rounded region, the striped
 * panel and the list header are checked in the same way, against worked coordinates and colours.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "app/ui/SkinDraw.h"
#include "app/ui/SkinResource.h"
#include "platform/vcl/Exception.h"

namespace {

// Marks pixels nobody drew on. A drawing in exactly this colour would pass for untouched, so the
// test pictures avoid it.
const QColor kUntouched(255, 0, 255);

QImage Canvas(int width, int height, QColor fill = kUntouched) {
    QImage canvas(width, height, QImage::Format_ARGB32);
    // A QImage made from a size has uninitialised pixels, so without the fill two canvases could
    // not be compared.
    canvas.fill(fill);
    return canvas;
}

// Draws on a fresh canvas through the function.
template <typename Draw>
QImage Painted(int width, int height, Draw draw) {
    QImage canvas = Canvas(width, height);
    QPainter painter(&canvas);
    draw(painter);
    // Ended by hand because the painter's destructor runs only after the return value has been
    // made, and an image should not be handed on while a painter is still active on it.
    painter.end();
    return canvas;
}

// The pixels of the canvas that differ from kUntouched, as their bounding rectangle.
QRect ChangedBounds(const QImage& canvas) {
    // Starts null, and uniting a null rectangle with another gives the other: the first changed
    // pixel sets the bounds, and an untouched canvas returns a null rectangle. Untouched pixels
    // may still lie inside the bounds.
    QRect bounds;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (canvas.pixelColor(x, y) != kUntouched) bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// A picture of nine one-coloured regions: columns 2, 3 and 1 pixels wide, rows 2, 3 and 1 high,
// so with margins 2, 1, 2, 1 each slice is one colour.
const TSizingMargins kNineMargins{2, 1, 2, 1};

// Column 1, row 2 gives (120, 200, 112). The nine colours all differ, and red ends at 200, so none
// equals kUntouched with its red of 255.
QColor RegionColour(int column, int row) { return QColor(40 + 80 * column, 40 + 80 * row, 100 + column * 10 + row); }

QImage NineColourPicture() {
    QImage picture(6, 6, QImage::Format_ARGB32);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            const int column = x < 2 ? 0 : x < 5 ? 1 : 2;
            const int row = y < 2 ? 0 : y < 5 ? 1 : 2;
            picture.setPixelColor(x, y, RegionColour(column, row));
        }
    }
    return picture;
}

class SkinDrawTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Google Test runs the suite's set-up again when tests are repeated in one process; the
        // flag keeps the skin from being loaded twice.
        static bool loaded = false;
        if (!loaded) SkinResource.Load();
        loaded = true;
    }
};

TEST_F(SkinDrawTest, CellRectangles) {
    const QImage strip(60, 88, QImage::Format_ARGB32);
    struct Case {
        int axis, count, index;
        QRectF expected;
    };
    // Axis 0 stacks the cells downwards: 88 / 4 = 22 high, so index 2 starts at 44. Axis 1 lays
    // them side by side, 60 / 4 = 15 wide. Another axis, such as 7, takes the whole picture as the
    // cell, and a count of 0 gives an empty rectangle. Index 5 is simply multiplied, 5 * 22 = 110,
    // past the picture's 88 rows.
    const std::vector<Case> cases = {
        {0, 4, 2, QRectF(0, 44, 60, 22)}, {0, 4, 0, QRectF(0, 0, 60, 22)},
        {1, 4, 1, QRectF(15, 0, 15, 88)}, {7, 4, 3, QRectF(0, 0, 60, 88)},
        {0, 0, 0, QRectF(0, 0, 0, 0)},    {0, 4, 5, QRectF(0, 110, 60, 22)},  // beyond the picture, not checked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.axis << "/" << c.count << "/" << c.index);
        EXPECT_EQ(GetImageCellRect(strip, c.axis, c.count, c.index), c.expected);
    }
    EXPECT_EQ(GetImageCellRect(QImage(), 0, 4, 0), QRectF(0, 0, 0, 0));
}

TEST_F(SkinDrawTest, NineSlicesKeepCornersAndFillEachRegionWithItsColour) {
    const QImage picture = NineColourPicture();
    const QRectF dest(10, 10, 20, 16);
    // Each slice is one colour, so both edge modes must give the same pixels however they fill a
    // slice.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        const QImage canvas =
            Painted(40, 40, [&](QPainter& p) { DrawNineSlice(p, picture, dest, kNineMargins, mode, 0, 1, 0); });
        // Destination columns: 10-11 left, 12-28 middle, 29 right; rows 10-11, 12-24, 25.
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                QColor expected = kUntouched;
                // The far edges are exclusive: 10 + 20 = 30 across and 10 + 16 = 26 down. Pixels
                // beyond them must keep the marker colour, so a slice drawn too far fails as well.
                if (x >= 10 && x < 30 && y >= 10 && y < 26) {
                    const int column = x < 12 ? 0 : x < 29 ? 1 : 2;
                    const int row = y < 12 ? 0 : y < 25 ? 1 : 2;
                    expected = RegionColour(column, row);
                }
                ASSERT_EQ(canvas.pixelColor(x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST_F(SkinDrawTest, TheBorderLeavesTheCentreAndAroundDrawsOutside) {
    const QImage picture = NineColourPicture();
    const QImage border = Painted(40, 40, [&](QPainter& p) {
        DrawNineSliceBorder(p, picture, QRectF(10, 10, 20, 16), kNineMargins, 0, 0, 1, 0);
    });
    EXPECT_EQ(ChangedBounds(border), QRect(10, 10, 20, 16));
    // The centre left by the margins is 20 - 2 - 1 = 17 wide and 16 - 2 - 1 = 13 high, starting at
    // (12, 12).
    for (int y = 12; y < 25; ++y) {
        for (int x = 12; x < 29; ++x) ASSERT_EQ(border.pixelColor(x, y), kUntouched) << x << "," << y;
    }
    // Given that centre, the function must grow it by the margins: 12 - 2 = 10 for left and top,
    // 17 + 3 = 20 wide, 13 + 3 = 16 high. That is the border's rectangle above, so the two
    // canvases must be identical.
    const QImage around = Painted(40, 40, [&](QPainter& p) {
        DrawNineSliceAround(p, picture, QRectF(12, 12, 17, 13), kNineMargins, 0, 0, 1, 0);
    });
    EXPECT_EQ(around, border);
}

TEST_F(SkinDrawTest, OtherEdgeModesAndEmptyCellsDrawNothing) {
    const QImage picture = NineColourPicture();
    const QImage untouched = Canvas(40, 40);
    struct Case {
        const char* what;
        int edgeMode, count;
    };
    // Edge modes other than 0 and 1 are ignored without an error. A count of 0 makes an empty
    // cell, which must draw nothing in either mode.
    for (const Case& c : {Case{"edge mode 2", 2, 1}, Case{"edge mode -1", -1, 1}, Case{"cell count 0", 0, 0},
                          Case{"tiled, cell count 0", 1, 0}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Painted(40, 40,
                          [&](QPainter& p) {
                              DrawNineSlice(p, picture, QRectF(0, 0, 40, 40), kNineMargins, c.edgeMode, 0, c.count, 0);
                          }),
                  untouched);
    }
    EXPECT_EQ(Painted(40, 40, [&](QPainter& p) { DrawImageCell(p, picture, QRectF(0, 0, 40, 40), 0, 0, 0); }),
              untouched);
    // The key has a picture and cell 0 of 4 exists, so edge mode 2 alone keeps this from drawing.
    EXPECT_EQ(Painted(40, 40, [&](QPainter& p) { DrawSkinImage(p, "Browser_Back", QRect(0, 0, 40, 40), 2, 0, 4, 0); }),
              untouched);
}

TEST_F(SkinDrawTest, ZeroMarginsDrawTheStretchedCell) {
    const QRect rect(5, 7, 90, 30);
    const QImage skinned = Painted(100, 50, [&](QPainter& p) { DrawSkinImage(p, "Browser_Back", rect, 0, 0, 4, 2); });
    const QImage& picture = SkinResource.GetImage("Browser_Back").GetImage();
    // The reference is the same cell, index 2 of 4 along axis 0, stretched over the whole
    // rectangle without any slicing.
    const QImage cell = Painted(100, 50, [&](QPainter& p) { DrawImageCell(p, picture, QRectF(rect), 0, 4, 2); });
    EXPECT_EQ(skinned, cell);
    // Containment is enough here: the bounds may be smaller where the picture leaves canvas pixels
    // as they were.
    EXPECT_TRUE(rect.contains(ChangedBounds(skinned)));
}

TEST_F(SkinDrawTest, StretchingPicksPixelsWithoutBlending) {
    QImage pair(2, 1, QImage::Format_ARGB32);
    pair.setPixelColor(0, 0, Qt::red);
    pair.setPixelColor(1, 0, Qt::blue);
    const QImage canvas = Painted(9, 3, [&](QPainter& p) {
        // The caller asks for smooth scaling. The cell must be drawn without it all the same, and
        // the hint must be back on when the call returns, hence the check while the painter is
        // still active.
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        DrawImageCell(p, pair, QRectF(0, 0, 9, 3), 0, 1, 0);
        EXPECT_TRUE(p.testRenderHint(QPainter::SmoothPixmapTransform));
    });
    for (int x = 0; x < 9; ++x) {
        const QColor c = canvas.pixelColor(x, 1);
        EXPECT_TRUE(c == QColor(Qt::red) || c == QColor(Qt::blue)) << x;
    }
    // Two source pixels over nine columns change colour at 4.5. The middle of column 3 maps to 3.5
    // * 2 / 9 = 0.78, the red pixel, and that of column 5 to 1.22, the blue one. Column 4 falls
    // exactly on the boundary, so either colour is accepted there.
    EXPECT_EQ(canvas.pixelColor(3, 1), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(5, 1), QColor(Qt::blue));
}

TEST_F(SkinDrawTest, FrameAroundDrawsJustOutsideTheRectangle) {
    const QRect rect(10, 10, 100, 50);
    const QImage canvas =
        Painted(130, 80, [&](QPainter& p) { DrawSkinFrameAround(p, "Control_Frame", rect, 0, 0, 1, 0); });
    // Margins 2, 1, 2, 1: from (8, 8) to (110, 60) inclusive.
    EXPECT_EQ(ChangedBounds(canvas), QRect(8, 8, 103, 53));
    // QRect's right() and bottom() are the last pixels inside, 10 + 100 - 1 = 109 and 59, so the
    // loops include them.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) ASSERT_EQ(canvas.pixelColor(x, y), kUntouched);
    }
    // The whole ring is drawn.
    for (int x = 8; x <= 110; ++x) {
        EXPECT_NE(canvas.pixelColor(x, 8), kUntouched) << x;
        EXPECT_NE(canvas.pixelColor(x, 60), kUntouched) << x;
    }
    // On the left the ring covers columns 8 and 9, and the one next to the rectangle is probed; on
    // the right the margin of 1 leaves only column 110.
    for (int y = 8; y <= 60; ++y) {
        EXPECT_NE(canvas.pixelColor(9, y), kUntouched) << y;
        EXPECT_NE(canvas.pixelColor(110, y), kUntouched) << y;
    }
}

TEST_F(SkinDrawTest, SkinFrameDrawsTheBorderInsideTheRectangle) {
    const QRect rect(10, 10, 100, 50);
    const QImage canvas = Painted(130, 80, [&](QPainter& p) { DrawSkinFrame(p, "Control_Frame", rect, 0, 0, 1, 0); });
    // The same frame picture as in the test above, but here the rectangle is the outer edge: the
    // ring reaches it and nothing passes it. The next check takes a point in the middle of the
    // rectangle.
    EXPECT_EQ(ChangedBounds(canvas), rect);
    EXPECT_EQ(canvas.pixelColor(60, 35), kUntouched);
}

TEST_F(SkinDrawTest, AKeyWithoutAPictureRaises) {
    QImage canvas = Canvas(10, 10);
    QPainter painter(&canvas);
    // Differs only in case from the "Browser_Back" drawn in other tests: keys are case-sensitive,
    // and an unknown one raises instead of drawing nothing.
    EXPECT_THROW(DrawSkinImage(painter, "browser_back", QRect(0, 0, 10, 10), 0, 0, 4, 0), Exception);
}

TEST_F(SkinDrawTest, TilingRepeatsTheSourceUnscaledAndCutsAtTheEdge) {
    QImage strip(3, 1, QImage::Format_ARGB32);
    strip.setPixelColor(0, 0, Qt::red);
    strip.setPixelColor(1, 0, Qt::green);
    strip.setPixelColor(2, 0, Qt::blue);
    const QImage canvas =
        Painted(12, 4, [&](QPainter& p) { TileImage(p, strip, QRectF(1, 1, 8, 2), QRectF(0, 0, 3, 1)); });
    const QColor expected[] = {Qt::red, Qt::green, Qt::blue};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool inside = x >= 1 && x < 9 && y >= 1 && y < 3;
            // The pattern starts at the target's left edge, not at the canvas's. Eight columns
            // hold two whole repeats, x 1 to 6, then red at 7 and green at 8, where (8 - 1) % 3 =
            // 1; the third blue is cut off. The one-pixel-high source also repeats down both rows.
            ASSERT_EQ(canvas.pixelColor(x, y), inside ? expected[(x - 1) % 3] : kUntouched) << x << "," << y;
        }
    }
}

TEST_F(SkinDrawTest, TilingRestoresTheClipAndTheScaling) {
    QImage canvas = Canvas(20, 20);
    QPainter painter(&canvas);
    painter.setClipRect(QRect(2, 2, 5, 5));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // 20 is no multiple of 6: three tiles cover 18 pixels and the fourth must be cut. The target
    // is also larger than the caller's clip, so a clip left behind by the tiling would show in the
    // bounds checked below.
    TileImage(painter, NineColourPicture(), QRectF(0, 0, 20, 20), QRectF(0, 0, 6, 6));
    EXPECT_TRUE(painter.hasClipping());
    EXPECT_EQ(painter.clipBoundingRect(), QRectF(2, 2, 5, 5));
    EXPECT_TRUE(painter.testRenderHint(QPainter::SmoothPixmapTransform));
}

TEST_F(SkinDrawTest, TilingAnEmptySourceReturnsWithoutDrawing) {
    const QImage picture = NineColourPicture();
    // Stepping by a width or height of zero or less would never reach the target's far edge, so
    // such sources must be turned away before any tiling; a failure here could be a test that does
    // not end.
    for (const QRectF& source : {QRectF(0, 0, 0, 6), QRectF(0, 0, 6, 0), QRectF(0, 0, -2, 6), QRectF(0, 0, 6, -1)}) {
        EXPECT_EQ(Painted(20, 20, [&](QPainter& p) { TileImage(p, picture, QRectF(0, 0, 20, 20), source); }),
                  Canvas(20, 20));
    }
}

TEST_F(SkinDrawTest, RoundRectRegionHasRoundTopAndSquareBottomCorners) {
    // The region covers x 0 to 99 and y 0 to 49, its right and bottom edges being exclusive, which
    // is why (50, 50) and (100, 20) lie outside. At (0, 10) the left side is already below the
    // rounding of 5.
    const QRegion region = MakeRoundRectRegion(0, 0, 100, 50, 5);
    EXPECT_TRUE(region.contains(QPoint(0, 49)));
    EXPECT_TRUE(region.contains(QPoint(99, 49)));
    EXPECT_FALSE(region.contains(QPoint(0, 0)));
    EXPECT_FALSE(region.contains(QPoint(99, 0)));
    EXPECT_TRUE(region.contains(QPoint(50, 0)));
    EXPECT_TRUE(region.contains(QPoint(0, 10)));
    EXPECT_FALSE(region.contains(QPoint(50, 50)));
    EXPECT_FALSE(region.contains(QPoint(100, 20)));
}

TEST_F(SkinDrawTest, StripedPanelDrawsLinesEveryFourRows) {
    const QImage canvas = Painted(20, 10, [&](QPainter& p) { DrawStripedPanel(p, QRectF(0, 0, 20, 10)); });
    const QColor background(235, 235, 235);
    for (int x = 0; x < 20; ++x) {
        // The line's exact colour is left open: it must be lighter than the background's 235 and
        // have equal red and blue. Of the rows between, only 2 and 6 are checked.
        for (int y : {0, 4, 8}) {
            const QColor c = canvas.pixelColor(x, y);
            EXPECT_GT(c.red(), 240) << x << "," << y;
            EXPECT_EQ(c.red(), c.blue());
        }
        for (int y : {2, 6}) EXPECT_EQ(canvas.pixelColor(x, y), background) << x << "," << y;
    }
}

TEST_F(SkinDrawTest, ListHeaderBackgroundFillsTheSectionAndDrawsItsBottomAndRightEdges) {
    const QRect section(10, 5, 40, 20);
    // Only the hpeBackground bit decides: together with hpeText it still draws, while hpeText
    // alone or no element leaves the canvas untouched.
    for (THeaderPaintElements elements :
         {THeaderPaintElements(hpeBackground), THeaderPaintElements(hpeBackground | hpeText),
          THeaderPaintElements(hpeText), THeaderPaintElements(0)}) {
        SCOPED_TRACE(elements);
        const bool background = elements & hpeBackground;
        const QImage canvas = Painted(60, 30, [&](QPainter& p) {
            // Set as a caller might have it: one-pixel edges smoothed across neighbouring pixels
            // would miss the exact colours expected below.
            p.setRenderHint(QPainter::Antialiasing, true);
            THeaderPaintInfo info;
            info.TargetCanvas = &p;
            info.PaintRectangle = section;
            DrawListHeaderBackground(nullptr, info, elements);
        });
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 60; ++x) {
                QColor expected = kUntouched;
                if (background && section.contains(x, y)) {
                    // The edges lie inside the section, at x = 10 + 40 - 1 = 49 and y = 5 + 20 - 1
                    // = 24, and meet in the corner pixel. The top and left sides get no line.
                    const bool edge = x == section.right() || y == section.bottom();
                    expected = edge ? QColor(187, 187, 187) : QColor(235, 235, 235);
                }
                ASSERT_EQ(canvas.pixelColor(x, y), expected) << x << "," << y;
            }
        }
    }
}

}  // namespace
