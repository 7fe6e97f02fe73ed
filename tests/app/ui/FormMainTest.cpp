/*
 * Exercises the main window together with the windows docked in it: layout, hit testing, dragging,
 * tabs, painting, closing, saved settings, the Scheduler's start and the automatic log-in. Most
 * tests use a fixture that sets the command line, makes the windows with CreateProgramWindows()
 * and reaches them through program-wide pointers such as MainForm. Mouse input goes to the native
 * window in window coordinates, so it passes the window's own hit test before a button sees it.
 * Modal dialogs and message boxes are scripted before the call that opens them. Window state
 * changes and posted work are checked after events have been processed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>
#include <QWindow>

#include "app/foundation/ConfigManager.h"
#include "app/foundation/TempFolder.h"
#include "app/tasks/TaskRequest.h"
#include "app/ui/FormMain.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/ProgramEntry.h"
#include "app/ui/SkinResource.h"
#include "app/ui/browser/FormBrowser.h"
#include "app/ui/browser/FormBrowserLink.h"
#include "app/ui/browser/FormIECacheViewer.h"
#include "app/ui/collector/FormMovieCollector.h"
#include "app/ui/collector/FormScheduleDownload.h"
#include "app/ui/controls/KxDropDownEdit.h"
#include "app/ui/controls/KxPaintButton.h"
#include "app/ui/controls/KxTransparentSplitter.h"
#include "app/ui/controls/KxUtf8Label.h"
#include "app/ui/devices/FormMovieManager.h"
#include "app/ui/schedule/FormReservation.h"
#include "common/MutexNames.h"
#include "common/SettingsFolder.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/PaintBox.h"
#include "platform/gui/Timer.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/process/ProgramPath.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryStore.h"
#include "platform/text/Encoding.h"
#include "platform/thread/MainThread.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "platform/vcl/ParamStr.h"
#include "tests/app/sites/NicoSite.h"
#include "tests/app/ui/MovieManagerTestSupport.h"
#include "tests/support/FileFlushLog.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/KxWebBrowserStandIn.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ModalScripts.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedCollectors.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "tests/support/SqliteTestConnection.h"

namespace {

using Calls = std::vector<std::string>;

constexpr const char* kActiveTasksText =
    "現在変換中のタスクがあります。\n残りのタスクの終了を待つか、キャンセルしてください。";

// The header band's colour, used to probe single pixels and as the ground under the expected logo.
constexpr QColor kBand(0, 51, 102);

// Records the close event of each program window but the main one, by its objectName, whether the
// window is a placeholder or real.
class ClosedWindows : public QObject {
public:
    // The filter goes on the objects these pointers name at this moment, so an instance has to be
    // made after CreateProgramWindows() and before the close under test.
    ClosedWindows() {
        for (QWidget* window :
             std::initializer_list<QWidget*>{TranscodingForm, BrowserForm, ScheduleDownloadForm, MovieCollectorForm,
                                             BrowserLinkForm, MovieManagerForm, IECacheViewerForm}) {
            window->installEventFilter(this);
        }
    }

    Calls names;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) names.push_back(watched->objectName().toStdString());
        // False passes the event on, so recording a close does not change how the window handles
        // it.
        return false;
    }
};

// The program's windows as the entry makes them, without the splash window; the main window is
// shown by the tests that need it. No host name resolves.
class MainWindowTest : public testing::Test {
protected:
    // The members, the application among them, exist before this body runs. The command line must
    // be set before the windows are made, so that the splash window is left out.
    MainWindowTest() {
        platform::SetCommandLineForTesting({"orbitClip3", "/nosplash"});
        CreateProgramWindows(application);
    }
    // Shutdown() runs here, while the registry, the host override and the collectors still exist.
    // The command line and the screen resolution are process-wide and are put back for later
    // tests.
    ~MainWindowTest() override {
        application.Shutdown();
        platform::SetCommandLineForTesting({});
        platform::SetScreenPixelsPerInch(96);
    }

    // Shown, with the calls of its first show forgotten.
    static void Show() {
        MainForm->show();
        // A failing ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));
    }
    // Qt makes the native window no later than the first show and answers null before that, so
    // mouse input needs Show() first.
    static QWindow* Window() { return MainForm->windowHandle(); }
    // The platform carries out a change of the window state later.
    static void Settle() { QCoreApplication::processEvents(); }
    // A drag from the window point by `delta` on the screen; the release stays where the mouse
    // went, however the window moved.
    static void Drag(QPoint from, QPoint delta) {
        QTest::mousePress(Window(), Qt::LeftButton, {}, from);
        // The target is fixed on the screen before the mouse moves, and each event maps it back
        // through the window's position at that time. With the window at (50, 60), a press at
        // (100, 15) and a delta of (30, 20) aim at (180, 95). Once the window has followed to (80,
        // 80), the release lands at (100, 15) again.
        const QPoint to = MainForm->mapToGlobal(from) + delta;
        QTest::mouseMove(Window(), MainForm->mapFromGlobal(to));
        QTest::mouseRelease(Window(), Qt::LeftButton, {}, MainForm->mapFromGlobal(to));
    }

    // Points the settings' PSP folder at a folder of the test's home holding "<name>.flv".
    static void SetPspFolder(const std::string& name) {
        const std::string folder = PspFolder(name);
        std::filesystem::create_directories(folder);
        // The folder already ends in a slash, so "psp" gives <home>/psp/psp.flv. The file is
        // empty, as just its name is looked at.
        WriteTextFile(folder + name + ".flv", "");
        GetConfigManager()->Config.Dirs.Psp = folder;
    }
    static std::string PspFolder(const std::string& name) {
        return std::string(std::getenv("HOME")) + "/" + name + "/";
    }
    // What the movie manager's local pane shows: its path and its first row.
    static std::string LocalPane() {
        // The pane has to finish loading before its tree is read. With no row in it, the answer
        // ends after the space and equals no Listed() text.
        WaitForLocalFolder(*MovieManagerForm);
        TVirtualList* tree = MovieManagerForm->vstLocal;
        const TMovieData* first = MovieManagerForm->GetMovieData(tree, tree->GetFirst());
        return MovieManagerForm->lblLocalPath->Caption() + " " + (first ? platform::WideToUtf8(first->Name) : "");
    }
    static std::string Listed(const std::string& name) { return PspFolder(name) + " " + name + ".flv"; }

    // What the main window told the task list: the download buttons' state, the mode (download
    // mode puts "ダウンロードのみ" first in the selector) and the tab.
    struct TaskListState {
        bool buttons;
        bool downloadMode;
        int tab;
        bool operator==(const TaskListState&) const = default;
    };
    static TaskListState TaskList() {
        const TStringList& formats = TranscodingForm->cmbVideoFormat->GetItems();
        // The count is checked first, so an empty selector reads as not being in download mode
        // instead of being indexed.
        return {TranscodingForm->pbtnDownloadVideo->isEnabled(),
                formats.Count() > 0 && formats[0] == "ダウンロードのみ", TranscodingForm->GetActiveTab()};
    }

    // The hovered tab after the mouse went to x of the strip, in its middle.
    static int HoveredAt(int stripX) {
        // Strip coordinates become window coordinates by adding the strip's position. With the
        // strip at (12, 44), strip x 315 is sent as (327, 64).
        QTest::mouseMove(Window(), MainForm->pbTab->pos() + QPoint(stripX, 20));
        return MainForm->HoveredTab();
    }

    // A pixel of cell `cell` of the skin picture, `cells` stacked vertically.
    static QColor SkinPixel(const char* key, int cells, int cell, QPoint point) {
        const QImage& image = SkinResource.GetImage(key).GetImage();
        // The multiplication comes before the division to keep whole rows: in a picture 120 high
        // with 4 cells, cell 2 starts at row 60.
        return image.pixelColor(point.x(), cell * image.height() / cells + point.y());
    }
    static QColor WindowPixel(QPoint point) { return MainForm->grab().toImage().pixelColor(point); }

    FreshRegistry registry;
    HostOverrideScope noHosts{{}};
    ScriptedCollectors collectors;
    // Declared last, so it is made after the registry, the host override and the collectors and
    // destroyed before them.
    TGuiApplication application;
};

TEST_F(MainWindowTest, IsAFramelessWindowWithTheDesignersControlsAndCaption) {
    EXPECT_EQ(MainForm->Caption(), "orbitClip3");
    EXPECT_EQ(MainForm->objectName(), "MainForm");
    EXPECT_TRUE(MainForm->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(MainForm->minimumSize(), QSize(737, 449));
    for (const char* name : {"pbTab", "pbtnClose", "pbtnMaximize", "pbtnMinimize", "pbtnOption", "pbtnReservation",
                             "pnlMainDockSite", "splTaskPanelSplitter", "pnlTaskPanel"}) {
        EXPECT_NE(MainForm->findChild<QWidget*>(name), nullptr) << name;
    }
    EXPECT_EQ(MainForm->pbtnClose->Tag, 0);
    EXPECT_EQ(MainForm->pbtnMaximize->Tag, 1);
    EXPECT_EQ(MainForm->pbtnMinimize->Tag, 2);
    // Every window that asks gets the one database object.
    EXPECT_NE(MainForm->GetScheduleDB(), nullptr);
    // Asking twice shows that the object is kept and not made anew for each caller.
    EXPECT_EQ(MainForm->GetScheduleDB(), MainForm->GetScheduleDB());
    EXPECT_NE(MainForm->GetLiveScheduleDB(), nullptr);
    EXPECT_EQ(MainForm->GetLiveScheduleDB(), MainForm->GetLiveScheduleDB());
    EXPECT_NE(MainForm->GetDownloadHistory(), nullptr);
    EXPECT_EQ(MainForm->GetDownloadHistory(), MainForm->GetDownloadHistory());
}

TEST_F(MainWindowTest, TheStripAndItsButtonsLieWhereTheLayoutPutsThem) {
    Show();
    MainForm->resize(737, 449);
    EXPECT_EQ(MainForm->pbTab->geometry(), QRect(12, 44, 713, 37));
    EXPECT_EQ(MainForm->pbtnOption->geometry(), QRect(673, 36, 40, 18));
    EXPECT_EQ(MainForm->pbtnReservation->geometry(), QRect(617, 36, 55, 18));
    EXPECT_EQ(MainForm->pbtnMinimize->geometry(), QRect(664, 6, 22, 17));
    EXPECT_EQ(MainForm->pbtnMaximize->geometry(), QRect(687, 6, 22, 17));
    EXPECT_EQ(MainForm->pbtnClose->geometry(), QRect(710, 6, 22, 17));
    EXPECT_EQ(MainForm->pnlMainDockSite->y(), 82);
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge. The
    // panel ends at 437, 12 above the window's lower edge, and the splitter and the dock site
    // stack on top of it without gaps.
    EXPECT_EQ(MainForm->pnlTaskPanel->geometry().bottom() + 1, 449 - 12);
    EXPECT_EQ(MainForm->splTaskPanelSplitter->geometry().bottom() + 1, MainForm->pnlTaskPanel->y());
    EXPECT_EQ(MainForm->pnlMainDockSite->geometry().bottom() + 1, MainForm->splTaskPanelSplitter->y());

    // Tab 0 is active; the others are 95 wide from strip x 315 on, 2 apart.
    for (int tab = 1; tab < 5; ++tab) {
        // Tab 1 covers strip x 315 to 409, 410 and 411 are the gap, and tab 2 starts at 412. The
        // loop probes the pixel before each tab, its first and its last.
        const int left = 218 + 97 * tab;
        EXPECT_EQ(HoveredAt(left - 1), -1) << tab;
        EXPECT_EQ(HoveredAt(left), tab);
        EXPECT_EQ(HoveredAt(left + 94), tab);
    }
    // The active tab does not count as hovered, so another one has to be active before tab 0 can
    // be probed, from 218 to 312.
    MainForm->SwitchTab(4);
    EXPECT_EQ(HoveredAt(217), -1);
    EXPECT_EQ(HoveredAt(218), 0);
    EXPECT_EQ(HoveredAt(312), 0);

    MainForm->resize(900, 449);
    // The buttons are anchored to the right edge: the window grew by 900 - 737 = 163 and they
    // moved by as much, keeping their sizes.
    EXPECT_EQ(MainForm->pbtnOption->geometry(), QRect(673 + 163, 36, 40, 18));
    EXPECT_EQ(MainForm->pbtnReservation->geometry(), QRect(617 + 163, 36, 55, 18));
    EXPECT_EQ(MainForm->pbtnClose->x(), 710 + 163);
}

TEST(MainWindowHitTestTest, CornersReachTenPixelsAndEdgesFiveScaledByTheScreen) {
    struct Case {
        int dpi;
        QPoint point;
        HitArea area;
    };
    // Near sides count while the coordinate is below the reach, far sides only when it is above
    // the size minus the reach. At 96 dpi x 732 = 737 - 5 is still Client and 733 is Right; x 727
    // = 737 - 10 misses the corner, so (727, 448) is Bottom. At 144 dpi the corner reaches 15, and
    // the edge's 7.5 is cut to 7: x 6 is Left, x 7 is Client.
    const Case cases[] = {
        {96, {0, 0}, HitArea::TopLeft},         {96, {9, 9}, HitArea::TopLeft},    {96, {10, 9}, HitArea::Client},
        {96, {4, 200}, HitArea::Left},          {96, {5, 200}, HitArea::Client},   {96, {727, 448}, HitArea::Bottom},
        {96, {736, 448}, HitArea::BottomRight}, {96, {729, 7}, HitArea::TopRight}, {96, {0, 440}, HitArea::BottomLeft},
        {96, {733, 200}, HitArea::Right},       {96, {732, 200}, HitArea::Client}, {96, {300, 4}, HitArea::Top},
        {144, {14, 14}, HitArea::TopLeft},      {144, {15, 14}, HitArea::Client},  {144, {6, 200}, HitArea::Left},
        {144, {7, 200}, HitArea::Client},
    };
    for (const Case& c : cases) {
        // The resolution is process-wide, so it is set for each case and put back to 96 after the
        // loop.
        platform::SetScreenPixelsPerInch(c.dpi);
        EXPECT_EQ(TMainForm::WMNCHitTest(c.point, QSize(737, 449)), c.area)
            << c.dpi << " dpi at " << c.point.x() << "," << c.point.y();
    }
    platform::SetScreenPixelsPerInch(96);
}

TEST_F(MainWindowTest, APressInTheTopRightCornerResizesTheWindowAndNeverReachesTheCloseButton) {
    Show();
    MainForm->setGeometry(100, 100, 737, 449);
    int closeClicks = 0;
    MainForm->pbtnClose->OnClick = [&](QObject*) { ++closeClicks; };
    // The point lies inside the close button, which covers (710, 6) to (731, 22), and inside the
    // top right corner as well; the corner has to win. Dragging by (20, -10) widens the window to
    // 757 and raises its top from 100 to 90, so the height becomes 459 while the left edge stays.
    Drag(QPoint(729, 7), QPoint(20, -10));
    EXPECT_EQ(MainForm->geometry(), QRect(100, 90, 757, 459));
    EXPECT_EQ(closeClicks, 0);
    EXPECT_NE(MainForm->pbtnClose->MouseState(), 2);
}

TEST_F(MainWindowTest, EdgesShowASizeCursorWhileTheWindowCanBeResized) {
    Show();
    const auto cursor = [](QPoint point) {
        QTest::mouseMove(Window(), point);
        const QCursor* override = QGuiApplication::overrideCursor();
        // The size cursors are set as the application's override cursor, so no override counts as
        // the plain arrow.
        return override ? override->shape() : Qt::ArrowCursor;
    };
    EXPECT_EQ(cursor({2, 200}), Qt::SizeHorCursor);
    EXPECT_EQ(cursor({300, 447}), Qt::SizeVerCursor);
    EXPECT_EQ(cursor({730, 8}), Qt::SizeBDiagCursor);
    EXPECT_EQ(cursor({3, 3}), Qt::SizeFDiagCursor);
    EXPECT_EQ(cursor({300, 200}), Qt::ArrowCursor);
    EXPECT_EQ(cursor({2, 200}), Qt::SizeHorCursor);
    MainForm->showMaximized();
    // One pixel away from the last point, so the mouse really moves before the maximised window is
    // checked.
    EXPECT_EQ(cursor({2, 201}), Qt::ArrowCursor);
}

// The window at (50, 60), on a clock that stands still until a test moves it.
class CaptionPressTest : public MainWindowTest {
protected:
    CaptionPressTest() {
        clock.tick = 100000;
        Show();
        // Set after Show(), because a show places the window from the stored settings.
        MainForm->setGeometry(50, 60, 737, 449);
    }

    // A left click in the caption band, `later` milliseconds after the clock's time.
    void ClickCaptionAfter(std::uint32_t later, QPoint point) {
        // The clock moves first, so the click happens at the new time. A large value keeps it from
        // pairing with an earlier press.
        clock.tick += later;
        QTest::mouseClick(Window(), Qt::LeftButton, {}, point);
        Settle();
    }

    ManualClock clock;
};

TEST_F(CaptionPressTest, ASecondPressWithinTheDoubleClickTimeAndNinePixelsMaximisesWithoutAMove) {
    ClickCaptionAfter(0, QPoint(100, 15));
    clock.tick += 50;
    // Nine pixels from the first press on both axes, the farthest that still counts. The press
    // alone maximises; the move and the release that follow must not drag the window away.
    QTest::mousePress(Window(), Qt::LeftButton, {}, QPoint(109, 24));
    Settle();
    EXPECT_TRUE(MainForm->isMaximized());
    const QRect maximized = MainForm->geometry();
    QTest::mouseMove(Window(), QPoint(150, 60));
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, QPoint(150, 60));
    Settle();
    EXPECT_EQ(MainForm->geometry(), maximized);
}

TEST_F(CaptionPressTest, ASecondPressThatIsNoDoublePressMovesTheWindowByTheDrag) {
    // Taken from the platform's style hints, so the limit follows the desktop's setting.
    const auto interval = static_cast<std::uint32_t>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    struct Case {
        const char* what;
        std::uint32_t later;
        QPoint press;
    };
    // Each case breaks one condition and keeps the others: ten pixels across, ten down, or a delay
    // equal to the interval, which is already too late.
    const Case cases[] = {
        {"ten pixels away", 50, {110, 15}},
        {"ten pixels below", 50, {100, 25}},
        {"after the double-click time", interval, {101, 15}},
    };
    for (const Case& c : cases) {
        MainForm->setGeometry(50, 60, 737, 449);
        // Ten seconds part this click from the previous case's drag, so it counts as a first
        // press.
        ClickCaptionAfter(10000, QPoint(100, 15));
        clock.tick += c.later;
        Drag(c.press, QPoint(30, 20));
        EXPECT_FALSE(MainForm->isMaximized()) << c.what;
        // The window started at (50, 60) and followed the drag by (30, 20) without changing size.
        EXPECT_EQ(MainForm->geometry(), QRect(80, 80, 737, 449)) << c.what;
    }
}

TEST_F(CaptionPressTest, AMaximisedWindowNeitherMovesNorResizesAndADoublePressRestoresIt) {
    MainForm->pbtnMaximizeClick(nullptr);
    Settle();
    ASSERT_TRUE(MainForm->isMaximized());
    const QRect maximized = MainForm->geometry();
    // A point below the caption, one on the left edge and one in the caption. The second between
    // presses keeps any two of them from making a double press.
    for (const QPoint press : {QPoint(300, 100), QPoint(2, 200), QPoint(300, 15)}) {
        clock.tick += 1000;
        Drag(press, QPoint(40, 40));
        Settle();
        EXPECT_TRUE(MainForm->isMaximized());
        EXPECT_EQ(MainForm->geometry(), maximized);
    }
    // This is the second half of a double press whose first half is the loop's last drag, pressed
    // at (300, 15): 10 milliseconds later, 3 pixels across and 2 down. The restore brings back the
    // geometry from before the maximising.
    ClickCaptionAfter(10, QPoint(303, 17));
    EXPECT_FALSE(MainForm->isMaximized());
    EXPECT_EQ(MainForm->geometry(), QRect(50, 60, 737, 449));
}

TEST_F(MainWindowTest, ARightPressOpensOneWindowMenuEnabledByTheWindowsState) {
    Show();
    const auto openMenu = [] {
        QTest::mouseClick(Window(), Qt::RightButton, {}, QPoint(300, 15));
        // Searched again on each opening: a menu left over from the first one would make the count
        // 2.
        const QList<QMenu*> menus = MainForm->findChildren<QMenu*>("WindowMenu");
        EXPECT_EQ(menus.size(), 1);
        std::vector<std::pair<std::string, bool>> items;
        // Without exactly one visible menu the empty list is returned, which makes the caller's
        // comparison fail instead of reading a menu that is not there.
        if (menus.size() != 1 || !menus[0]->isVisible()) return items;
        for (QAction* action : menus[0]->actions()) {
            if (!action->isSeparator()) items.emplace_back(action->text().toStdString(), action->isEnabled());
        }
        menus[0]->close();
        // Lets the closing finish before the next opening looks for menus.
        QCoreApplication::processEvents();
        return items;
    };
    using Items = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(openMenu(),
              (Items{{"元に戻す(&R)", false}, {"最小化(&N)", true}, {"最大化(&X)", true}, {"閉じる(&C)", true}}));
    MainForm->showMaximized();
    EXPECT_EQ(openMenu(),
              (Items{{"元に戻す(&R)", true}, {"最小化(&N)", true}, {"最大化(&X)", false}, {"閉じる(&C)", true}}));
}

TEST_F(MainWindowTest, TheHoverLeavesTheActiveTabAndTheStrip) {
    Show();
    MainForm->SwitchTab(1);
    // The hover goes from tab 2 onto the active tab 1, which clears it, then to tab 3, so that
    // leaving the strip has a hover to clear.
    EXPECT_EQ(HoveredAt(412 + 5), 2);
    EXPECT_EQ(HoveredAt(315 + 5), -1);  // onto the active tab
    EXPECT_EQ(HoveredAt(509 + 5), 3);
    QTest::mouseMove(Window(), QPoint(300, 200));  // into the dock site
    EXPECT_EQ(MainForm->HoveredTab(), -1);
}

TEST_F(MainWindowTest, ClickingTheActiveTabDoesNothingAndAnyButtonSwitches) {
    Show();
    const QPoint activeTab = MainForm->pbTab->pos() + QPoint(218 + 10, 20);
    QTest::mouseClick(Window(), Qt::LeftButton, {}, activeTab);
    // Tab 3 starts at 218 + 3 * 97 = 509 in the strip; the right button lands ten pixels inside
    // it.
    QTest::mouseClick(Window(), Qt::RightButton, {}, MainForm->pbTab->pos() + QPoint(218 + 3 * 97 + 10, 20));
    EXPECT_EQ(MainForm->ActiveTab(), 3);
    EXPECT_EQ(TaskList(), (TaskListState{false, false, 3}));
    EXPECT_TRUE(IECacheViewerForm->isVisible());
}

TEST_F(MainWindowTest, SwitchingTabsDocksTheViewAndSetsTheTaskListsMode) {
    struct Case {
        int tab;
        QWidget* view;
        bool downloadMode;
    };
    // Tab 5 has a view though the strip ends at tab 4. Tab 7 has none: SwitchTab() still takes the
    // number over and turns the download buttons off, and the mode is the one tab 5 left.
    const Case cases[] = {
        {0, BrowserForm, true},        {1, BrowserLinkForm, true},     {2, MovieManagerForm, false},
        {3, IECacheViewerForm, false}, {4, MovieCollectorForm, false}, {5, ScheduleDownloadForm, false},
        {7, nullptr, false},  // the mode stays as it was
    };
    // Set before the loop, since switching to tab 2 makes the movie manager list the folder named
    // in the settings.
    SetPspFolder("psp");
    Show();
    for (const Case& c : cases) {
        // Turned on before every switch, so the false expected below has to come from the switch
        // itself.
        TranscodingForm->EnableDownloadButtons(true);
        MainForm->SwitchTab(c.tab);
        if (c.view == MovieManagerForm) {
            EXPECT_EQ(LocalPane(), Listed("psp"));
        }
        EXPECT_EQ(TaskList(), (TaskListState{false, c.downloadMode, c.tab})) << c.tab;
        EXPECT_EQ(MainForm->ActiveTab(), c.tab);
        if (!c.view) continue;
        int visible = 0;
        // Only the panel's direct children are counted, the docked windows and not their controls.
        // One visible child means the previous view was hidden.
        for (QWidget* child : MainForm->pnlMainDockSite->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible()) ++visible;
        }
        EXPECT_EQ(visible, 1) << c.tab;
        EXPECT_TRUE(c.view->isVisible()) << c.tab;
        EXPECT_EQ(c.view->parentWidget(), MainForm->pnlMainDockSite);
    }
}

TEST_F(MainWindowTest, DockedWindowsCoverTheirPanelsAfterResizes) {
    Show();
    MainForm->SwitchTab(3);
    // The sizes go up and down again, so the docked windows have to follow both growing and
    // shrinking.
    for (const QSize size : {QSize(737, 449), QSize(1000, 700), QSize(800, 500)}) {
        MainForm->resize(size);
        EXPECT_EQ(IECacheViewerForm->geometry(), QRect(QPoint(), MainForm->pnlMainDockSite->size()));
        EXPECT_EQ(TranscodingForm->geometry(), QRect(QPoint(), MainForm->pnlTaskPanel->size()));
        EXPECT_TRUE(TranscodingForm->isVisible());
    }
}

TEST_F(MainWindowTest, TheTaskPanelKeepsWithinSixtyPercentOfTheHeight) {
    Show();
    MainForm->resize(737, 700);
    MainForm->pnlTaskPanel->resize(MainForm->pnlTaskPanel->width(), 300);
    MainForm->resize(737, 600);
    // Sixty percent of 600 is 360, so the height of 300 stays. At 449 the limit is 269.4, cut to
    // 269, and the panel shrinks to it while keeping its distance from the lower edge.
    EXPECT_EQ(MainForm->pnlTaskPanel->height(), 300);
    MainForm->resize(737, 449);
    EXPECT_EQ(MainForm->pnlTaskPanel->height(), 269);
    EXPECT_EQ(MainForm->pnlTaskPanel->geometry().bottom() + 1, 449 - 12);
    bool accept = true;
    // The splitter's handler is called directly with a proposed panel height. The flag is true
    // before each call, and the first height above the limit, 270, must clear it.
    MainForm->splTaskPanelSplitterCanResize(MainForm->splTaskPanelSplitter, 270, accept);
    EXPECT_FALSE(accept);
    accept = true;
    MainForm->splTaskPanelSplitterCanResize(MainForm->splTaskPanelSplitter, 269, accept);
    EXPECT_TRUE(accept);
}

// The program speaks Japanese whatever the desktop's language, and so do Qt's own dialogs: the
// save dialog's labels and every standard button.
TEST_F(MainWindowTest, QtsOwnDialogsSpeakJapanese) {
    const QDialogButtonBox buttons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text().toStdString(), "保存");
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().toStdString(), "キャンセル");

    QFileDialog dialog(MainForm);
    // A native dialog has no child widgets to search, so Qt's own one is asked for.
    dialog.setOptions(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const auto label = [&dialog](const char* name) {
        const auto* found = dialog.findChild<QLabel*>(name);
        // A label that is not found gives text such as "no lookInLabel", so the failed comparison
        // names it and no null pointer is followed.
        return found ? found->text().toStdString() : std::string("no ") + name;
    };
    EXPECT_EQ(label("lookInLabel"), "アドレス:");
    EXPECT_EQ(label("fileNameLabel"), "ファイル名(&N):");
    EXPECT_EQ(label("fileTypeLabel"), "ファイルの種類:");
}

// The task panel shows a few rows; tasks added below them, as the views add theirs, are brought into
// view from the first of them on, and the selection stays as it was.
TEST_F(MainWindowTest, TheTaskListShowsTheFirstOfTheTasksJustAdded) {
    // Automatic starting and the tick timer are switched off, so the added tasks stay put while
    // the rows are checked.
    GetConfigManager()->Config.Download.AutoStartTask = false;
    TranscodingForm->tmTick->SetEnabled(false);
    Show();
    TVirtualList* list = TranscodingForm->vstTask;
    int added = 0;
    const auto add = [&added](int count) {
        // The counter lives outside the lambda, so the second call goes on with clip10 and each
        // task has its own address.
        for (int i = 0; i < count; ++i, ++added) {
            TTaskRequest request;
            request.Url = "http://www.youtube.com/watch?v=clip" + std::to_string(added);
            request.FormatGiven = true;
            ASSERT_TRUE(TranscodingForm->AddTaskRequest(request));
        }
    };
    const auto row = [list](unsigned index) {
        TVirtualNode* node = list->GetFirst();
        for (unsigned i = 0; node && i < index; ++i) node = list->GetNext(node);
        return node;
    };
    const auto shows = [list](TVirtualNode* node) {
        // QRect::contains() asks for the whole row, so one that is cut off at the edge does not
        // count as shown.
        return list->viewport()->rect().contains(list->GetDisplayRect(node));
    };

    add(10);
    list->SetSelected(row(1), true);
    QCoreApplication::processEvents();
    // The test's premise: if all ten rows fitted, row 10 could come into view without scrolling
    // and the check below would prove little.
    ASSERT_LT(list->NodesInView().size(), 10u) << "the rows below the fold";
    EXPECT_TRUE(shows(row(0)));

    add(5);
    // Row 10 is the first of the five new ones. The scrolling may come after add() returns, so the
    // check waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(row(10)); }));
    EXPECT_EQ(list->SelectedCount(), 1u);
    EXPECT_TRUE(list->Selected(row(1)));
}

TEST_F(MainWindowTest, PaintsTheHeaderBandTheLogoThroughTheStripAndTheRoundedRegion) {
    Show();
    MainForm->resize(737, 449);
    const QImage image = MainForm->grab().toImage();
    // The band reaches down to row 77 and ends before 78. The probes at x 100 and 720 lie in the
    // strip, so it has to let the band show through.
    EXPECT_EQ(image.pixelColor(400, 31), kBand);
    EXPECT_EQ(image.pixelColor(100, 77), kBand);
    EXPECT_EQ(image.pixelColor(720, 77), kBand);
    EXPECT_NE(image.pixelColor(100, 78), kBand);

    // The logo at (14, 40) shows through the strip, which starts at y 44: the band with the logo
    // over it.
    QImage expected(image.size(), QImage::Format_ARGB32);
    expected.fill(kBand);
    const QImage& logo = SkinResource.GetImage("Logo").GetImage();
    // Painting the logo over the band blends its edges as the window would. Rows 40 to 43 of the
    // window lie above the strip, so the comparison starts at 44 and takes just the opaque pixels.
    QPainter(&expected).drawImage(QPoint(14, 40), logo);
    int opaque = 0;
    for (int y = 44; y < 40 + logo.height(); ++y) {
        for (int x = 14; x < 14 + logo.width(); ++x) {
            if (logo.pixelColor(x - 14, y - 40).alpha() < 255) continue;
            ++opaque;
            ASSERT_EQ(image.pixelColor(x, y), expected.pixelColor(x, y)) << x << "," << y;
        }
    }
    // Keeps the loop from passing without having compared anything, as it would with an empty or
    // fully transparent logo.
    EXPECT_GT(opaque, 100);

    const QRegion mask = MainForm->mask();
    // The two upper corners are cut off and the lower ones stay square. The mask has to be made
    // again on each resize, or the new corner at x 899 would not be cut.
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(736, 0)));
    EXPECT_TRUE(mask.contains(QPoint(0, 448)));
    EXPECT_TRUE(mask.contains(QPoint(736, 448)));
    EXPECT_TRUE(mask.contains(QPoint(368, 0)));
    MainForm->resize(900, 500);
    EXPECT_FALSE(MainForm->mask().contains(QPoint(899, 0)));
    EXPECT_TRUE(MainForm->mask().contains(QPoint(899, 499)));
}

TEST_F(MainWindowTest, TheFrameShowsWhetherTheWindowIsActive) {
    Show();
    const QPoint band(368, 15);
    MainForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
    // Cell 0 is the active frame and cell 1 the inactive one. The row is the same in window and
    // picture, but the columns differ, 368 and 100, so the picture must have one colour along that
    // stretch.
    EXPECT_EQ(WindowPixel(band), SkinPixel("Window_Frame", 2, 0, QPoint(100, 15)));
    // A second top-level window takes the activation away from the main window.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(WindowPixel(band), SkinPixel("Window_Frame", 2, 1, QPoint(100, 15)));
}

TEST_F(MainWindowTest, TabsAndButtonsShowTheirStateCells) {
    Show();
    MainForm->SwitchTab(1);
    // Tab i lies at client x 230 + 97 i.
    const QPoint inTab(5, 30);
    const auto tabPixel = [&](int tab) { return WindowPixel(QPoint(230 + 97 * tab, 44) + inTab); };
    HoveredAt(218 + 2 * 97 + 5);
    // Cell 1 is the hovered tab, cell 2 the active one and cell 0 the rest. The mouse stands at
    // strip x 417, five pixels into tab 2.
    EXPECT_EQ(tabPixel(2), SkinPixel("Tab_MovieManager", 4, 1, inTab));
    EXPECT_EQ(tabPixel(1), SkinPixel("Tab_BrowserLink", 4, 2, inTab));
    EXPECT_EQ(tabPixel(0), SkinPixel("Tab_Browser", 4, 0, inTab));

    const QPoint inButton(4, 8);
    QTest::mouseMove(Window(), MainForm->pbtnClose->pos() + QPoint(3, 8));
    EXPECT_EQ(MainForm->pbtnClose->MouseState(), 1);
    EXPECT_EQ(WindowPixel(MainForm->pbtnClose->pos() + inButton), SkinPixel("Window_CloseButton", 3, 1, inButton));
}

TEST_F(MainWindowTest, ACloseWithActiveTasksIsRefusedAfterTheWindowStateWasSaved) {
    Show();
    MainForm->SwitchTab(3);
    TTaskRequest waiting;
    waiting.Url = "http://www.youtube.com/watch?v=1";
    waiting.FormatGiven = true;
    TranscodingForm->GetTaskManager().AddTask(waiting, true);
    // The added task counts as active although the test never starts it, and that is enough to
    // refuse a close.
    ASSERT_TRUE(TranscodingForm->HasActiveTasks());
    ExpectMessageBox(kActiveTasksText, "orbitClip3", platform::MB_ICONINFORMATION | platform::MB_OK, platform::IDOK);
    MainForm->close();
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_FALSE(application.Terminated());
    TRegistry reg;
    // The window's placement is written before the tasks are checked, so a refused close leaves it
    // saved.
    ASSERT_TRUE(reg.OpenKeyReadOnly(kProductKey + "Main\\Window"));
    EXPECT_EQ(GetConfigManager()->ReadInteger("Main", "ActiveTab", -1), 3);
    EXPECT_EQ(GetConfigManager()->ReadInteger("Main", "TaskPanelHeight", -1), MainForm->pnlTaskPanel->height());
    // The task list writes this value when it closes, as the allowed close below shows, so the
    // fallback -1 means that it was not reached.
    EXPECT_EQ(GetConfigManager()->ReadInteger("TaskView", "AutoCopyPsp", -1), -1) << "the task list was not closed";
}

// A settings store that cannot be read or written holds up no close: the user is told once, in the
// program's words with the store's file, and only a running task refuses the close. Once the task
// has gone, the next close ends the program, without a box: the windows' own settings fail with
// the main window's, unshown.
TEST_F(MainWindowTest, SettingsThatCannotBeSavedAreToldOnceAndOnlyARunningTaskRefusesTheClose) {
    Show();
    TTaskRequest waiting;
    waiting.Url = "http://www.youtube.com/watch?v=1";
    waiting.FormatGiven = true;
    TranscodingForm->GetTaskManager().AddTask(waiting, true);
    const std::string temp(GetAppTempFolder());
    FreshRegistry::BlockFolder("a file where the settings folder was");
    // The boxes are expected in this order: the failed save is told first, then the task refuses
    // the close.
    ExpectMessageBox("設定の保存に失敗しました。\n" + FreshRegistry::File(), "orbitClip3",
                     platform::MB_ICONERROR | platform::MB_OK, platform::IDOK);
    ExpectMessageBox(kActiveTasksText, "orbitClip3", platform::MB_ICONINFORMATION | platform::MB_OK, platform::IDOK);
    MainForm->close();
    EXPECT_EQ(ExpectedMessageBoxesLeft(), 0);
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_FALSE(application.Terminated());
    EXPECT_TRUE(TranscodingForm->GetTaskManager().HasActiveTask());

    // The second close meets the same broken store, but only the box about the task is scripted
    // for it.
    ExpectMessageBox(kActiveTasksText, "orbitClip3", platform::MB_ICONINFORMATION | platform::MB_OK, platform::IDOK);
    MainForm->close();
    EXPECT_EQ(ExpectedMessageBoxesLeft(), 0) << "told once";
    // A refused close must leave the temporary folder in place, since the program goes on working.
    EXPECT_TRUE(std::filesystem::is_directory(temp));

    // The id is copied, so the pointer passed to StopTask() stays good whatever happens to the
    // task itself.
    const TGuid task = TranscodingForm->GetTaskManager().Tasks.at(0)->Id;
    TranscodingForm->GetTaskManager().StopTask(&task, true);
    ASSERT_FALSE(TranscodingForm->HasActiveTasks());
    MainForm->close();
    EXPECT_TRUE(application.Terminated());
    EXPECT_FALSE(std::filesystem::exists(temp));
    // Takes away the file that was put where the settings folder belongs.
    std::filesystem::remove(FreshRegistry::Folder());
}

TEST_F(MainWindowTest, AnAllowedCloseClosesTheWindowsInOrderAndRemovesTheTemporaryFolder) {
    Show();
    const std::string temp(GetAppTempFolder());
    ASSERT_TRUE(std::filesystem::is_directory(temp));
    const ClosedWindows closed;
    MainForm->close();
    EXPECT_TRUE(application.Terminated());
    // 0 instead of the fallback -1 shows that the task list wrote its settings, not merely that it
    // received the event. The keys checked below do the same for the other windows.
    EXPECT_EQ(GetConfigManager()->ReadInteger("TaskView", "AutoCopyPsp", -1), 0) << "the task list closed too";
    EXPECT_EQ(closed.names, (Calls{"TranscodingForm", "BrowserForm", "ScheduleDownloadForm", "MovieCollectorForm",
                                   "BrowserLinkForm", "MovieManagerForm", "IECacheViewerForm"}));
    for (const char* layout : {"Schedules", "DownloadQueue", "CopyQueue"}) {
        EXPECT_TRUE(TRegistry().OpenKeyReadOnly(kProductKey + "ScheduleDownload\\" + layout))
            << "the favourite-search window closed: " << layout;
    }
    EXPECT_TRUE(TRegistry().OpenKeyReadOnly(kProductKey + "BrowserLink\\MovieInfo")) << "the browser link closed";
    EXPECT_EQ(GetConfigManager()->ReadInteger("MovieCollector", "MaxCount", -1), 20) << "the movie collector closed";
    EXPECT_TRUE(TRegistry().OpenKeyReadOnly(kProductKey + "MovieCollector\\MovieList"));
    for (const char* layout : {"MovieManager\\LocalView", "MovieManager\\PspView"}) {
        EXPECT_EQ(GetConfigManager()->ReadInteger(layout, "Column01_Width", -1), 200) << layout;
    }
    EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST_F(MainWindowTest, TheReservationWindowOpensOnceAndItsCloseForgetsAndFreesIt) {
    Show();
    MainForm->pbtnReservationClick(nullptr);
    MainForm->pbtnReservationClick(nullptr);
    QList<QWidget*> windows = MainForm->findChildren<QWidget*>("ReservationForm");
    ASSERT_EQ(windows.size(), 1);
    // A QPointer turns null when its object is deleted, so the freeing can be checked without
    // touching a dead window.
    QPointer<QWidget> first = windows[0];
    EXPECT_TRUE(first->isVisible());
    first->close();
    // Qt leaves deferred deletions to the event loop, which does not run here, so they are sent by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    MainForm->pbtnReservationClick(nullptr);
    windows = MainForm->findChildren<QWidget*>("ReservationForm");
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows[0]->isVisible());
}

// The flushes of the settings file from before the windows are made (a base made first).
struct SettingsFlushes {
    FileFlushLog log;
};
// Bases are built from left to right, so the log exists before MainWindowTest makes the windows
// and lasts until after they are gone. In the other order the flushes of the start would be
// missed.
class MainWindowSettingsFlushTest : protected SettingsFlushes, public MainWindowTest {};

// A first start writes the settings (the keys it creates, the main window's placement), so does
// the reservation window's first open, and the end twice (the main window's own settings, then the
// other windows'); the settings store flushes all of it on its own thread, and the end of the
// program waits for that, never the main thread for the disk.
TEST_F(MainWindowSettingsFlushTest, AStartTheReservationWindowAndTheEndFlushTheSettingsOnlyOffTheMainThread) {
    Show();
    MainForm->pbtnReservationClick(nullptr);
    ASSERT_EQ(MainForm->findChildren<QWidget*>("ReservationForm").size(), 1);
    MainForm->close();
    ASSERT_TRUE(application.Terminated());
    // The flushing runs on another thread, so the file is read and the flushes are counted only
    // after it has caught up.
    platform::registry::ProcessStore().WaitUntilOnDisk();  // as the program's end does

    const std::string file = ReadTextFile(FreshRegistry::File());
    for (const char* written : {"[Software\\HERON Devices\\orbitClip3\\Reservation\\Window]", "\"TaskPanelHeight\"=",
                                "[Software\\HERON Devices\\orbitClip3\\MovieCollector\\MovieList]"}) {
        EXPECT_NE(file.find(written), std::string::npos) << written;
    }
    int mainThread = 0;
    int others = 0;
    for (const auto& flush : FileFlushLog::FlushesUnder(FreshRegistry::Folder())) {
        // The test body runs on the program's main thread, so its own thread id tells the two
        // kinds apart.
        ++(flush.thread == std::this_thread::get_id() ? mainThread : others);
    }
    EXPECT_EQ(mainThread, 0);
    // The zero above would also hold if nothing had been flushed at all; this rules that out.
    EXPECT_GE(others, 2) << "the settings reached the disk";
}

TEST_F(MainWindowTest, TheOptionButtonRefreshesTheMovieManagerOnlyOnItsTab) {
    Show();
    MainForm->SwitchTab(1);
    const auto cancelSettings = [] {
        ExpectModal("ConfigForm", {[](TDialogForm& dialog) {
                        // The dialog is cancelled both times, so the refresh checked at the end
                        // does not depend on OK.
                        EXPECT_EQ(dialog.parentWidget(), MainForm);
                        dialog.SetModalResult(mrCancel);
                    }});
    };
    SetPspFolder("elsewhere");
    cancelSettings();
    MainForm->pbtnOptionClick(nullptr);
    // With tab 1 active the option button leaves the movie manager alone, so its pane does not
    // show the new folder.
    EXPECT_NE(LocalPane(), Listed("elsewhere"));
    MainForm->SwitchTab(2);
    // Set after the switch to tab 2, which would otherwise list the new folder itself. Now only
    // the option button can bring it into the pane.
    SetPspFolder("changed");
    cancelSettings();
    MainForm->pbtnOptionClick(nullptr);
    EXPECT_EQ(LocalPane(), Listed("changed"));
}

TEST_F(MainWindowTest, OtherWindowsOpenAPageAndReloadTheTimetableThroughIt) {
    Show();
    MainForm->SwitchTab(4);
    MainForm->OpenUrlInBrowserTab("http://www.nicovideo.jp/watch/sm9");
    EXPECT_EQ(MainForm->ActiveTab(), 0);
    EXPECT_EQ(browserstandin::Calls(*BrowserForm->wbBrowser), Calls{"Navigate(http://www.nicovideo.jp/watch/sm9)"});
    // Written straight into the database behind the window's back, so the row can appear only
    // through a reload.
    SqliteCli(platform::WideToUtf8(GetSettingsFolder().Text() + L"Schedules.db"),
              "INSERT INTO schedules (name, enabled) VALUES ('夜の犬', 0)");
    MainForm->RefreshScheduleList();
    EXPECT_EQ(ScheduleDownloadForm->vstSchedules->RootNodeCount(), 0u) << "posted, not handled yet";
    QCoreApplication::processEvents();
    EXPECT_EQ(ScheduleDownloadForm->vstSchedules->RootNodeCount(), 1u);
}

TEST_F(MainWindowTest, TheFirstShowDocksTheTaskListAndSelectsTheStoredTabOnce) {
    MainForm->SwitchTab(2);  // before the first show: the constructor's tab 0 is still shown
    // Set after the switch to tab 2, so the pane can list this folder only if the first show
    // selects the tab again.
    SetPspFolder("first-show");
    GetConfigManager()->WriteInteger("Main\\Window", "Left", 40);
    GetConfigManager()->WriteInteger("Main\\Window", "Top", 30);
    GetConfigManager()->WriteInteger("Main\\Window", "Width", 750);
    GetConfigManager()->WriteInteger("Main\\Window", "Height", 500);
    MainForm->show();
    EXPECT_EQ(TranscodingForm->parentWidget(), MainForm->pnlTaskPanel);
    EXPECT_TRUE(TranscodingForm->isVisible());
    EXPECT_EQ(LocalPane(), Listed("first-show"));
    EXPECT_EQ(TaskList(), (TaskListState{false, false, 2}));
    EXPECT_EQ(MainForm->geometry(), QRect(40, 30, 750, 500));

    MainForm->hide();
    // Moved while hidden, so the next show has something to put right: each show applies the
    // stored placement, while the tab is selected on the first one only and the pane keeps the old
    // folder.
    MainForm->setGeometry(10, 10, 737, 449);
    SetPspFolder("second-show");
    Show();
    EXPECT_EQ(LocalPane(), Listed("first-show"));
    EXPECT_EQ(MainForm->geometry(), QRect(40, 30, 750, 500));
}

// The restore shows the window again as the platform's doing, not as a new show.
TEST_F(MainWindowTest, ARestoreFromMinimisedLeavesTheWindowWhereTheUserPutIt) {
    Show();
    // The stored position differs from the one set below. A restore that was taken for a new show
    // would move the window from (60, 70) to (40, 30).
    GetConfigManager()->WriteInteger("Main\\Window", "Left", 40);
    GetConfigManager()->WriteInteger("Main\\Window", "Top", 30);
    MainForm->setGeometry(60, 70, 800, 520);
    MainForm->pbtnMinimizeClick(nullptr);
    Settle();
    ASSERT_TRUE(MainForm->isMinimized());
    MainForm->showNormal();
    Settle();
    EXPECT_FALSE(MainForm->isMinimized());
    EXPECT_EQ(MainForm->geometry(), QRect(60, 70, 800, 520));
}

class MainWindowConstructionTest : public testing::Test {
protected:
    // Makes no windows, unlike MainWindowTest: these tests have to write settings or files first
    // and then create the application themselves.
    MainWindowConstructionTest() { platform::SetCommandLineForTesting({"orbitClip3", "/nosplash"}); }
    ~MainWindowConstructionTest() override { platform::SetCommandLineForTesting({}); }
    FreshRegistry registry;
    ScriptedCollectors collectors;
};

TEST_F(MainWindowConstructionTest, AStoredTabOutsideTheStripStartsOnTheNearestOne) {
    // Tab 7 is brought down to 4 and -3 up to 0, while 3 lies inside the strip and stays.
    for (const auto& [stored, expected] : {std::pair{7, 4}, {-3, 0}, {3, 3}}) {
        GetConfigManager()->WriteInteger("Main", "ActiveTab", stored);
        GetConfigManager()->WriteInteger("Main", "TaskPanelHeight", 333);
        // Local to the loop body, so each turn ends its program before the next one writes its
        // settings and starts afresh.
        TGuiApplication application;
        CreateProgramWindows(application);
        EXPECT_EQ(MainForm->ActiveTab(), expected) << stored;
        EXPECT_EQ(MainForm->pnlTaskPanel->height(), 333);
    }
}

TEST_F(MainWindowConstructionTest, TheConstructionRemovesTheTemporaryFolderOfAnEarlierRun) {
    const AnsiString folder = GetAppTempFolder();
    ASSERT_FALSE(folder.empty());
    WriteTextFile(folder + "left-over.txt", "x");
    TGuiApplication application;
    CreateProgramWindows(application);
    // Only the file is checked, as the folder itself may be made again for the new run.
    EXPECT_FALSE(std::filesystem::exists(std::string(folder) + "left-over.txt"));
}

// The Scheduler of the program folder, a script that notes each start in its folder.
class SchedulerStartTest : public MainWindowTest {
protected:
    // The scratch folder is a member and exists by now; the destructor drops the override before
    // the folder goes away.
    SchedulerStartTest() { platform::SetProgramFolderForTesting(folder.path()); }
    ~SchedulerStartTest() override { platform::SetProgramFolderForTesting(""); }

    void InstallScheduler() {
        // Each start appends its working directory as one line. The relative name puts the note in
        // the folder the script was started in, so the text shows both the place and the number of
        // starts.
        WriteTextFile(folder / "Scheduler", "#!/bin/sh\necho \"$PWD\" >> started\n");
        std::filesystem::permissions(folder / "Scheduler", std::filesystem::perms::owner_all);
    }
    // The folders the Scheduler started in, once `count` starts were noted.
    std::string Started(std::size_t count) const {
        // The script runs as a process of its own, so its note is polled for up to 1000 times 10
        // milliseconds. After that the text is returned as it is, and the caller's comparison
        // shows what is lacking.
        for (int i = 0; i < 1000; ++i) {
            const std::string text = ReadTextFile(folder / "started");
            if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= count) return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ReadTextFile(folder / "started");
    }

    ScratchFolder folder;
};

TEST_F(SchedulerStartTest, StartsTheSchedulerInItsFolderOnlyWhileNoneRuns) {
    InstallScheduler();
    {
        // Holding the Scheduler's named mutex stands for a running Scheduler. It is let go at the
        // end of the block, before the second call.
        const auto running = platform::NamedMutex::Create(mutexnames::kScheduler);
        ASSERT_NE(running, nullptr);
        MainForm->StartSchedulerIfNeeded();
    }
    MainForm->StartSchedulerIfNeeded();
    // One line in all: a start by the first call would add another.
    EXPECT_EQ(Started(1), folder.path() + "\n");
}

TEST_F(SchedulerStartTest, AMissingSchedulerIsIgnored) {
    MainForm->StartSchedulerIfNeeded();
    EXPECT_FALSE(std::filesystem::exists(folder / "started"));
}

// The first show logs in to the sites whose accounts ask for it.
class MainWindowLogInTest : public testing::Test {
protected:
    MainWindowLogInTest() {
        nicotest::ServeNicoSite(web);
        platform::SetCommandLineForTesting({"orbitClip3", "/nosplash"});
        // The log-ins of the windows of earlier tests copy the accounts now, finding none.
        while (platform::CheckSynchronize()) {}
    }
    ~MainWindowLogInTest() override {
        // The configuration outlives the fixture, so accounts left in it would make the windows of
        // later tests log in.
        GetConfigManager()->Config.Accounts.clear();
        platform::SetCommandLineForTesting({});
    }

    FreshRegistry registry;
    FreshCookieStore cookies;
    FixtureWebServer web;
    // Initialised from the server above it, so the two have to stay in this order.
    HostOverrideScope routes{web.Routes()};
    ScriptedCollectors collectors;
};

TEST_F(MainWindowLogInTest, TheFirstShowStartsTheAutomaticLogIn) {
    TGuiApplication application;
    CreateProgramWindows(application);
    // Filled in between the making of the windows and the first show, which is when the log-in
    // looks at the accounts.
    GetConfigManager()->Config.Accounts["Nicovideo"] = {true, nicotest::kMail, nicotest::kPassword};
    MainForm->show();
    // qWait() keeps events running while the request is on its way, for up to ten seconds.
    for (int i = 0; i < 1000 && web.Requests("/secure/login").empty(); ++i) QTest::qWait(10);
    ASSERT_EQ(web.Requests("/secure/login").size(), 1u);
    EXPECT_EQ(web.Requests("/secure/login")[0].body, nicotest::NicoLoginBody());
}

TEST_F(MainWindowLogInTest, ClosingTheWindowEndsTheProgramWhileASiteHoldsTheLogInsAnswer) {
    // Both sites take their log-in and answer only when the test lets them, or after a minute:
    // long after a stopped request has ended, so that a program that waits for an answer fails
    // here rather than hangs.
    struct HeldAnswers {
        // The server's handlers and the test both use these fields; the three below the condition
        // variable are touched only with the mutex held.
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> taken;
        bool released = false;
        bool releasedByTimeout = false;
    };
    // Shared ownership, because the handlers belong to the server, a fixture member that outlives
    // this test body.
    const auto held = std::make_shared<HeldAnswers>();
    for (const auto& [host, path] : {std::pair{"secure.nicovideo.jp", "/secure/login"}, {"mixi.jp", "/login.pl"}}) {
        web.Script(host, path, [held, host = std::string(host)](const FixtureRequest&) {
            std::unique_lock lock(held->mutex);
            held->taken.push_back(host);
            // False means that the minute passed without a release, so the program's end must have
            // been waiting for the answer.
            if (!held->changed.wait_for(lock, std::chrono::minutes(1), [&] { return held->released; })) {
                held->releasedByTimeout = true;
            }
            return FixtureAnswer::Text("");
        });
    }
    const auto taken = [&] {
        const std::lock_guard lock(held->mutex);
        return held->taken;
    };
    {
        TGuiApplication application;
        CreateProgramWindows(application);
        GetConfigManager()->Config.Accounts["Nicovideo"] = {true, nicotest::kMail, nicotest::kPassword};
        GetConfigManager()->Config.Accounts["Mixi"] = {true, nicotest::kMail, nicotest::kPassword};
        MainForm->show();
        for (int i = 0; i < 2000 && taken().empty(); ++i) QTest::qWait(10);
        // The log-ins go one after another: while the first site holds its answer, the second has
        // not been asked.
        ASSERT_EQ(taken(), std::vector<std::string>{"secure.nicovideo.jp"});
        MainForm->Close();
        // The program's own end: the loop is left, and what still runs is ended and waited for.
        application.Run();
    }
    {
        // The application is destroyed by now, so everything it does at its end has happened
        // before the checks.
        const std::lock_guard lock(held->mutex);
        EXPECT_FALSE(held->releasedByTimeout) << "the end waited for a site's answer";
        // Nothing more went out once the end had come.
        EXPECT_EQ(held->taken, std::vector<std::string>{"secure.nicovideo.jp"});
        held->released = true;
    }
    // Wakes a handler that is still held, so the server need not sit out the minute. The lock is
    // already free, so the handler can take it at once.
    held->changed.notify_all();
}

}  // namespace
