#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/FormMain.h"
#include "app/ui/ProgramEntry.h"
#include "app/ui/browser/FormBrowser.h"
#include "app/ui/browser/FormBrowserLink.h"
#include "app/ui/controls/KxDropDownEdit.h"
#include "app/ui/controls/KxPaintButton.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/PaintBox.h"
#include "platform/vcl/ParamStr.h"
#include "tests/app/ui/LateWindowManager.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ScriptedCollectors.h"

namespace {

constexpr int kWaitMs = 30000;
// A pop-up may sit a few pixels off its anchor (the drop-down list keeps a gap of 4).
constexpr int kTolerance = 5;

// The program's windows on a screen of their own whose window manager places the main window
// late: the main window opens centred, before any page loads, while Qt still takes it to be in
// the screen's corner. Runs under tests/with-tray-host.
class PopupPlacementTest : public testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs tests/with-tray-host";
        manager.emplace();
        ASSERT_TRUE(manager->Managing()) << "another window manager runs";
        platform::SetCommandLineForTesting({"orbitClip3", "/nosplash"});
        CreateProgramWindows(application);
        MainForm->show();
        const auto id = static_cast<std::uint32_t>(MainForm->winId());
        ASSERT_TRUE(Wait([&] { return manager->Framed(id) && MainForm->windowHandle()->isExposed(); }));
        // Qt has heard of the window in the frame's corner position.
        ASSERT_TRUE(Wait([&] { return MainForm->windowHandle()->position() == QPoint(0, 0); }))
            << "Qt has the window at " << MainForm->windowHandle()->position().x() << ","
            << MainForm->windowHandle()->position().y();
        manager->PlaceFrames();
        QTest::qWait(100);
        manager->Process();
        centre = manager->Origin(id);
        ASSERT_NE(centre, QPoint(0, 0)) << "the window was to open centred";
        ASSERT_EQ(MainForm->windowHandle()->position(), QPoint(0, 0)) << "Qt heard of the move";
    }
    ~PopupPlacementTest() override {
        application.Shutdown();
        platform::SetCommandLineForTesting({});
    }

    bool Wait(const std::function<bool()>& condition) {
        return QTest::qWaitFor(
            [&] {
                manager->Process();
                return condition();
            },
            kWaitMs);
    }
    // Where the display server has the point of the widget.
    QPoint OnScreen(const QWidget* widget, QPoint point) const { return centre + widget->mapTo(MainForm, point); }

    FreshRegistry registry;
    HostOverrideScope noHosts{{}};
    ScriptedCollectors collectors;
    TGuiApplication application;
    // Only on the test's own screen: it takes over the placement of windows.
    std::optional<LateWindowManager> manager;
    QPoint centre;
};

TEST_F(PopupPlacementTest, PopupsOpenUnderTheirButtonsFromTheFirstClick) {
    struct Case {
        std::string name;
        int tab;
        // What the user clicks, and what the pop-up lies under.
        std::function<QWidget*()> button;
        std::function<QWidget*()> anchor;
        int gap;
    };
    const std::vector<Case> cases = {
        {"favourites", 0, [] { return BrowserForm->pbtnFavorite; }, [] { return BrowserForm->pbtnFavorite; }, 0},
        {"search providers", 0, [] { return BrowserForm->pbSearchProvider; },
         [] { return BrowserForm->pbSearchProvider; }, 0},
        {"address drop-down", 1, [] { return BrowserLinkForm->pbtnDropDown; },
         [] { return BrowserLinkForm->cmbDdeLink; }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainForm->SwitchTab(c.tab);
        QWidget* button = c.button();
        ASSERT_TRUE(Wait([&] { return button->isVisible(); }));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QWidget* popup = nullptr;
        ASSERT_TRUE(Wait([&] {
            popup = QApplication::activePopupWidget();
            return popup && popup->windowHandle() && popup->windowHandle()->isExposed();
        }));
        const QWidget* anchor = c.anchor();
        const QPoint expected = OnScreen(anchor, QPoint(0, anchor->height() + c.gap));
        const QPoint actual = manager->Origin(static_cast<std::uint32_t>(popup->winId()));
        EXPECT_LE((actual - expected).manhattanLength(), kTolerance)
            << "at " << actual.x() << "," << actual.y() << ", under the button at " << expected.x() << ","
            << expected.y();
        popup->close();
        ASSERT_TRUE(Wait([] { return QApplication::activePopupWidget() == nullptr; }));
    }
}

}  // namespace
