#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "app/ui/SkinResource.h"
#include "tests/app/ui/SkinExpectations.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/ScratchFolder.h"

namespace {

class SkinPicturesTest : public testing::Test {
protected:
    static void SetUpTestSuite() { skin().Load(); }
    static TSkinResource& skin() {
        static TSkinResource resource;
        return resource;
    }
    static QImage Cell(const ExpectedImage& expected, int index) {
        const int height = expected.height / expected.cells;
        return skin().GetImage(expected.key).GetImage().copy(0, index * height, expected.width, height);
    }
};

TEST_F(SkinPicturesTest, TheProgramsTableListsThePicturesInOrderWithTheirCells) {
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
        for (int a = 0; a < expected.drawnCells; ++a) {
            const QImage cell = Cell(expected, a);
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
        if (!m.frame) continue;
        const ExpectedImage& expected = *std::find_if(kExpectedImages.begin(), kExpectedImages.end(),
                                                      [&](const ExpectedImage& e) { return e.key == m.key; });
        for (int index = 0; index < expected.cells; ++index) {
            SCOPED_TRACE(m.key + " cell " + std::to_string(index));
            const QImage cell = Cell(expected, index);
            const int w = cell.width(), h = cell.height();
            for (int y = m.top; y < h - m.bottom; ++y) {
                for (int x = m.left; x < w - m.right; ++x) ASSERT_EQ(qAlpha(cell.pixel(x, y)), 0) << x << "," << y;
            }
            // Each border band, away from the corners, is drawn over its whole width and length.
            for (int x = m.left; x < w - m.right; ++x) {
                for (int y = 0; y < m.top; ++y) ASSERT_GT(qAlpha(cell.pixel(x, y)), 0) << x << "," << y;
                for (int y = h - m.bottom; y < h; ++y) ASSERT_GT(qAlpha(cell.pixel(x, y)), 0) << x << "," << y;
            }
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
    const QStringList drawn = QDir(QString::fromStdString(folder.path())).entryList(QDir::Files, QDir::Name);
    const QStringList committed = QDir(SKIN_FOLDER).entryList({"*.png"}, QDir::Files, QDir::Name);
    ASSERT_EQ(drawn, committed);
    // and the splash picture and the program's icon
    EXPECT_EQ(drawn.size(), static_cast<qsizetype>(SkinImageTable.size()) + 2);
    for (const QString& name : committed) {
        const QImage redrawn(QString::fromStdString(folder / name.toStdString()));
        const QImage kept(QDir(SKIN_FOLDER).filePath(name));
        EXPECT_EQ(redrawn.convertToFormat(QImage::Format_ARGB32), kept.convertToFormat(QImage::Format_ARGB32))
            << name.toStdString() << " differs: run make skin";
    }
}

}  // namespace
