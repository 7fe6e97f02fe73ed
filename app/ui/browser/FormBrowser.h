#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QIcon>

#include "app/browser/FaviconManager.h"
#include "app/browser/FavoriteNode.h"
#include "app/browser/MovieInfo.h"
#include "app/ui/browser/KxWebBrowser.h"
#include "app/ui/controls/KxButtonState.h"
#include "platform/gui/Form.h"
#include "platform/text/AnsiString.h"

class QLabel;
class QAction;
class QLineEdit;
class QMenu;
class TFormLayout;
class THtmlAnalyzerThread;
class TKxPaintButton;
class TKxPaintProgressBar;
class TPaintBox;
class TPopupMovieSelector;
class TThread;

// The hidden page a new window of the browser tab opens in: it only learns where the window
// wants to go. Its owner refuses that navigation, takes the address into the tab and lets it go.
class TDummyPage : public TKxWebBrowser {
public:
    explicit TDummyPage(QWidget* parent);
};

// The browser tab, the window of tab 0: the embedded browser with back, forward, reload and stop,
// the address box, the status line and the progress bar. It recognises the videos of every page
// it finishes loading on an analysis thread, and the task list's download buttons turn them into
// tasks: one video at once, several through a pop-up list above the pressed button. A live page
// is recorded as a live stream without analysis. Links that would open a window open in the tab.
// A search box sends its text to one of seven search providers (app/browser/SearchProviders.h),
// each shown with its site icon; a menu mirrors the favourites folder and adds to it.
class TBrowserForm : public TForm {
public:
    explicit TBrowserForm(QWidget* owner);
    // Detaches an analysis that still runs: nothing of it reaches the form again.
    ~TBrowserForm() override;

    TKxPaintButton* pbtnPrevious;
    TKxPaintButton* pbtnForword;
    TKxPaintButton* pbtnRefresh;
    TKxPaintButton* pbtnStop;
    TKxPaintButton* pbtnFavorite;
    TPaintBox* pbUrlLabel;
    QLineEdit* edtUrl;
    TPaintBox* pbSearchProvider;
    QLineEdit* edtSearch;
    TKxWebBrowser* wbBrowser;
    // Holds the new windows' pages; an empty rectangle.
    QWidget* pnlDummy;
    QLabel* lblStatus;
    QLabel* lblMovieInfo;
    TKxPaintProgressBar* ppbProgress;
    // The seven providers in index order, each with its index as Tag.
    QMenu* pmSearchProvider;
    // Its Tag is the built flag: 0 until the favourites part is built, and again after a change.
    // The fixed items come first; the favourites follow N1.
    QMenu* pmFavoriteMenu;
    QAction* miAddToFavorite;
    QAction* miOrganizeFavorite;
    QAction* N2;
    QAction* miRefreshFavorites;
    QAction* N1;
    // The favourites' icons by ImageIndex: a folder and an Internet shortcut.
    std::array<QIcon, 2> imglSystem;

    // The Tag of a menu or menu item: an item of the favourites holds its TFavoriteNode.
    static std::intptr_t Tag(const QObject* Object);
    static void SetTag(QObject* Object, std::intptr_t Tag);
    // For tests: the next tab shown requests the providers' icons again.
    static void RequestProviderIconsAgainForTesting();

    // For the task list's download buttons while this tab is active; `Sender` is the pressed
    // button, above which the pop-up list opens.
    void AddTasks(QObject* Sender, bool Audio);
    void Navigate(const std::string& Url);
    // A device or keyboard command: 1 back, 2 forward, 3 refresh, 4 stop, 5 search, 6 favourites,
    // 7 home. Answers 1 for those (5 to 7 do nothing), 0 for any other command, which leaves the
    // page alone.
    int WMAppCommand(int Command);

    // The videos of the page shown, in the order they were found.
    const std::vector<TMovieInfo>& MovieList() const { return movieList_; }
    TPopupMovieSelector* MovieSelector() const { return selector_; }
    bool AnalysisRunning() const { return analyzer_ != nullptr; }

    void wbBrowserNavigateComplete2(QObject* Sender, const std::string& URL);
    // A main-frame load that failed leaves the previous page as a new page does, but is no page
    // itself: the download buttons stay off and nothing is analysed or recorded.
    void wbBrowserNavigateError(QObject* Sender, const std::string& URL);
    void AnalyzerMovieFound(const TMovieInfo& Info);
    void AnalyzerTerminate(TThread* Sender);
    void AnalyzerAccountNeeded(AnsiString AccountKey, AnsiString& UserName, AnsiString& Password, bool& Ok);
    void MovieSelectorPick(QObject* Sender, int Index);

