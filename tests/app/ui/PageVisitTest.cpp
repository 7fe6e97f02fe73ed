#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/FormMain.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/browser/FormBrowser.h"
#include "app/ui/browser/FormBrowserLink.h"
#include "app/ui/browser/FormIECacheViewer.h"
#include "app/ui/browser/KxWebBrowser.h"
#include "app/ui/collector/FormMovieCollector.h"
#include "app/ui/collector/FormScheduleDownload.h"
#include "app/ui/controls/KxDropDownEdit.h"
#include "app/ui/controls/KxPaintButton.h"
#include "app/ui/controls/KxPaintPanel.h"
#include "app/ui/devices/FormMovieManager.h"
#include "common/SettingsFolder.h"
#include "platform/gui/LabeledEdit.h"
#include "platform/gui/PaintBox.h"
#include "platform/gui/VirtualList.h"
#include "platform/text/Encoding.h"
#include "tests/app/ui/ProgramWindowsOnScreen.h"
#include "tests/support/SqliteTestConnection.h"

namespace {

// A list of a page and the menu a right click on it opens (null: it has none).
struct PageList {
    TVirtualList* list;
    QMenu* menu;
};

// What a page shows: the tab it is on, the collector's button that opens it (null on the other
// tabs), its controls and its lists.
struct Page {
    std::string name;
    int tab;
    TKxPaintButton* button;
    std::vector<QWidget*> controls;
    std::vector<PageList> lists;
};

// What the user does next: clicks a tab of the strip or a page button of the collector, or
// minimises the window and brings it back from the task bar or by starting the program again.
struct Step {
    enum Kind { Tab, PageButton, MinimiseRestoreFromTaskBar, MinimiseRestoreBySecondStart } kind;
    int index = 0;  // the tab, or the page
};

constexpr int kCollectorTab = 4;
constexpr int kMinimumListSide = 40;

// The program's window on a screen of its own with a window manager, as a user goes through
// every page of every tab, each more than once and in varied orders.
class PageVisitTest : public ProgramWindowsOnScreen {
protected:
    void SetUp() override {
        ProgramWindowsOnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A favourite search, for a row to click.
        const std::string schedules = platform::WideToUtf8(GetSettingsFolder().Text() + L"Schedules.db");
        SqliteCli(schedules, "INSERT INTO schedules (name, enabled) VALUES ('夜の犬', 0)");
        MainForm->RefreshScheduleList();
        MainForm->show();
        const auto id = static_cast<std::uint32_t>(MainForm->winId());
        ASSERT_TRUE(Wait([&] { return manager->Framed(id); }));
        ASSERT_TRUE(ShownWithTheKeyboard());
        ASSERT_TRUE(Wait([] { return ScheduleDownloadForm->vstSchedules->RootNodeCount() == 1; }));
    }

    static QWindow* Window() { return MainForm->windowHandle(); }
    static QPoint InWindow(const QWidget* widget, QPoint point) { return widget->mapTo(MainForm, point); }
    static void Click(const QWidget* widget) {
        QTest::mouseClick(Window(), Qt::LeftButton, {}, InWindow(widget, widget->rect().center()));
    }
    // The strip's tabs begin 230 pixels into the window and lie 97 apart.
    static void ClickTab(int tab) {
        QTest::mouseClick(Window(), Qt::LeftButton, {}, QPoint(230 + 97 * tab + 10, MainForm->pbTab->y() + 20));
    }

    // The window manager takes the keyboard from the minimised window and gives it back with the
    // window; the program closes its pop-ups once it has lost the keyboard, which it notices late.
    // The test waits for both before it goes on.
    void MinimiseAndRestore(Step::Kind how) {
        Click(MainForm->pbtnMinimize);
        const auto minimised = [] {
            return MainForm->isMinimized() && !Window()->isExposed() && QGuiApplication::focusWindow() == nullptr;
        };
        ASSERT_TRUE(Wait(minimised)) << "minimised " << MainForm->isMinimized() << ", exposed "
                                     << Window()->isExposed();
        if (how == Step::MinimiseRestoreFromTaskBar) {
            manager->Restore(static_cast<std::uint32_t>(MainForm->winId()));
        } else {
            MainForm->ActivateFromOtherInstance();
        }
        ASSERT_TRUE(ShownWithTheKeyboard());
    }
    bool ShownWithTheKeyboard() {
        return Wait([] {
            return !MainForm->isMinimized() && Window()->isExposed() && QGuiApplication::focusWindow() == Window();
        });
    }

