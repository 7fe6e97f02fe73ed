#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>
#include <functional>
#include <string>
#include <vector>

#include "app/browser/MovieInfo.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/browser/FormBrowser.h"
#include "app/ui/controls/KxDropDownEdit.h"
#include "app/ui/controls/KxPaintButton.h"
#include "app/ui/controls/PopupMovieSelector.h"
#include "tests/app/ui/ProgramWindowsOnScreen.h"

namespace {

TMovieInfo Movie(const wchar_t* title) { return {.title = title, .url = "https://example.test/watch"}; }

// The pop-up windows on an X screen, where a shown window reaches the screen only once the display
// server has mapped it.
class WindowShownFlagTest : public ProgramWindowsOnScreen {
protected:
    void SetUp() override {
        ProgramWindowsOnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        edit = new TKxDropDownEdit(&window);
        edit->setGeometry(10, 10, 150, 18);
        edit->setReadOnly(true);
        for (const char* item : {"alpha", "beta", "gamma"}) edit->GetItems().Add(item);
        window.resize(300, 200);
        window.show();
        ASSERT_TRUE(Wait([this] { return window.windowHandle()->isExposed(); }));
    }

    // The browser tab's list of the page's two videos, opened by the task list's button.
    static TPopupMovieSelector* OpenSelector() {
        BrowserForm->AnalyzerMovieFound(Movie(L"one"));
        BrowserForm->AnalyzerMovieFound(Movie(L"two"));
        BrowserForm->AddTasks(TranscodingForm->pbtnDownloadVideo, false);
        return BrowserForm->MovieSelector();
    }
    QWidget* OpenList() {
        edit->DropDown();
        return &edit->PopupList();
    }
    QWidget* OpenListByKey() {
        QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
        return &edit->PopupList();
    }

    QWidget window;
    TKxDropDownEdit* edit = nullptr;
};

// A pop-up counts as shown from its show on, before the display server has put it on the screen:
// what is done to it at once holds as it would a moment later.
TEST_F(WindowShownFlagTest, APopupCountsAsShownBeforeItReachesTheScreen) {
    struct Case {
        std::string name;
        // Shows the pop-up and answers it.
        std::function<QWidget*()> open;
        std::function<void()> act;
        std::function<void(QWidget*)> expect;
    };
    int heightShown = 0;
    const std::vector<Case> cases = {
        {"a video found joins the open list", OpenSelector,
         [&] {
             heightShown = BrowserForm->MovieSelector()->height();
             BrowserForm->AnalyzerMovieFound(Movie(L"three"));
         },
         [&](QWidget* popup) {
             EXPECT_TRUE(popup->isVisible());
             EXPECT_EQ(BrowserForm->MovieSelector()->Items().size(), 3u);
             EXPECT_GT(popup->height(), heightShown) << "the list did not grow for it";
         }},
        {"the first video of the next page closes the list", OpenSelector,
         [] {
             BrowserForm->wbBrowserNavigateError(nullptr, "https://example.test/next");
             BrowserForm->AnalyzerMovieFound(Movie(L"next"));
         },
         [](QWidget* popup) {
             EXPECT_FALSE(popup->isVisible());
             EXPECT_TRUE(BrowserForm->MovieSelector()->Items().empty());
         }},
        {"clearing the list shrinks it to its border", OpenSelector, [] { BrowserForm->MovieSelector()->Clear(); },
         [](QWidget* popup) {
             EXPECT_EQ(popup->height(), popup->contentsMargins().top() + popup->contentsMargins().bottom());
         }},
        {"dropping down again closes the list", [this] { return OpenList(); }, [this] { edit->DropDown(); },
         [](QWidget* popup) { EXPECT_FALSE(popup->isVisible()); }},
        {"Alt+Up closes the list", [this] { return OpenListByKey(); },
         [this] { QTest::keyClick(edit, Qt::Key_Up, Qt::AltModifier); },
         [](QWidget* popup) { EXPECT_FALSE(popup->isVisible()); }},
        {"Alt+Down again leaves the list open", [this] { return OpenListByKey(); },
         [this] { QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier); },
         [](QWidget* popup) { EXPECT_TRUE(popup->isVisible()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* popup = c.open();
        ASSERT_TRUE(popup->isVisible());
        ASSERT_FALSE(popup->windowHandle()->isExposed()) << "already on the screen";
        c.act();
        c.expect(popup);
        if (popup->isVisible()) ClosePopup(popup);
        // Whatever the display server still had to say of it.
        ASSERT_TRUE(Wait([popup] { return !popup->windowHandle()->isExposed(); }));
    }
}

}  // namespace