    void pbtnPreviousClick(QObject* Sender);
    void pbtnForwordClick(QObject* Sender);
    void pbtnRefreshClick(QObject* Sender);
    void pbtnStopClick(QObject* Sender);
    void wbBrowserCommandStateChange(QObject* Sender, int Command, bool Enable);
    // Clearing Key drops the key.
    void edtUrlKeyPress(QObject* Sender, char16_t& Key);
    void wbBrowserBeforeNavigate2(QObject* Sender, const std::string& URL, bool IsMainFrame, bool& Cancel);
    void wbBrowserNewWindow2(QObject* Sender, TKxWebBrowser*& NewPage, bool& Cancel);
    void wbDummyBeforeNavigate2(QObject* Sender, const std::string& URL, bool IsMainFrame, bool& Cancel);
    void wbBrowserStatusTextChange(QObject* Sender, const std::wstring& Text);
    void wbBrowserProgressChange(QObject* Sender, int Progress, int ProgressMax);

    void pbtnStopPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas);
    void pbUrlLabelPaint(QObject* Sender, QPainter& Canvas);
    void ppbProgressPaintProgress(QObject* Sender, QPainter& Canvas, const QRect& DrawRect, float Pos);

    // The program lost the focus: the pop-up list closes.
    void ApplicationEvents1Deactivate();

    void pbSearchProviderPaint(QObject* Sender, QPainter& Canvas);
    void pbSearchProviderClick(QObject* Sender);
    void miSearchProviderClick(QObject* Sender);
    void miSearchProviderAdvancedDrawItem(QAction* Item, QPainter& Canvas, const QRect& Rect, bool Selected);
    // Enter sends the text to the chosen provider.
    void edtSearchKeyPress(QObject* Sender, char16_t& Key);
    void pbtnFavoriteClick(QObject* Sender);
    void pmFavoriteMenuPopup(QObject* Sender);
    void miAddToFavoriteClick(QObject* Sender);
    void miOrganizeFavoriteClick(QObject* Sender);
    void miRefreshFavoritesClick(QObject* Sender);
    void wbBrowserTitleChange(QObject* Sender, const std::wstring& Text);
    // Reads the node's folder and puts its children into `Item` (pmFavoriteMenu, or a folder's
    // submenu holding its placeholder), replacing the favourites it held.
    void BuildFavoriteMenu(TFavoriteNode& Node, QMenu* Item);
    // A link navigates; a folder's submenu is built when it first opens.
    void FavoriteMenuItemClick(QObject* Sender);

protected:
    // Restores the download buttons for the page shown and starts taking the commands.
    void FormShow() override;
    void FormHide() override;
    // Saves the site icons and the search provider; never refused.
    void FormCloseQuery(bool& CanClose) override;
    void FormPaint(QPainter& Canvas) override;
    // Lays out and repaints; runs in resizeEvent.
    void FormResize() override;
    // Lays out again after the anchors were applied for a child's geometry request.
    bool event(QEvent* event) override;

    // The address box's keys.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Nothing of the page shown before `URL` stays on offer: the download buttons off, the count
    // and the status line empty, its analysis detached.
    void LeavePage(const std::string& URL);
    // The recognition of the page at `URL`, the page shown.
    void CompleteNavigation(const std::string& URL);

    class TAppCommandFilter;

    void BuildControls();
    void BuildSearchAndFavoriteMenus();
    // The providers' icons, once in the program's run.
    void RequestProviderIcons();
    // At the bottom-left corner of the control.
    void PopupBelow(QMenu* Menu, const QWidget* Control);
    void LayoutControls();
    // Lets a running analysis go on alone, delivering nothing.
    void DetachAnalyzer();
    void AddTaskRequest(const TMovieInfo& Movie, bool Audio);
    // Runs a navigation command of the browser; the browser's errors are ignored.
    template <class Command>
    void RunBrowserCommand(Command&& command);

    TFormLayout* layout_;
    THtmlAnalyzerThread* analyzer_ = nullptr;  // frees itself; forgotten at its end or when detached
    std::vector<TMovieInfo> movieList_;
    bool newPage_ = true;
    TPopupMovieSelector* selector_;
    bool selectorAudio_ = false;
    bool live_ = false;
    std::string liveUrl_;
    std::unique_ptr<TAppCommandFilter> appCommandFilter_;
    int searchProvider_ = 0;
    // The title of the page shown, offered as a favourite's name.
    std::wstring pageTitle_;
    TFavoriteNode favoritesRoot_;
    TFaviconManager favicons_;
};

extern TBrowserForm* BrowserForm;
