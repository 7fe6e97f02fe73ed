/*
 * Checks the skin's pictures as pixels: the program's table against the expected one, the cells
 * cut out of the loaded strips, the clear centres and drawn borders of frames, and the committed
 * files against a fresh run of the generator. The cell tests read one resource that is loaded once
 * for the suite. The last test checks the comparison itself, so that the generator test can
 * tolerate rounding and still notice a changed colour.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <QDir>
#include <QImage>

#include "app/ui/SkinResource.h"
#include "tests/app/ui/SkinExpectations.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/PictureComparison.h"
#include "tests/support/ScratchFolder.h"

namespace {

// The resource is shared by the tests of the suite, so a test must not change it.
class SkinPicturesTest : public testing::Test {
protected:
    static void SetUpTestSuite() { skin().Load(); }
    // A function-local static is built at its first use, here by SetUpTestSuite, and not during
    // the program's static initialisation.
    static TSkinResource& skin() {
        static TSkinResource resource;
        return resource;
    }
    // Cuts out one cell by the expected size, not the picture's own. Window_CloseButton is 51 high
    // with 3 cells, so cell 1 is the 17 rows from y = 17.
    static QImage Cell(const ExpectedImage& expected, int index) {
        const int height = expected.height / expected.cells;
        return skin().GetImage(expected.key).GetImage().copy(0, index * height, expected.width, height);
    }
};

TEST_F(SkinPicturesTest, TheProgramsTableListsThePicturesInOrderWithTheirCells) {
    // Must be fatal: the loop below indexes both tables with the same i.
    ASSERT_EQ(SkinImageTable.size(), kExpectedImages.size());
    for (std::size_t i = 0; i < kExpectedImages.size(); ++i) {
        SCOPED_TRACE(kExpectedImages[i].key);
        EXPECT_EQ(SkinImageTable[i].Key, kExpectedImages[i].key);
        EXPECT_EQ(SkinImageTable[i].Cells, kExpectedImages[i].cells);
        EXPECT_EQ(kExpectedImages[i].height % kExpectedImages[i].cells, 0);
    }
}

TEST_F(SkinPicturesTest, EveryDrawnCellDiffersFromTheOthers) {
    for (const ExpectedImage& expected : kExpectedImages) {
        // Stops at drawnCells, so a tab's fourth cell may be empty or repeat another one.
        for (int a = 0; a < expected.drawnCells; ++a) {
            const QImage cell = Cell(expected, a);
            // The blank takes the cell's format as well as its size, because images of different
            // formats compare unequal whatever their pixels.
            QImage empty(cell.size(), cell.format());
            empty.fill(Qt::transparent);
            EXPECT_NE(cell, empty) << expected.key << " cell " << a << " is empty";
            for (int b = a + 1; b < expected.drawnCells; ++b) {
                EXPECT_NE(cell, Cell(expected, b)) << expected.key << " cells " << a << " and " << b;
            }
        }
    }
}

TEST_F(SkinPicturesTest, FramesAreClearInsideTheirMarginsAndDrawnAlongThem) {
    for (const ExpectedMargins& m : kExpectedMargins) {
        // Skips Edit_Label and Button_DropDown, whose margins surround a centre that need not be
        // clear.
        if (!m.frame) continue;
        // The result is dereferenced at once, so the key must be among the expected images.
        const ExpectedImage& expected = *std::find_if(kExpectedImages.begin(), kExpectedImages.end(),
                                                      [&](const ExpectedImage& e) { return e.key == m.key; });
        for (int index = 0; index < expected.cells; ++index) {
            SCOPED_TRACE(m.key + " cell " + std::to_string(index));
            const QImage cell = Cell(expected, index);
            const int w = cell.width(), h = cell.height();
            // A Window_Frame cell is 200 by 200 with margins 10, 10, 31, 10, so x 10 to 189 and y
            // 31 to 189 must be fully transparent. The assertion is fatal, so the first wrong
            // pixel ends the test instead of flooding the log.
            for (int y = m.top; y < h - m.bottom; ++y) {
                for (int x = m.left; x < w - m.right; ++x) ASSERT_EQ(qAlpha(cell.pixel(x, y)), 0) << x << "," << y;
            }
            // Each border band, away from the corners, is drawn over its whole width and length.
            for (int x = m.left; x < w - m.right; ++x) {
                for (int y = 0; y < m.top; ++y) ASSERT_GT(qAlpha(cell.pixel(x, y)), 0) << x << "," << y;
                for (int y = h - m.bottom; y < h; ++y) ASSERT_GT(qAlpha(cell.pixel(x, y)), 0) << x << "," << y;
            }
            // The side bands. The corner blocks belong to neither loop, so a rounded corner with
            // clear pixels passes.
            for (int y = m.top; y < h - m.bottom; ++y) {
                for (int x = 0; x < m.left; ++x) ASSERT_GT(qAlpha(cell.pixel(x, y)), 0) << x << "," << y;
                for (int x = w - m.right; x < w; ++x) ASSERT_GT(qAlpha(cell.pixel(x, y)), 0) << x << "," << y;
            }
        }
    }
}

TEST_F(SkinPicturesTest, TheGeneratorRedrawsTheCommittedPictures) {
    ScratchFolder folder;
    const ProgramResult result = RunProgram({SKINGEN, folder.path()}, std::chrono::seconds(60));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // Lists every file, not just *.png, so anything else the generator leaves in the folder makes
    // the lists differ. Both are sorted by name to be comparable.
    const QStringList drawn = QDir(QString::fromStdString(folder.path())).entryList(QDir::Files, QDir::Name);
    const QStringList committed = QDir(SKIN_FOLDER).entryList({"*.png"}, QDir::Files, QDir::Name);
    ASSERT_EQ(drawn, committed);
    // and the splash picture and the program's icon
    EXPECT_EQ(drawn.size(), static_cast<qsizetype>(SkinImageTable.size()) + 2);
    for (const QString& name : committed) {
        const QImage redrawn(QString::fromStdString(folder / name.toStdString()));
        const QImage kept(QDir(SKIN_FOLDER).filePath(name));
        EXPECT_EQ(PictureDifference(redrawn, kept), "") << name.toStdString() << " differs: run make skin";
    }
}

// The picture `kept` with `colour` changed by `levels` of red wherever it is drawn.
QImage Recoloured(const QImage& kept, QRgb colour, int levels) {
    // ARGB32 stores colours unmultiplied by alpha, so a pixel read and written back keeps its
    // exact value.
    QImage image = kept.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // The caller must keep red + levels within 0 to 255: qRgba keeps eight bits, so 250 +
            // 10 would wrap to 4.
            if (pixel == colour) image.setPixel(x, y, qRgba(qRed(pixel) + levels, qGreen(pixel), qBlue(pixel), 255));
        }
    }
    return image;
}

// The opaque colour that covers most of the picture.
QRgb CommonestOpaqueColour(const QImage& picture) {
    std::map<QRgb, int> counts;
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 255) ++counts[image.pixel(x, y)];
        }
    }
    // Needs at least one opaque pixel, as the result is dereferenced. On a tie the lowest colour
    // value wins, since the map is sorted.
    return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

// What another CPU's rounding does passes; what a changed colour of the generator does fails.
TEST_F(SkinPicturesTest, TheComparisonTellsRoundingFromAChangedColour) {
    for (const char* name : {"logo.png", "panel_frame.png", "btn_search.png"}) {
        SCOPED_TRACE(name);
        const QImage kept(QDir(SKIN_FOLDER).filePath(name));
        ASSERT_FALSE(kept.isNull());
        EXPECT_EQ(PictureDifference(kept, kept), "");

        // One level of one channel here and there, as the rasteriser's SIMD paths round.
        QImage rounded = kept.convertToFormat(QImage::Format_ARGB32);
        // Touches every third row and every seventh pixel in it, shifted by the row: row 3 starts
        // at x = 3, row 9 at x = 2.
        for (int y = 0; y < rounded.height(); y += 3) {
            for (int x = y % 7; x < rounded.width(); x += 7) {
                const QRgb pixel = rounded.pixel(x, y);
                if (qAlpha(pixel) != 255) continue;
                // Red 0 goes up instead of down, as -1 would wrap to 255 and be no rounding error.
                const int red = qRed(pixel) == 0 ? 1 : qRed(pixel) - 1;
                rounded.setPixel(x, y, qRgba(red, qGreen(pixel), qBlue(pixel), 255));
            }
        }
        // Proves that the loop changed something; otherwise the next check would compare equal
        // pictures.
        ASSERT_NE(rounded, kept.convertToFormat(QImage::Format_ARGB32));
        EXPECT_EQ(PictureDifference(rounded, kept), "");

        const QRgb colour = CommonestOpaqueColour(kept);
        // Moves away from the upper limit: red 245 becomes 255, red 250 becomes 240.
        const int levels = qRed(colour) > 245 ? -10 : 10;
        EXPECT_NE(PictureDifference(Recoloured(kept, colour, levels), kept), "")
            << "the colour " << std::hex << colour << " changed by " << std::dec << levels << " levels";
        // One level in the same direction must pass even over the whole area of that colour.
        EXPECT_EQ(PictureDifference(Recoloured(kept, colour, levels > 0 ? 1 : -1), kept), "");
    }
}

}  // namespace
