/*
 * Puts a TPaintBox and a TImage into a real window and checks what their handlers receive and
 * which pixels they leave. Mouse events go to the window's handle, so Qt picks the control under
 * the point and translates the position, which is why each window must be exposed before the mouse
 * is used. Pixels are read back from a render of the control or a grab of the window.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <vector>

#include "platform/gui/Image.h"
#include "platform/gui/PaintBox.h"
#include "tests/support/ScratchFolder.h"

namespace {

TEST(PaintBoxTest, ReportsMovesWithoutAButtonAndPaintsOnlyThroughItsEvent) {
    QWidget window;
    window.resize(100, 100);
    auto* box = new TPaintBox(&window);
    box->setGeometry(10, 10, 50, 50);
    std::vector<std::string> events;
    box->OnMouseMove = [&](QObject* sender, const QMouseEvent& e) {
        EXPECT_EQ(sender, box);
        events.push_back("move " + std::to_string(e.position().toPoint().x()));
    };
    box->OnMouseDown = [&](QObject*, const QMouseEvent& e) { events.push_back("down " + std::to_string(e.button())); };
    box->OnMouseUp = [&](QObject*, const QMouseEvent& e) { events.push_back("up " + std::to_string(e.button())); };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The point is in window coordinates and the box starts at x 10, so 15 reaches the handler as
    // 5.
    QTest::mouseMove(window.windowHandle(), QPoint(15, 20));
    // The press and the release repeat the move's position, so no second move is reported.
    // Qt::RightButton has the value 2, hence "down 2" and "up 2".
    QTest::mousePress(window.windowHandle(), Qt::RightButton, {}, QPoint(15, 20));
    QTest::mouseRelease(window.windowHandle(), Qt::RightButton, {}, QPoint(15, 20));
    EXPECT_EQ(events, (std::vector<std::string>{"move 5", "down 2", "up 2"}));

    QImage image(50, 50, QImage::Format_ARGB32);
    image.fill(Qt::yellow);
    const QImage before = image;
    // DrawChildren without DrawWindowBackground keeps the widget's background out of the image, so
    // without OnPaint the yellow must stay untouched.
    box->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(image, before);
    box->OnPaint = [](QObject*, QPainter& canvas) { canvas.fillRect(0, 0, 1, 1, Qt::black); };
    box->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::yellow));
}

TEST(ImageTest, ShowsItsPictureAndTakesALeftPressReleasedInsideAsAClick) {
    QWidget window;
    window.resize(100, 100);
    auto* image = new TImage(&window);
    image->setGeometry(0, 0, 40, 30);
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    image->SetPicture(picture);
    int clicks = 0;
    image->OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, image);
        ++clicks;
    };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The last pixel of a 40 by 30 picture: red here shows that it reaches the far corner.
    EXPECT_EQ(window.grab().toImage().pixelColor(39, 29), QColor(Qt::red));

    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    // A right click, and a left press let go at (60, 60) outside the 40 by 30 control, must both
    // leave the count at 1.
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, QPoint(5, 5));
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(clicks, 1);
}

TEST(ImageTest, APictureFileIsShownAndGivenAsDecodedAndAPictureSetLaterReplacesIt) {
    ScratchFolder folder;
    const QString path = QString::fromStdString(folder / "picture.png");
    QImage green(20, 10, QImage::Format_ARGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(path));
    QWidget window;
    window.resize(40, 40);
    auto* image = new TImage(&window);
    image->setGeometry(0, 0, 20, 10);
    image->SetPictureFile(path);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.grab().toImage().pixelColor(19, 9), QColor(Qt::green));
    // Compared with a fresh load of the file instead of `green`, since the control promises what
    // decoding yields.
    EXPECT_EQ(image->Picture(), QImage(path));

    image->SetPictureFile(path);
    QImage red(20, 10, QImage::Format_ARGB32);
    red.fill(Qt::red);
    image->SetPicture(red);  // the file not decoded yet must not come back
    EXPECT_EQ(image->Picture(), red);
    EXPECT_EQ(window.grab().toImage().pixelColor(19, 9), QColor(Qt::red));
}

}  // namespace
