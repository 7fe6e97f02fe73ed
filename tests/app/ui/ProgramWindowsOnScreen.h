#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/gui/GuiApplication.h"
#include "tests/app/ui/LateWindowManager.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ScriptedCollectors.h"

class QWidget;

// The program's windows as the entry makes them, on an X screen of their own (tests/with-tray-host)
// whose window manager the test plays; skipped on any other platform. The main window is 1000 by
// 800 pixels, large enough that every tab's lists have room to be clicked in; the test shows it.
// No host name resolves and collectors find nothing.
class ProgramWindowsOnScreen : public testing::Test {
protected:
    void SetUp() override;
    ~ProgramWindowsOnScreen() override;

    // Waits until `condition` holds, handling the window manager's requests meanwhile.
    bool Wait(const std::function<bool()>& condition);
    // The pop-up that opened, once it shows; null when none did.
    QWidget* OpenedPopup();
    void ClosePopup(QWidget* popup);

    FreshRegistry registry;
    HostOverrideScope noHosts{{}};
    ScriptedCollectors collectors;
    TGuiApplication application;
    // Only on the test's own screen: it takes over the placement of windows.
    std::optional<LateWindowManager> manager;
};
