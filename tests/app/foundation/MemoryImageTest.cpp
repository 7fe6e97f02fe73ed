/*
 * Checks that a TMemoryImage owns its pixels, whether read from a file or taken from a QImage. A
 * file that cannot be opened raises EFOpenError, while one that opens but does not decode gives a
 * null image, so callers have two kinds of failure to handle. The last test covers the lookup from
 * MIME type to format name.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/foundation/MemoryImage.h"
#include "platform/text/Encoding.h"
#include "platform/vcl/Exception.h"
#include "tests/support/ScratchFolder.h"

namespace {

std::wstring Wide(const std::string& path) { return platform::Utf8ToWide(path); }

QImage Picture(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

TEST(MemoryImageTest, AFileImageOutlivesItsFile) {
    ScratchFolder folder;
    const std::string path = folder / "写真.png";
    ASSERT_TRUE(Picture(3, 2, QColor(10, 20, 30)).save(QString::fromStdString(path), "PNG"));
    TMemoryImage image(Wide(path));
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_EQ(image.Image.size(), QSize(3, 2));
    EXPECT_EQ(image.Image.pixelColor(2, 1), QColor(10, 20, 30));
}

TEST(MemoryImageTest, AMissingFileRaisesCantOpenFile) {
    ScratchFolder folder;
    try {
        TMemoryImage image(Wide(folder / "missing.png"));
        FAIL() << "no exception";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message, "Can't open file.");
    }
}

TEST(MemoryImageTest, UndecodableBytesGiveANullImage) {
    ScratchFolder folder;
    WriteTextFile(folder / "broken.png", "\x89PNG\r\n\x1a\n but nothing after the signature");
    WriteTextFile(folder / "empty.png", "");
    for (const char* name : {"broken.png", "empty.png"}) {
        SCOPED_TRACE(name);
        TMemoryImage image(Wide(folder / name));
        EXPECT_TRUE(image.Image.isNull());
    }
}

TEST(MemoryImageTest, ACopyOutlivesItsSource) {
    // A source over a buffer that its owner overwrites and frees.
    auto buffer = std::make_unique<std::vector<uchar>>(4 * 2 * 2, uchar{0xFF});
    std::unique_ptr<TMemoryImage> copy;
    {
        // This constructor neither copies nor owns the 16 bytes (2x2 pixels of 4 bytes), so a copy
        // that shared its data would still point into the buffer.
        const QImage source(buffer->data(), 2, 2, QImage::Format_ARGB32);
        copy = std::make_unique<TMemoryImage>(source);
    }
    // Zeroing before the release turns a shared buffer into transparent black, even if the freed
    // memory stays readable.
    std::fill(buffer->begin(), buffer->end(), uchar{0});
    buffer.reset();
    ASSERT_EQ(copy->Image.size(), QSize(2, 2));
    EXPECT_EQ(copy->Image.pixelColor(1, 1), QColor(255, 255, 255, 255));
}

TEST(GetEncoderClsidTest, MatchesTheMimeTypeExactly) {
    QByteArray format;
    EXPECT_TRUE(GetEncoderClsid(L"image/png", format));
    EXPECT_EQ(format, "png");
    // A failed lookup must leave its output argument alone, so one array goes through all three
    // misses.
    QByteArray untouched = "unchanged";
    EXPECT_FALSE(GetEncoderClsid(L"IMAGE/PNG", untouched));
    EXPECT_FALSE(GetEncoderClsid(L"image/png ", untouched));
    EXPECT_FALSE(GetEncoderClsid(L"", untouched));
    EXPECT_EQ(untouched, "unchanged");
}

}  // namespace