    // Nothing covers the control's corners and middle, and its parents leave it whole.
    static bool WhollyInSight(const QWidget* control, const QRect& placed) {
        for (const QWidget* parent = control->parentWidget(); parent != MainForm; parent = parent->parentWidget()) {
            if (!QRect(InWindow(parent, QPoint()), parent->size()).contains(placed)) return false;
        }
        const QRect inside = placed.adjusted(1, 1, -1, -1);
        for (const QPoint point :
             {inside.topLeft(), inside.topRight(), inside.bottomLeft(), inside.bottomRight(), inside.center()}) {
            const QWidget* hit = MainForm->childAt(point);
            if (hit != control && !control->isAncestorOf(hit)) return false;
        }
        return true;
    }

    // The page is the one shown: its controls wholly visible where they were on its first visit,
    // every other page's hidden, the docked windows filling their sites.
    void ExpectShown(const std::vector<Page>& pages, const Page& page) {
        ASSERT_EQ(MainForm->ActiveTab(), page.tab);
        const std::vector<QWidget*> tabForms = {BrowserForm, BrowserLinkForm, MovieManagerForm, IECacheViewerForm,
                                                MovieCollectorForm};
        for (QWidget* form : tabForms) {
            EXPECT_EQ(form->isVisible(), form == tabForms.at(static_cast<std::size_t>(page.tab)))
                << form->objectName().toStdString();
        }
        EXPECT_EQ(tabForms.at(static_cast<std::size_t>(page.tab))->geometry(), MainForm->pnlMainDockSite->rect());
        EXPECT_EQ(TranscodingForm->geometry(), MainForm->pnlTaskPanel->rect());
        if (page.button) {
            for (const Page& other : pages) {
                if (other.button) {
                    EXPECT_EQ(other.button->Down(), other.button == page.button) << other.name;
                }
            }
        }
        if (page.name == "favourite searches") {
            EXPECT_EQ(ScheduleDownloadForm->geometry(), MovieCollectorForm->pnlScheduleDockSite->rect());
        }
        for (QWidget* control : page.controls) {
            SCOPED_TRACE(control->objectName().toStdString());
            EXPECT_TRUE(control->isVisible());
            const QRect placed(InWindow(control, QPoint()), control->size());
            EXPECT_TRUE(WhollyInSight(control, placed)) << "covered or cut";
            const QRect first = firstPlaces.emplace(std::pair(page.name, control), placed).first->second;
            EXPECT_EQ(placed, first) << "elsewhere than on the first visit";
        }
        for (const PageList& list : page.lists) {
            EXPECT_GE(list.list->width(), kMinimumListSide) << list.list->objectName().toStdString();
            EXPECT_GE(list.list->height(), kMinimumListSide) << list.list->objectName().toStdString();
        }
        for (const Page& other : pages) {
            for (QWidget* control : other.controls) {
                if (std::find(page.controls.begin(), page.controls.end(), control) != page.controls.end()) continue;
                EXPECT_FALSE(control->isVisible()) << other.name << ": " << control->objectName().toStdString();
            }
        }
    }

    // A left click on a list takes the keyboard focus there and selects the row under it; a right
    // click opens the list's menu.
    void ExpectAnswers(const PageList& page) {
        TVirtualList* list = page.list;
        SCOPED_TRACE(list->objectName().toStdString());
        list->ClearSelection();
        TVirtualNode* first = list->GetFirst();
        const QPoint row = first ? list->visualRect(list->model()->index(0, 0)).center() : QPoint(30, 12);
        QTest::mouseClick(Window(), Qt::LeftButton, {}, InWindow(list->viewport(), row));
        EXPECT_EQ(MainForm->focusWidget(), list);
        if (first) {
            EXPECT_TRUE(list->Selected(first)) << "the row was not selected";
        }
        if (!page.menu) return;
        QTest::mouseClick(Window(), Qt::RightButton, {}, InWindow(list->viewport(), row));
        QWidget* menu = OpenedPopup();
        EXPECT_EQ(menu, page.menu) << "no menu or another opened";
        if (menu) ClosePopup(menu);
    }

