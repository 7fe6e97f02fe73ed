/*
 * Exercises the splash window and the program entry, first on windows the tests build themselves
 * and then through whole runs of RunMainProgram. The fixture supplies a command line, fresh
 * settings, overridden hosts and scripted collectors, and destroys the splash windows a test left
 * behind. The window tests work on the globals MainForm and SplashForm and flush deferred
 * deletions by hand before asking whether a window is gone. The entry tests look at the windows
 * from inside the running event loop and close the main window there, so that the run comes to its
 * end.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <QPointer>
#include <QTest>
#include <QTimer>

#include "app/ui/FormMain.h"
#include "app/ui/FormSplash.h"
#include "app/ui/ProgramEntry.h"
#include "app/ui/SkinTables.h"
#include "common/SettingsFolder.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/Image.h"
#include "platform/gui/Timer.h"
#include "platform/text/Encoding.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/ParamStr.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedCollectors.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace {

// The splash windows that exist, shown or not.
QList<TSplashForm*> SplashWindows() {
    QList<TSplashForm*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A splash already being destroyed is left out, so callers neither count it nor hand it to
        // FormDeleter a second time.
        if (auto* splash = dynamic_cast<TSplashForm*>(widget); splash && !splash->Destroying()) found.push_back(splash);
    }
    return found;
}

// Qt carries out deleteLater() when control returns to an event loop, and a test body runs in
// none. Sending the DeferredDelete events for a null receiver, which means any object, makes the
// deletions happen now.
void DeleteLaterOnes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class SplashTest : public testing::Test {
protected:
    explicit SplashTest(std::vector<std::string> commandLine = {"orbitClip3", "/nosplash"}) {
        platform::SetCommandLineForTesting(std::move(commandLine));
    }
    ~SplashTest() override {
        // A splash has no parent to delete it, so one left over would be counted by the next test
        // that asks SplashWindows(). The list is a copy, so deleting while walking it is fine.
        for (TSplashForm* splash : SplashWindows()) FormDeleter()(splash);
        platform::SetCommandLineForTesting({});
    }

    FreshRegistry registry;
    HostOverrideScope noHosts{{}};
    ScriptedCollectors collectors;
};

TEST_F(SplashTest, IsAFramelessPictureOnTopWhoseTimerRunsFromItsConstruction) {
    FormPtr<TSplashForm> splash(new TSplashForm(nullptr));
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(splash->size(), QSize(480, 320));
    EXPECT_EQ(splash->Image1->Picture().size(), QSize(480, 320));
    EXPECT_EQ(splash->Image1->Picture(), QImage(":/IMAGE/SPLASH_PNG"));
    EXPECT_TRUE(splash->Timer1->Enabled());
    EXPECT_EQ(splash->Timer1->Interval(), 3000);
    EXPECT_FALSE(splash->ClosableByClick);
}

TEST_F(SplashTest, AClickClosesItOnlyOnceItIsClosableAndItsCloseShowsTheMainWindow) {
    TGuiApplication application;
    CreateProgramWindows(application);
    ASSERT_FALSE(MainForm->isVisible());
    // QPointer turns null when its object is destroyed, which lets the test watch the window
    // delete itself. A FormPtr here would delete it a second time.
    QPointer<TSplashForm> splash = new TSplashForm(nullptr);
    splash->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(splash));
    QTest::mouseClick(splash->windowHandle(), Qt::LeftButton, {}, QPoint(240, 160));
    DeleteLaterOnes();
    // Had the click closed the window, the flush above would have carried out its deletion and the
    // pointer would be null by now.
    ASSERT_FALSE(splash.isNull());
    EXPECT_TRUE(splash->isVisible());
    EXPECT_FALSE(MainForm->isVisible());

    splash->ClosableByClick = true;
    QTest::mouseClick(splash->windowHandle(), Qt::LeftButton, {}, QPoint(240, 160));
    DeleteLaterOnes();
    EXPECT_TRUE(splash.isNull());
    EXPECT_TRUE(MainForm->isVisible());
}

TEST_F(SplashTest, TheSecondSplashFreesItselfAfterItsTimeAndTheShutdownDoesNotDeleteItAgain) {
    TGuiApplication application;
    CreateProgramWindows(application);
    ASSERT_NE(SplashForm, nullptr);
    EXPECT_FALSE(SplashForm->isVisible());
    // Calls the timer's handler directly instead of waiting 3000 ms for it.
    SplashForm->Timer1->OnTimer(SplashForm->Timer1);
    DeleteLaterOnes();
    EXPECT_EQ(SplashForm, nullptr);
    EXPECT_TRUE(MainForm->isVisible());
    application.Shutdown();
    EXPECT_EQ(MainForm, nullptr);
}

TEST_F(SplashTest, ASplashThatIsNoLongerTheGlobalLeavesItAlone) {
    FormPtr<TSplashForm> first(new TSplashForm(nullptr));
    FormPtr<TSplashForm> second(new TSplashForm(nullptr));
    SplashForm = second.get();
    // Destroys the splash the global does not point to. A destructor that cleared SplashForm
    // without comparing would lose the second window here.
    first.reset();
    EXPECT_EQ(SplashForm, second.get());
    second.reset();
    EXPECT_EQ(SplashForm, nullptr);
}

// The entry's run: whether the main window or a splash window shows as the loop starts.
struct FirstView {
    bool mainWindow = false;
    int splashWindowsShown = 0;
};

FirstView RunAndLook() {
    FirstView view;
    // A zero timer fires once the loop runs, so it sees what the entry had shown by then.
    // Capturing the locals by reference works because RunMainProgram returns before they go.
    QTimer::singleShot(0, [&] {
        view.mainWindow = MainForm->isVisible();
        for (TSplashForm* splash : SplashWindows()) {
            if (splash->isVisible()) ++view.splashWindowsShown;
        }
        // Closing the main window ends the loop, even where it was not yet shown; without it
        // RunMainProgram would not return.
        MainForm->close();
    });
    EXPECT_EQ(RunMainProgram(), 0);
    return view;
}

TEST_F(SplashTest, WithNoSplashFirstTheMainWindowShowsAsTheLoopStarts) {
    const FirstView view = RunAndLook();
    EXPECT_TRUE(view.mainWindow);
    EXPECT_EQ(view.splashWindowsShown, 0);
    EXPECT_EQ(MainForm, nullptr);
}

TEST_F(SplashTest, OtherwiseTheSplashShowsAndTheMainWindowWaitsForIt) {
    // No switch, the switch in capitals and the switch as second argument: none of them suppresses
    // the splash, so it counts in small letters and in first place.
    for (const std::vector<std::string>& commandLine :
         {std::vector<std::string>{"orbitClip3"}, {"orbitClip3", "/NOSPLASH"}, {"orbitClip3", "-x", "/nosplash"}}) {
        platform::SetCommandLineForTesting(commandLine);
        const FirstView view = RunAndLook();
        EXPECT_FALSE(view.mainWindow) << commandLine.back();
        EXPECT_EQ(view.splashWindowsShown, 1) << commandLine.back();
        // The shown one outlives the program's windows until its time is up.
        for (TSplashForm* splash : SplashWindows()) FormDeleter()(splash);
    }
}

TEST_F(SplashTest, AStartWithoutASettingsFolderEndsAfterItsMessageWithNoSplashLeft) {
    platform::SetCommandLineForTesting({"orbitClip3"});
    const std::string folder = platform::WideToUtf8(GetSettingsFolder().Text());
    // A file where the maker's folder would go.
    const std::string maker = folder.substr(0, folder.find("/orbitClip3/"));
    std::filesystem::remove_all(maker);
    // A plain file where a folder is needed makes creating anything below it fail, whatever rights
    // the test runs with.
    WriteTextFile(maker, "blocked");
    ExpectMessageBox("設定ファイルを保存するフォルダを作成できません。\n" + folder, "orbitClip3",
                     platform::MB_ICONERROR | platform::MB_OK, platform::IDOK);
    EXPECT_EQ(RunMainProgram(), 0);
    EXPECT_EQ(MainForm, nullptr);
    EXPECT_TRUE(SplashWindows().empty());
    // Takes the blocking file away, so that later tests can create the settings folder again.
    std::filesystem::remove(maker);
}

}  // namespace
