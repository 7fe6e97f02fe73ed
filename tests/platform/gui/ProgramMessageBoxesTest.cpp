#include <gtest/gtest.h>

#include "platform/gui/ProgramMessageBoxes.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace {

// The test programs run offscreen, as the programs do in the black-box tests.
TEST(ProgramMessageBoxesTest, OnTheOffscreenPlatformNoDialogReplacesTheInstalledHost) {
    ExpectMessageBox("text", "caption", platform::MB_YESNO, platform::IDNO);
    platform::ProgramMessageBoxes boxes;
    EXPECT_EQ(platform::ShowMessageBox("text", "caption", platform::MB_YESNO), platform::IDNO);
}

}  // namespace
