/*
 * Tests the lookups of TSkinResource by key: pictures, margins, colours and a metric after Load,
 * and what a key without an entry gives. Tests that need the registered skin call Load themselves,
 * because each test starts with a fresh resource.
 */
#include <gtest/gtest.h>

#include "app/ui/SkinResource.h"
#include "platform/vcl/Exception.h"
#include "tests/app/ui/SkinExpectations.h"

namespace {

class SkinResourceTest : public testing::Test {
protected:
    // The framework builds a new fixture for each test, so margins changed in one test cannot
    // reach another.
    TSkinResource skin;
};

TEST_F(SkinResourceTest, LoadRegistersEveryPictureAtItsSize) {
    // Pins the number of rows, so that a row dropped from the table fails here instead of quietly
    // going untested.
    ASSERT_EQ(kExpectedImages.size(), 49u);
    skin.Load();
    for (const ExpectedImage& expected : kExpectedImages) {
        SCOPED_TRACE(expected.key);
        const QImage& image = skin.GetImage(expected.key).GetImage();
        EXPECT_EQ(image.width(), expected.width);
        EXPECT_EQ(image.height(), expected.height);
    }
}

TEST_F(SkinResourceTest, LoadRegistersMarginsColoursAndTheMetric) {
    skin.Load();
    for (const ExpectedMargins& expected : kExpectedMargins) {
        SCOPED_TRACE(expected.key);
        const TSizingMargins& m = skin.GetMargins(expected.key);
        EXPECT_EQ(m.Left, expected.left);
        EXPECT_EQ(m.Right, expected.right);
        EXPECT_EQ(m.Top, expected.top);
        EXPECT_EQ(m.Bottom, expected.bottom);
    }
    for (const ExpectedColour& expected : kExpectedColours) {
        SCOPED_TRACE(expected.key);
        EXPECT_EQ(skin.GetColor(expected.key), QColor(expected.red, expected.green, expected.blue, 255));
    }
    EXPECT_EQ(skin.GetMetric("Tab_Overwrap"), 0);
    // Every other picture has zero margins.
    const TSizingMargins& logo = skin.GetMargins("Logo");
    EXPECT_EQ(logo.Left + logo.Right + logo.Top + logo.Bottom, 0);
}

TEST_F(SkinResourceTest, MarginsOfAnUnregisteredKeyAreZerosThatStay) {
    // Load has not run, so this lookup finds no entry. The reference must lead to a stored one:
    // the 7 written through it is read back by a second lookup.
    TSizingMargins& margins = skin.GetMargins("Browser_Back");
    EXPECT_EQ(margins.Left, 0);
    EXPECT_EQ(margins.Right, 0);
    EXPECT_EQ(margins.Top, 0);
    EXPECT_EQ(margins.Bottom, 0);
    margins.Left = 7;
    EXPECT_EQ(skin.GetMargins("Browser_Back").Left, 7);
}

TEST_F(SkinResourceTest, UnknownKeysGiveTheDefaults) {
    skin.Load();
    EXPECT_EQ(skin.GetColor("No_Such_Colour"), QColor(0, 0, 0, 255));
    EXPECT_EQ(skin.GetMetric("No_Such_Metric"), 0);
    // Looking up an unknown picture does not throw; the exception comes when the image is asked of
    // the object returned.
    TGdipResourceImage& image = skin.GetImage("No_Such_Image");
    EXPECT_THROW(
        {
            try {
                image.GetImage();
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message, "イメージが読み込まれていません。");
                // Rethrown so that EXPECT_THROW still sees the exception after its message has
                // been checked.
                throw;
            }
        },
        Exception);
}

TEST_F(SkinResourceTest, KeysDifferByCase) {
    skin.Load();
    // The lower-case key counts as unknown and gets zeros, and asking for it leaves Window_Frame's
    // own 31 untouched.
    EXPECT_EQ(skin.GetMargins("window_frame").Top, 0);
    EXPECT_THROW(skin.GetImage("window_frame").GetImage(), Exception);
    EXPECT_EQ(skin.GetMargins("Window_Frame").Top, 31);
}

}  // namespace