    // Where each page had each control on its first visit; the search pages share some.
    std::map<std::pair<std::string, const QWidget*>, QRect> firstPlaces;
};

TEST_F(PageVisitTest, EveryPageShowsItsControlsAndListsOnEveryVisit) {
    TMovieCollectorForm* collector = MovieCollectorForm;
    const std::vector<QWidget*> searchPage = {collector, collector->pnlControl, collector->vstMovieList};
    const auto search = [&](std::vector<QWidget*> own) {
        own.insert(own.end(), searchPage.begin(), searchPage.end());
        return own;
    };
    const PageList movieList{collector->vstMovieList, collector->pmMovieList};
    const TScheduleDownloadForm* favourites = ScheduleDownloadForm;
    const std::vector<Page> pages = {
        {"browser", 0, nullptr, {BrowserForm, BrowserForm->wbBrowser, BrowserForm->edtUrl}, {}},
        {"browser link",
         1,
         nullptr,
         {BrowserLinkForm, BrowserLinkForm->cmbDdeLink, BrowserLinkForm->vstMovieInfo},
         {{BrowserLinkForm->vstMovieInfo, nullptr}}},
        {"movie manager",
         2,
         nullptr,
         {MovieManagerForm, MovieManagerForm->vstLocal, MovieManagerForm->vstPsp},
         {{MovieManagerForm->vstLocal, MovieManagerForm->pmMenu},
          {MovieManagerForm->vstPsp, MovieManagerForm->pmMenu}}},
        {"cache viewer",
         3,
         nullptr,
         {IECacheViewerForm, IECacheViewerForm->vstListView},
         {{IECacheViewerForm->vstListView, IECacheViewerForm->pmCacheView}}},
        {"YouTube search",
         kCollectorTab,
         collector->pbtnYtSearch,
         search({collector->pnlYtSearch, collector->edtYtSearchQuery}),
         {movieList}},
        {"YouTube category",
         kCollectorTab,
         collector->pbtnYtCategory,
         search({collector->pnlYtCategory, collector->cmbYtCategory}),
         {movieList}},
        {"niconico search",
         kCollectorTab,
         collector->pbtnNicoSearch,
         search({collector->pnlNicoSearch, collector->edtNicoQuery}),
         {movieList}},
        {"favourite searches",
         kCollectorTab,
         collector->pbtnSchedule,
         {collector, collector->pnlScheduleDockSite, ScheduleDownloadForm, favourites->vstSchedules,
          favourites->vstDownloadQueue, favourites->vstCopyQueue},
         {{favourites->vstSchedules, favourites->pmMenu},
          {favourites->vstDownloadQueue, favourites->pmDownloadQueue},
          {favourites->vstCopyQueue, favourites->pmCopyQueue}}},
    };
    enum { Browser, Link, Manager, Cache, YouTube, Category, Niconico, Favourites };
    const auto tab = [](int index) { return Step{Step::Tab, index}; };
    const auto page = [](int index) { return Step{Step::PageButton, index}; };
    const Step fromTaskBar{Step::MinimiseRestoreFromTaskBar};
    const Step bySecondStart{Step::MinimiseRestoreBySecondStart};
    const std::vector<Step> steps = {
        // Each tab, one after the other and back (A, B, A), and the shown tab once more (A, A).
        tab(Link), tab(Browser), tab(Browser), tab(Manager), tab(Cache), tab(Manager),
        // The collector's pages: each after another one and after itself.
        tab(kCollectorTab), page(Favourites), page(YouTube), page(Favourites), page(Favourites), page(Category),
        page(Category), page(Favourites), page(Category), page(Niconico), page(Favourites), page(Niconico),
        page(YouTube), page(Niconico),
        // Through another tab: the collector comes back on its page.
        tab(Cache), tab(kCollectorTab), page(Favourites), tab(Browser), tab(kCollectorTab), tab(Link),
        tab(kCollectorTab),
        // After the window was minimised and restored.
        fromTaskBar, page(YouTube), bySecondStart, tab(Manager), fromTaskBar, tab(kCollectorTab), page(Category),
        bySecondStart, page(Niconico), fromTaskBar, tab(Cache), bySecondStart, tab(Link), fromTaskBar, tab(Browser),
        bySecondStart, tab(kCollectorTab), page(Favourites), bySecondStart, page(YouTube), fromTaskBar};

    int shown = Browser;
    int collectorPage = YouTube;
    std::vector<int> visits(pages.size());
    ASSERT_NO_FATAL_FAILURE(ExpectShown(pages, pages.at(Browser)));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        switch (step.kind) {
        case Step::Tab:
            ClickTab(step.index);
            shown = step.index == kCollectorTab ? collectorPage : step.index;
            break;
        case Step::PageButton:
            Click(pages.at(static_cast<std::size_t>(step.index)).button);
            shown = collectorPage = step.index;
            break;
        default: ASSERT_NO_FATAL_FAILURE(MinimiseAndRestore(step.kind)); break;
        }
        const Page& expected = pages.at(static_cast<std::size_t>(shown));
        SCOPED_TRACE("step " + std::to_string(i) + ": " + expected.name);
        ++visits.at(static_cast<std::size_t>(shown));
        ExpectShown(pages, expected);
        if (HasFailure()) break;
        for (const PageList& list : expected.lists) ExpectAnswers(list);
        if (HasFailure()) break;
    }
    for (std::size_t p = 0; p < pages.size(); ++p) EXPECT_GE(visits[p], 3) << pages[p].name;
}

}  // namespace
