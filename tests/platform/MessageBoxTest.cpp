/*
 * Checks who answers a message box: the default button while no host is installed, otherwise the
 * host. RecordingMessageBoxHost keeps the boxes it was asked to show, and the tests compare them
 * with what was passed in.
 */
#include <gtest/gtest.h>

#include "platform/ui/MessageBox.h"
#include "platform/vcl/Application.h"
#include "tests/support/RecordingMessageBoxHost.h"

using namespace platform;

namespace {

TEST(MessageBoxTest, WithoutAHostTheDefaultButtonAnswers) {
    EXPECT_EQ(ShowMessageBox("t", "c", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(ShowMessageBox("t", "c", MB_YESNO | MB_ICONQUESTION), IDYES);
    // MB_DEFBUTTON2 makes the second button the default, which is No here and Cancel in the next
    // line.
    EXPECT_EQ(ShowMessageBox("t", "c", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(ShowMessageBox("t", "c", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
}

TEST(MessageBoxTest, AnInstalledHostAnswers) {
    RecordingMessageBoxHost host;
    host.answer = IDNO;
    EXPECT_EQ(ShowMessageBox("question", "caption", MB_YESNO), IDNO);
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].text, "question");
    EXPECT_EQ(host.Boxes()[0].caption, "caption");
}

TEST(MessageBoxTest, TheApplicationShowsAnExceptionsMessageButNothingForAnEmptyOne) {
    RecordingMessageBoxHost host;
    Application->Title = "orbitClip3";
    Application->ShowException(Exception(""));
    Application->ShowException(Exception("x"));
    // Application is shared with the other tests, so the title must not stay set.
    Application->Title.clear();
    // Two exceptions were shown but one box was recorded, the one with a message.
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].text, "x");
    EXPECT_EQ(host.Boxes()[0].caption, "orbitClip3");
    EXPECT_EQ(host.Boxes()[0].style, MB_OK | MB_ICONERROR);
}

}  // namespace
