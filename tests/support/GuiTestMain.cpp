// The main of every GUI test program, in place of gtest_main: Qt offscreen (unless the caller
// chose a platform, e.g. xcb under Xvfb), the tests' own fonts, the program's QApplication and Qt
// dispatcher, and for every test scripted message boxes, modal dialogs and folder and file dialogs
// (ScriptedMessageBoxes.h, ModalScripts.h, ScriptedFileDialogs.h).
#include <gtest/gtest.h>

#include "platform/gui/QtApplication.h"
#include "platform/gui/QtDispatcher.h"
#include "tests/support/ModalScripts.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace {

QtMessageHandler qtDefaultHandler = nullptr;

// The offscreen platform warns of every window whose size hints it cannot pass on, of every
// pop-up window it cannot raise or give the keyboard to, and of every window mask.
void QuietOffscreenWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    for (const char* unsupported : {"propagateSizeHints", "raise()", "grabbing the keyboard", "setting window masks"}) {
        if (message.contains(QLatin1String("does not support ") + QLatin1String(unsupported))) return;
    }
    qtDefaultHandler(type, context, message);
}

class ScriptsPerTest : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        BeginScriptedMessageBoxes();
        BeginModalScripts();
        BeginScriptedFileDialogs();
    }
    // Runs before the result printer's OnTestEnd, so failures found here count for the test.
    void OnTestEnd(const testing::TestInfo&) override {
        EndScriptedMessageBoxes();
        EndModalScripts();
        EndScriptedFileDialogs();
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The same fonts on every machine, whatever else it has: texts keep their sizes (GuiTestFonts.conf).
    qputenv("FONTCONFIG_FILE", GUI_TEST_FONTS);
    testing::InitGoogleTest(&argc, argv);
    qtDefaultHandler = qInstallMessageHandler(QuietOffscreenWarnings);
    platform::QtApplication application(argc, argv);
    platform::QtDispatcher dispatcher;
    testing::UnitTest::GetInstance()->listeners().Append(new ScriptsPerTest);
    return RUN_ALL_TESTS();
}
