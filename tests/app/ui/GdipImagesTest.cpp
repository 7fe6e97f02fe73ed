/*
 * Checks what a TGdipResourceImage gives before any load, after a good load, after a failed one
 * and after loading data that is no picture. The tests keep two failures apart: a resource that
 * cannot be found raises from Load, while one that is found but cannot be decoded loads quietly
 * and yields a null image. Painting that null image must change no pixel.
 */
#include <string>

#include <gtest/gtest.h>

#include <QPainter>

#include "app/ui/GdipImages.h"
#include "platform/vcl/Exception.h"

namespace {

QImage Picture(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The canvas is left as it was when the picture draws nothing.
bool DrawsNothing(const QImage& picture) {
    QImage canvas = Picture(8, 8, Qt::green);
    // The copy shares its pixels with the canvas until the painter starts writing to the canvas,
    // which then gets its own, so this one stays plain green for the comparison.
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

}  // namespace
