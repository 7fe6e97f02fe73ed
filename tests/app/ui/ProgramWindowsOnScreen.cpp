/*
 * Plays both sides of an X screen in one test: the program's windows and the manager that places
 * them. SetUp starts the manager before creating the windows, and the pop-up helpers go through
 * Wait, which serves both sides by turns.
 */
#include "tests/app/ui/ProgramWindowsOnScreen.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include "app/foundation/ConfigManager.h"
#include "app/ui/ProgramEntry.h"
#include "platform/vcl/ParamStr.h"

namespace {
constexpr int kWaitMs = 30000;
}

void ProgramWindowsOnScreen::SetUp() {
    // The skip returns with `manager` still empty, so a derived SetUp must check IsSkipped()
    // before it calls Wait.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs tests/with-tray-host";
    manager.emplace();
    ASSERT_TRUE(manager->Managing()) << "another window manager runs";
    platform::SetCommandLineForTesting({"orbitClip3", "/nosplash"});
    CreateProgramWindows(application);
    GetConfigManager()->WriteInteger("Main\\Window", "Width", 1000);
    GetConfigManager()->WriteInteger("Main\\Window", "Height", 800);
}

ProgramWindowsOnScreen::~ProgramWindowsOnScreen() {
    // Runs before the members are destroyed, so the manager and registry outlive the shutdown.
    application.Shutdown();
    platform::SetCommandLineForTesting({});
}

bool ProgramWindowsOnScreen::Wait(const std::function<bool()>& condition) {
    return QTest::qWaitFor(
        [&] {
            manager->Process();
            return condition();
        },
        kWaitMs);
}

QWidget* ProgramWindowsOnScreen::OpenedPopup() {
    QWidget* popup = nullptr;
    const bool opened = Wait([&] {
        popup = QApplication::activePopupWidget();
        return popup && popup->windowHandle() && popup->windowHandle()->isExposed();
    });
    // After a timeout `popup` may still point to one never exposed; callers get null instead.
    return opened ? popup : nullptr;
}

void ProgramWindowsOnScreen::ClosePopup(QWidget* popup) {
    popup->close();
    ASSERT_TRUE(Wait([] { return QApplication::activePopupWidget() == nullptr; }));
}
