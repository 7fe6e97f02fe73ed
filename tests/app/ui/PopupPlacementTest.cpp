#include <gtest/gtest.h>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/FormMain.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/browser/FormBrowser.h"
#include "app/ui/browser/FormBrowserLink.h"
#include "app/ui/browser/FormIECacheViewer.h"
#include "app/ui/collector/FormMovieCollector.h"
#include "app/ui/collector/FormScheduleDownload.h"
#include "app/ui/controls/KxDropDownEdit.h"
#include "app/ui/controls/KxPaintButton.h"
#include "app/ui/devices/FormMovieManager.h"
#include "app/ui/schedule/FormReservation.h"
#include "platform/gui/PaintBox.h"
#include "platform/gui/VirtualList.h"
#include "tests/app/ui/ProgramWindowsOnScreen.h"

namespace {

// A pop-up may sit a few pixels off its anchor (the drop-down list keeps a gap of 4).
constexpr int kTolerance = 5;

// The program's windows on a screen of their own whose window manager places the main window
// late: the main window opens centred, before any page loads, while Qt still takes it to be in
// the screen's corner. Runs under tests/with-tray-host.
class PopupPlacementTest : public ProgramWindowsOnScreen {
protected:
    void SetUp() override {
        ProgramWindowsOnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        marker.create();
        MainForm->show();
        ASSERT_NO_FATAL_FAILURE(PlaceLate(MainForm));
    }

    // Lets the shown window be framed in the screen's corner, then moves it where it asked to be
    // without telling Qt.
    void PlaceLate(QWidget* window) {
        const auto id = static_cast<std::uint32_t>(window->winId());
        ASSERT_TRUE(Wait([&] { return manager->Framed(id) && window->windowHandle()->isExposed(); }))
            << "framed " << manager->Framed(id) << ", exposed " << window->windowHandle()->isExposed() << ", visible "
            << window->isVisible();
        // Qt has heard of the window in the frame's corner position.
        ASSERT_TRUE(Wait([&] { return window->windowHandle()->position() == QPoint(0, 0); }))
            << "Qt has the window at " << window->windowHandle()->position().x() << ","
            << window->windowHandle()->position().y();
        ASSERT_NO_FATAL_FAILURE(SettleWithQt());
        manager->PlaceFrames();
        // Whatever Qt could hear of the move, it has heard by the end of this.
        ASSERT_NO_FATAL_FAILURE(SettleWithQt());
        ASSERT_NE(manager->Origin(id), QPoint(0, 0)) << "the window was to open away from the corner";
        ASSERT_EQ(window->windowHandle()->position(), QPoint(0, 0)) << "Qt heard of the move";
    }
    // Everything Qt asked of its windows and was told of them until now has been handled on both
    // sides, so that no notice of the corner Qt has yet to read tells it of a later move: Qt's
    // requests have reached the manager, and a notice to a window of the test's own, which comes
    // after every earlier one, has reached Qt.
    void SettleWithQt() {
        QCoreApplication::processEvents();
        xcb_connection_t* qt = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        std::free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
        manager->Process();
        const QPoint mark(++marks, 7);
        manager->Tell(static_cast<std::uint32_t>(marker.winId()), mark);
        ASSERT_TRUE(Wait([&] { return marker.position() == mark; })) << "Qt did not read the notice";
    }
    // Where the display server has the point of the widget.
    QPoint OnScreen(const QWidget* widget, QPoint point) const {
        const QWidget* window = widget->window();
        return manager->Origin(static_cast<std::uint32_t>(window->winId())) + widget->mapTo(window, point);
    }
    QPoint PopupOrigin(const QWidget* popup) const {
        return manager->Origin(static_cast<std::uint32_t>(popup->winId()));
    }

    // Never shown: the window SettleWithQt tells of its marks.
    QWindow marker;
    int marks = 0;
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
        QWidget* popup = OpenedPopup();
        ASSERT_NE(popup, nullptr);
        const QWidget* anchor = c.anchor();
        const QPoint expected = OnScreen(anchor, QPoint(0, anchor->height() + c.gap));
        const QPoint actual = PopupOrigin(popup);
        EXPECT_LE((actual - expected).manhattanLength(), kTolerance)
            << "at " << actual.x() << "," << actual.y() << ", under the button at " << expected.x() << ","
            << expected.y();
        ClosePopup(popup);
    }
}

