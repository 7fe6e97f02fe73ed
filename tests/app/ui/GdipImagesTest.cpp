#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QPainter>

#include "app/ui/GdipImages.h"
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

// The canvas is left as it was when the picture draws nothing.
bool DrawsNothing(const QImage& picture) {
    QImage canvas = Picture(8, 8, Qt::green);
    const QImage before = canvas;
    QPainter painter(&canvas);
    painter.drawImage(QRectF(0, 0, 8, 8), picture);
    painter.end();
    return canvas == before;
}

TEST(GdipResourceImageTest, AnUnloadedImageRaisesAndDestroysCleanly) {
    TGdipResourceImage image;
    try {
        image.GetImage();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "イメージが読み込まれていません。");
    }
}

TEST(GdipResourceImageTest, LoadsABuiltInPicture) {
    TGdipResourceImage image;
    image.Load("LOGO_PNG", "IMAGE");
    EXPECT_EQ(image.GetImage().size(), QSize(211, 29));
}

TEST(GdipResourceImageTest, AMissingResourceRaisesAndLeavesTheObjectEmpty) {
    TGdipResourceImage image;
    try {
        image.Load("NO_SUCH_PNG", "IMAGE");
        FAIL() << "no exception";
    } catch (const EResNotFound& e) {
        EXPECT_EQ(e.Message, "Resource NO_SUCH_PNG not found");
    }
    EXPECT_THROW(image.GetImage(), Exception);
    // The type is part of the name.
    EXPECT_THROW(image.Load("LOGO_PNG", "image"), EResNotFound);
}

TEST(GdipResourceImageTest, AnUndecodableResourceDrawsNothingAndRaisesNothing) {
    TGdipResourceImage image;
    image.Load("NOT_A_PICTURE", "TEST");
    const QImage* picture = nullptr;
    ASSERT_NO_THROW(picture = &image.GetImage());
    EXPECT_TRUE(picture->isNull());
    EXPECT_TRUE(DrawsNothing(*picture));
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
        EXPECT_TRUE(DrawsNothing(image.Image));
    }
}

TEST(MemoryImageTest, ACopyOutlivesItsSource) {
    // A source over a buffer that its owner overwrites and frees.
    auto buffer = std::make_unique<std::vector<uchar>>(4 * 2 * 2, uchar{0xFF});
    std::unique_ptr<TMemoryImage> copy;
    {
        const QImage source(buffer->data(), 2, 2, QImage::Format_ARGB32);
        copy = std::make_unique<TMemoryImage>(source);
    }
    std::fill(buffer->begin(), buffer->end(), uchar{0});
    buffer.reset();
    ASSERT_EQ(copy->Image.size(), QSize(2, 2));
    EXPECT_EQ(copy->Image.pixelColor(1, 1), QColor(255, 255, 255, 255));
}

TEST(GetEncoderClsidTest, MatchesTheMimeTypeExactly) {
    QByteArray format;
    EXPECT_TRUE(GetEncoderClsid(L"image/png", format));
    EXPECT_EQ(format, "png");
    QByteArray untouched = "unchanged";
    EXPECT_FALSE(GetEncoderClsid(L"IMAGE/PNG", untouched));
    EXPECT_FALSE(GetEncoderClsid(L"image/png ", untouched));
    EXPECT_FALSE(GetEncoderClsid(L"", untouched));
    EXPECT_EQ(untouched, "unchanged");
}

}  // namespace