// A right click on a list opens its menu at the pointer from the first click: the task list, the
// lists of the tabs, and the reservation window's, which the window manager places late as well.
TEST_F(PopupPlacementTest, ContextMenusOpenAtThePointerFromTheFirstClick) {
    struct Case {
        std::string name;
        // Shows the list and answers it.
        std::function<TVirtualList*()> list;
    };
    const std::vector<Case> cases = {
        {"task list", [] { return TranscodingForm->vstTask; }},
        {"movie manager",
         [] {
             MainForm->SwitchTab(2);
             return MovieManagerForm->vstLocal;
         }},
        {"cache viewer",
         [] {
             MainForm->SwitchTab(3);
             return IECacheViewerForm->vstListView;
         }},
        {"collector",
         [] {
             MainForm->SwitchTab(4);
             return MovieCollectorForm->vstMovieList;
         }},
        {"favourite searches",
         [] {
             MainForm->SwitchTab(5);
             return ScheduleDownloadForm->vstSchedules;
         }},
        {"reservations",
         [this]() -> TVirtualList* {
             MainForm->pbtnReservationClick(MainForm->pbtnReservation);
             // The form has no meta-object of its own: found by its name.
             auto* reservations = static_cast<TReservationForm*>(
                 MainForm->findChild<QWidget*>("ReservationForm", Qt::FindDirectChildrenOnly));
             if (!reservations) return nullptr;
             PlaceLate(reservations);
             return HasFatalFailure() ? nullptr : reservations->vstSchedules;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVirtualList* list = c.list();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(Wait([&] { return list->isVisible() && list->viewport()->height() > 20; }))
            << "shown " << list->isVisible() << ", " << list->viewport()->height() << " pixels high";
        const QWidget* viewport = list->viewport();
        const QPoint at(30, 12);
        QWidget* window = list->window();
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, viewport->mapTo(window, at));
        QWidget* menu = OpenedPopup();
        ASSERT_NE(menu, nullptr) << "no menu opened";
        const QPoint expected = OnScreen(viewport, at);
        const QPoint actual = PopupOrigin(menu);
        EXPECT_LE((actual - expected).manhattanLength(), kTolerance)
            << "at " << actual.x() << "," << actual.y() << ", the pointer at " << expected.x() << "," << expected.y();
        ClosePopup(menu);
    }
}

// A press on the caption tells Qt where the window is before the move begins: a window manager's
// move starts from the press as Qt places it on the screen, which would take the window's own
// position for part of the drag. The window then follows the drag from where it was. Qt keeps two
// ideas of where the window is, its window's and its widget's; the manager's notice of the corner
// reaches the window always and the widget only at times, so here it has reached both.
TEST_F(PopupPlacementTest, ACaptionDragStartsFromWhereTheWindowIs) {
    const auto id = static_cast<std::uint32_t>(MainForm->winId());
    const QPoint placed = manager->Origin(id);
    const QPoint press(MainForm->width() / 2, 8);
    const QPoint drag(30, 40);
    // Where Qt has the window already: this asks the display server for nothing.
    MainForm->move(0, 0);
    ASSERT_EQ(MainForm->windowHandle()->position(), QPoint(0, 0));
    ASSERT_EQ(MainForm->pos(), QPoint(0, 0));
    manager->Process();
    manager->PlaceFrames();
    ASSERT_EQ(manager->Origin(id), placed) << "the widget's move was asked of the display server";
    // The mouse's events carry the screen's own positions, as the display server gives them.
    const auto send = [](QObject* target, QEvent::Type type, QPoint local, QPoint screen, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, screen, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    };
    send(MainForm, QEvent::MouseButtonPress, press, placed + press, Qt::LeftButton);
    EXPECT_EQ(MainForm->windowHandle()->position(), placed);
    EXPECT_EQ(MainForm->mapToGlobal(press), placed + press);
    send(MainForm->windowHandle(), QEvent::MouseMove, press + drag, placed + press + drag, Qt::LeftButton);
    send(MainForm->windowHandle(), QEvent::MouseButtonRelease, press + drag, placed + press + drag, Qt::NoButton);
    // The frame goes where the window asks to be once its request has come.
    ASSERT_TRUE(Wait([&] {
        manager->PlaceFrames();
        return manager->Origin(id) == placed + drag;
    })) << "at "
        << manager->Origin(id).x() << "," << manager->Origin(id).y() << ", placed at " << placed.x() << ","
        << placed.y();
}

}  // namespace
