/*
 * Runs the browser tab: an embedded web browser with address and search fields, and a search of
 * loaded pages for movies to download. When a page completes, CompleteNavigation either marks it
 * as live or starts an analyzer thread whose finds fill movieList_, and AddTasks turns the live
 * address or the list into tasks. The flag newPage_ says that movieList_ still belongs to an
 * earlier page. LeavePage has to run before a new analyzer starts, since it detaches the former
 * one. The favourites menu is filled level by level as its submenus open, with Tag properties
 * carrying node pointers and markers.
 */
#include "app/ui/browser/FormBrowser.h"

#include <algorithm>
#include <array>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QUrl>

#include "app/browser/SearchProviders.h"
#include "app/browser/ThreadHtmlAnalyzer.h"
#include "app/foundation/ConfigManager.h"
#include "app/foundation/DesktopOpen.h"
#include "app/foundation/FileUtilsW.h"
#include "app/foundation/UrlEncoding.h"
#include "app/foundation/Utility.h"
#include "app/tasks/TaskRequest.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/SkinDraw.h"
#include "app/ui/SkinResource.h"
#include "app/ui/WindowHelpers.h"
#include "app/ui/browser/FormAddFavorite.h"
#include "app/ui/controls/KxPaintButton.h"
#include "app/ui/controls/KxPaintProgressBar.h"
#include "app/ui/controls/OwnerDrawnMenuItem.h"
#include "app/ui/controls/PopupMovieSelector.h"
#include "common/SettingsFolder.h"
#include "common/ValidFileName.h"
#include "platform/debug/DebugTrace.h"
#include "platform/gui/FormLayout.h"
#include "platform/gui/PaintBox.h"
#include "platform/gui/ScreenPosition.h"
#include "platform/text/Encoding.h"
#include "platform/text/TextLimit.h"
#include "platform/vcl/Exception.h"

TBrowserForm* BrowserForm = nullptr;

namespace {

// The rectangles in BuildControls are meant for this client size, so the constructor resizes the
// form to it before adding them.
constexpr QSize kDesignClient(583, 270);

// The buttons' pictures by Tag.
constexpr std::array<const char*, 5> kButtonImages{"Browser_Back", "Browser_Forward", "Browser_Refresh", "Browser_Stop",
                                                   "Browser_Favorites"};

// The device and keyboard commands the tab takes.
constexpr int kAppCommandBack = 1;
// These numbers travel from KeyCommand and MouseCommand through the filter to WMAppCommand; 0 is
// kept free because it means no command there.
constexpr int kAppCommandForward = 2;
constexpr int kAppCommandRefresh = 3;
constexpr int kAppCommandStop = 4;
constexpr int kAppCommandSearch = 5;
constexpr int kAppCommandFavorites = 6;
constexpr int kAppCommandHome = 7;

// A result of 0 makes the filter let the key through, so ordinary typing still reaches the focused
// control.
int KeyCommand(int key) {
    switch (key) {
    case Qt::Key_Back: return kAppCommandBack;
    case Qt::Key_Forward: return kAppCommandForward;
    case Qt::Key_Refresh: return kAppCommandRefresh;
    case Qt::Key_Stop: return kAppCommandStop;
    case Qt::Key_Search: return kAppCommandSearch;
    case Qt::Key_Favorites: return kAppCommandFavorites;
    case Qt::Key_HomePage: return kAppCommandHome;
    default: return 0;
    }
}

// The left, right and middle buttons give 0 and so keep their normal work in the page and the
// controls.
int MouseCommand(Qt::MouseButton button) {
    switch (button) {
    case Qt::BackButton: return kAppCommandBack;
    case Qt::ForwardButton: return kAppCommandForward;
    default: return 0;
    }
}

// The line edit has no frame of its own because FormPaint draws the skin's frame around its
// geometry; otherwise both would show.
QLineEdit* Edit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setFrame(false);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, Qt::white);
    edit->setPalette(palette);
    return edit;
}

QString MovieCountText(std::size_t count) {
    return QString::fromUtf8("このページで%1個の動画を認識しました").arg(count);
}

// The background stays clear so that the striped panel from FormPaint shows behind the text.
QLabel* Label(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

}  // namespace

// The application's commands (the keyboard's browser keys, the mouse's back and forward buttons)
// for the windows of the tab's top-level window, while the tab shows; each is consumed.
class TBrowserForm::TAppCommandFilter : public QObject {
public:
    explicit TAppCommandFilter(TBrowserForm& form) : form_(form) {}

protected:
    // Maps the event to a command and swallows it by returning true. Only the press acts: the
    // release and double click of a mapped button, and the release of a mapped key, are taken
    // without acting, so that no control handles them on its own.
    bool eventFilter(QObject* watched, QEvent* event) override {
        int command = 0;
        bool act = false;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            command = KeyCommand(key->key());
            act = event->type() == QEvent::KeyPress;
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            command = MouseCommand(static_cast<QMouseEvent*>(event)->button());
            act = event->type() == QEvent::MouseButtonPress;
            break;
        }
        default: return false;
        }
        // Each event reaches the filter for its window first, then for the widget: the widget's
        // is taken, so that a command acts once.
        const auto* widget = qobject_cast<QWidget*>(watched);
        // A window object that is no widget fails the cast and passes here. A dialog is a
        // top-level window of its own, so its keys pass too.
        if (command == 0 || !widget || widget->window() != form_.window()) return false;
        if (act) form_.CallHandler([&] { form_.WMAppCommand(command); });
        event->accept();
        return true;
    }

private:
    TBrowserForm& form_;
};

// Hidden from the start, as it serves only to learn the address of a page that wants a new window.
TDummyPage::TDummyPage(QWidget* parent) : TKxWebBrowser(parent) { hide(); }

// The order of the calls matters: BuildControls creates the widgets that
// BuildSearchAndFavoriteMenus then wires up, and LayoutControls reads the geometry of the finished
// controls.
TBrowserForm::TBrowserForm(QWidget* owner)
    : TForm(owner, "BrowserForm"),
      layout_(new TFormLayout(this, kDesignClient)),
      selector_(new TPopupMovieSelector(this)),
      appCommandFilter_(std::make_unique<TAppCommandFilter>(*this)) {
    SetCaption("BrowserForm");
    // FormPaint covers every pixel: nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kDesignClient);
    ApplyVistaFont(this);
    favicons_.SetFolder(GetSettingsFolder().Text() + L"favicons/");
    favicons_.LoadCachedIcons();
    // The saved number goes through ClampSearchProvider because it later indexes SearchProviders()
    // with at(), which throws when out of range.
    searchProvider_ = ClampSearchProvider(GetConfigManager()->ReadInteger("Browser", "SearchProvider", 0));
    BuildControls();
    BuildSearchAndFavoriteMenus();
    lblMovieInfo->clear();
    lblStatus->clear();
    LayoutControls();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, Bind(this, [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive) ApplicationEvents1Deactivate();
            }));
}

// An analyzer still running would otherwise call back into the destroyed form, as its OnTerminate
// is no bound handler.
TBrowserForm::~TBrowserForm() { DetachAnalyzer(); }

void TBrowserForm::BuildControls() {
    // The toolbar buttons share one paint handler, and the Tag is the index into kButtonImages.
    // The heights match one cell of the picture: Browser_Back is 88 high with 4 cells, so 88 / 4 =
    // 22.
    const auto button = [this](TKxPaintButton*& control, const char* name, int tag, QRect rect) {
        control = new TKxPaintButton(this);
        control->setObjectName(name);
        control->Tag = tag;
        control->OnPaint = Bind(this, &TBrowserForm::pbtnStopPaint);
        layout_->Add(control, rect);
    };
    button(pbtnPrevious, "pbtnPrevious", 0, QRect(3, 3, 60, 22));
    button(pbtnForword, "pbtnForword", 1, QRect(64, 3, 60, 22));
    button(pbtnRefresh, "pbtnRefresh", 2, QRect(125, 3, 60, 22));
    button(pbtnStop, "pbtnStop", 3, QRect(186, 3, 60, 22));
    button(pbtnFavorite, "pbtnFavorite", 4, QRect(247, 3, 80, 22));
    // Both start disabled and then follow the browser's history through
    // wbBrowserCommandStateChange.
    pbtnPrevious->setEnabled(false);
    pbtnForword->setEnabled(false);
    pbtnPrevious->OnClick = Bind(this, &TBrowserForm::pbtnPreviousClick);
    pbtnForword->OnClick = Bind(this, &TBrowserForm::pbtnForwordClick);
    pbtnRefresh->OnClick = Bind(this, &TBrowserForm::pbtnRefreshClick);
    pbtnStop->OnClick = Bind(this, &TBrowserForm::pbtnStopClick);

    pbUrlLabel = new TPaintBox(this);
    pbUrlLabel->setObjectName("pbUrlLabel");
    pbUrlLabel->OnPaint = Bind(this, &TBrowserForm::pbUrlLabelPaint);
    layout_->Add(pbUrlLabel, QRect(5, 27, 49, 21));
    edtUrl = Edit("edtUrl", this);
    edtUrl->installEventFilter(this);
    layout_->Add(edtUrl, QRect(55, 30, 351, 15), alNone, akLeft | akTop | akRight);
    pbSearchProvider = new TPaintBox(this);
    pbSearchProvider->setObjectName("pbSearchProvider");
    layout_->Add(pbSearchProvider, QRect(415, 26, 30, 22), alNone, akTop | akRight);
    edtSearch = Edit("edtSearch", this);
    layout_->Add(edtSearch, QRect(452, 30, 125, 15), alNone, akTop | akRight);

    wbBrowser = new TKxWebBrowser(this);
    wbBrowser->setObjectName("wbBrowser");
    wbBrowser->OnDocumentComplete = Bind(this, &TBrowserForm::wbBrowserNavigateComplete2);
    wbBrowser->OnNavigateError = Bind(this, &TBrowserForm::wbBrowserNavigateError);
    wbBrowser->OnBeforeNavigate2 = Bind(this, &TBrowserForm::wbBrowserBeforeNavigate2);
    wbBrowser->OnNewWindow2 = Bind(this, &TBrowserForm::wbBrowserNewWindow2);
    wbBrowser->OnCommandStateChange = Bind(this, &TBrowserForm::wbBrowserCommandStateChange);
    wbBrowser->OnStatusTextChange = Bind(this, &TBrowserForm::wbBrowserStatusTextChange);
    wbBrowser->OnProgressChange = Bind(this, &TBrowserForm::wbBrowserProgressChange);
    layout_->Add(wbBrowser, QRect(3, 53, 574, 192), alNone, akLeft | akTop | akRight | akBottom);

    // A parent without any size for the hidden pages that wbBrowserNewWindow2 makes.
    pnlDummy = new QWidget(this);
    pnlDummy->setObjectName("pnlDummy");
    pnlDummy->setGeometry(0, 0, 0, 0);

    // The count takes the room its text needs (three digits) in the font in use, from the status.
    lblStatus = Label("lblStatus", this);
    lblMovieInfo = Label("lblMovieInfo", this);
    // The count is at least 197 wide, and what it needs beyond that is taken from the status. For
    // a text needing 230 the status shrinks by 33 to 257 and ends at 3 + 257 = 260, where the
    // count starts (490 - 230).
    const int countWidth = std::max(
        197, lblMovieInfo->fontMetrics().horizontalAdvance(MovieCountText(999)) + 2 * lblMovieInfo->margin() + 1);
    layout_->Add(lblStatus, QRect(3, 251, 290 - (countWidth - 197), 15), alNone, akLeft | akRight | akBottom);
    layout_->Add(lblMovieInfo, QRect(490 - countWidth, 251, countWidth, 15), alNone, akRight | akBottom);
    ppbProgress = new TKxPaintProgressBar(this);
    ppbProgress->setObjectName("ppbProgress");
    ppbProgress->SetMax(100);
    ppbProgress->OnPaintProgress = Bind(this, &TBrowserForm::ppbProgressPaintProgress);
    layout_->Add(ppbProgress, QRect(496, 256, 81, 8), alNone, akRight | akBottom);
}

// --- Layout and painting ------------------------------------------------------------------------

void TBrowserForm::LayoutControls() {
    // Works from right to left, since each place depends on the neighbour's. At the design width
    // of 583 the search field of 125 goes to 583 - 125 - 6 = 452, the provider box of 30 to 452 -
    // 30 - 3 = 419, and the address field at 55 gets the remaining 419 - 55 - 5 = 359.
    const int clientWidth = width();
    edtSearch->move(clientWidth - edtSearch->width() - 6, edtSearch->y());
    pbSearchProvider->setGeometry(edtSearch->x() - pbSearchProvider->width() - 3, edtSearch->y() - 3,
                                  pbSearchProvider->width(), edtSearch->height() + 6);
    edtUrl->resize(pbSearchProvider->x() - edtUrl->x() - 5, edtUrl->height());

    // Leaves room for the skin frames, which lie outside the controls. With the margins of
    // SkinMarginTable the top is 30 + 15 + 3 + 4 = 52 and the left 2 + 3 = 5, so at 583 the page
    // is 583 - 10 + 1 = 574 wide.
    const int browserTop = edtUrl->y() + edtUrl->height() + SkinResource.GetMargins("Edit_FrameRight").Bottom + 4;
    const int browserLeft = SkinResource.GetMargins("Control_Frame").Left + 3;
    wbBrowser->setGeometry(browserLeft, browserTop, clientWidth - 2 * browserLeft + 1, lblStatus->y() - browserTop - 4);

    // Three pixels more above and below the field make the label as high as the field with its
    // frame.
    pbUrlLabel->setGeometry(edtUrl->x() - pbUrlLabel->width() - 3, edtUrl->y() - 3, pbUrlLabel->width(),
                            edtUrl->height() + 6);
}

// The frames are painted on the form around the controls' geometry, so moving the controls means
// painting the form again.
void TBrowserForm::FormResize() {
    LayoutControls();
    update();
}

bool TBrowserForm::event(QEvent* event) {
    // The anchors (a label's new text asks for one) have just put the controls back where the
    // designer had them.
    const bool handled = TForm::event(event);
    if (event->type() == QEvent::LayoutRequest) LayoutControls();
    return handled;
}

// The panel has to come first, as it fills the whole form and would cover the frames.
void TBrowserForm::FormPaint(QPainter& Canvas) {
    DrawStripedPanel(Canvas, rect());
    DrawSkinFrameAround(Canvas, "Control_Frame", wbBrowser->geometry(), 0, 0, 1, 0);
    DrawSkinFrameAround(Canvas, "Edit_FrameRight", edtUrl->geometry(), 0, 0, 1, 0);
    DrawSkinFrameAround(Canvas, "Edit_FrameRight", edtSearch->geometry(), 0, 0, 1, 0);
    DrawSkinFrameAround(Canvas, "Edit_Frame", ppbProgress->geometry(), 0, 0, 1, 0);
}

// Paints each of the toolbar buttons, not just Stop. The state picks one of four stacked cells,
// and a Tag outside 0 to 4 makes at() throw.
void TBrowserForm::pbtnStopPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas) {
    const auto* button = static_cast<TKxPaintButton*>(Sender);
    DrawSkinImage(Canvas, kButtonImages.at(static_cast<std::size_t>(button->Tag)), button->rect(), 0, 0, 4,
                  ButtonStateToIndex(State));
}

void TBrowserForm::pbUrlLabelPaint(QObject* Sender, QPainter& Canvas) {
    const auto* box = static_cast<QWidget*>(Sender);
    DrawSkinImage(Canvas, "Edit_Label", box->rect(), 0, 0, 1, 0);
    Canvas.setFont(box->font());
    Canvas.setPen(Qt::black);
    Canvas.drawText(box->rect(), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("URL"));
}

// Pos is the filled fraction: 0.25 of a bar 80 pixels wide fills 20. The gradient spans the whole
// bar and not the filled part, so a given spot keeps its colour while the bar grows.
void TBrowserForm::ppbProgressPaintProgress(QObject*, QPainter& Canvas, const QRect& DrawRect, float Pos) {
    Canvas.fillRect(DrawRect, Qt::white);
    const QRectF around = QRectF(DrawRect).adjusted(-1, -1, 1, 1);
    QLinearGradient gradient(around.topLeft(), around.topRight());
    gradient.setColorAt(0, SkinResource.GetColor("Progress_Begin"));
    gradient.setColorAt(1, SkinResource.GetColor("Progress_End"));
    Canvas.fillRect(QRectF(DrawRect.x(), DrawRect.y(), Pos * DrawRect.width(), DrawRect.height()), gradient);
}

// --- Showing and closing ------------------------------------------------------------------------

void TBrowserForm::FormShow() {
    // The download buttons belong to TranscodingForm, so the tab sets them afresh when it shows. A
    // filled list does not count while newPage_ is set, because it holds an earlier page's movies;
    // a live page needs no list.
    TranscodingForm->EnableDownloadButtons((!movieList_.empty() && !newPage_) || live_);
    LayoutControls();
    qApp->installEventFilter(appCommandFilter_.get());
    RequestProviderIcons();
}

// The filter sits on the application and sees the events of its other windows as well; with the
// tab hidden, the browser keys must not steer a page that is out of sight.
void TBrowserForm::FormHide() { qApp->removeEventFilter(appCommandFilter_.get()); }

// Saves the icons and the chosen provider on the way out and never holds up the close.
void TBrowserForm::FormCloseQuery(bool& CanClose) {
    favicons_.SaveAll();
    GetConfigManager()->WriteInteger("Browser", "SearchProvider", searchProvider_);
    CanClose = true;
}

// Reached when the application stops being the active one, so that the movie popup does not stay
// open over other programs.
void TBrowserForm::ApplicationEvents1Deactivate() { selector_->hide(); }

// --- Recognition --------------------------------------------------------------------------------

void TBrowserForm::wbBrowserNavigateComplete2(QObject*, const std::string& URL) {
    // A frame's completion has an address of its own.
    if (URL.empty() || URL != wbBrowser->LocationURL()) return;
    CompleteNavigation(URL);
}

void TBrowserForm::wbBrowserNavigateError(QObject*, const std::string& URL) {
    // What the engine shows is its error page: nothing to record or analyse, whatever the address.
    if (!URL.empty()) LeavePage(URL);
}

// Resets what belongs to the former page, after a success and an error alike. The movie list is
// not emptied here: newPage_ marks it as old and AnalyzerMovieFound clears it at the first new
// find, so the rows of a popup still open keep matching it.
void TBrowserForm::LeavePage(const std::string& URL) {
    edtUrl->setText(QString::fromStdString(URL));
    newPage_ = true;
    lblStatus->clear();
    miAddToFavorite->setEnabled(true);
    TranscodingForm->EnableDownloadButtons(false);
    lblMovieInfo->clear();
    DetachAnalyzer();
    live_ = false;
}

// A live address can be recorded at once and needs no analysis; for other pages the buttons stay
// off until a first movie is reported. The handlers are set before Start, because the thread may
// report as soon as it runs.
void TBrowserForm::CompleteNavigation(const std::string& URL) {
    LeavePage(URL);
    live_ = IsLiveUrl(URL);
    if (live_) {
        liveUrl_ = URL;
        TranscodingForm->EnableDownloadButtons(true);
        return;
    }
    analyzer_ = NewThread<THtmlAnalyzerThread>();
    analyzer_->OnMovieFound = Bind(this, &TBrowserForm::AnalyzerMovieFound);
    // Not dropped while the form goes, as bound handlers are: the thread frees itself right after,
    // and only Detach may keep its end from the form.
    analyzer_->OnTerminate = [this](TThread* Sender) { AnalyzerTerminate(Sender); };
    analyzer_->OnAccountNeeded = Bind(this, &TBrowserForm::AnalyzerAccountNeeded);
    analyzer_->SetUrl(AnsiString(URL));
    analyzer_->Start();
}

// The pointer is dropped together with the detaching, since the thread frees itself and may be
// gone at any later moment. Without an analyzer the call does nothing, so the callers need no
// check.
void TBrowserForm::DetachAnalyzer() {
    if (!analyzer_) return;
    analyzer_->Detach();
    analyzer_ = nullptr;
}

// The first find on a page throws out the old list and closes a popup that still shows it. Later
// finds are appended to the list and to an open popup alike, so that the popup's row numbers stay
// equal to the indexes in movieList_.
void TBrowserForm::AnalyzerMovieFound(const TMovieInfo& Info) {
    if (newPage_) {
        if (selector_->isVisible()) {
            selector_->hide();
            selector_->Clear();
        }
        movieList_.clear();
        newPage_ = false;
    }
    movieList_.push_back(Info);
    if (selector_->isVisible()) selector_->AddItem(Info.title);
    TranscodingForm->EnableDownloadButtons(true);
    lblMovieInfo->setText(MovieCountText(movieList_.size()));
}

// Without this a later DetachAnalyzer would use a pointer to a thread that has freed itself.
void TBrowserForm::AnalyzerTerminate(TThread*) { analyzer_ = nullptr; }

// Answers the analyzer through the reference parameters; Ok carries back the result of GetAccount.
void TBrowserForm::AnalyzerAccountNeeded(AnsiString AccountKey, AnsiString& UserName, AnsiString& Password, bool& Ok) {
    Ok = GetConfigManager()->GetAccount(AccountKey, UserName, Password);
}

// --- Tasks --------------------------------------------------------------------------------------

void TBrowserForm::AddTasks(QObject* Sender, bool Audio) {
    // Live is asked first, because a live page leaves an earlier page's movies in movieList_.
    // Otherwise a single movie becomes a task at once, several open the popup, and an empty list
    // does nothing.
    if (live_) {
        TranscodingForm->AddLiveRecordingTask(liveUrl_, Audio, true);
        return;
    }
    if (movieList_.size() == 1) {
        AddTaskRequest(movieList_.front(), Audio);
        return;
    }
    if (movieList_.empty()) return;
    selector_->Clear();
    // Filled in the order of movieList_, because MovieSelectorPick gets back nothing but the row
    // number.
    for (const TMovieInfo& movie : movieList_) selector_->AddItem(movie.title);
    selector_->OnItemSelected = Bind(this, &TBrowserForm::MovieSelectorPick);
    // Above the pressed button: the list's bottom edge at the button's top.
    const auto* button = qobject_cast<QWidget*>(Sender);
    const QPoint at = platform::ScreenPosition(button ? button : this, QPoint(0, 0));
    selector_->PopupAt(at.x(), at.y());
    // Kept for MovieSelectorPick, which is not told whether video or audio was asked for.
    selectorAudio_ = Audio;
}

void TBrowserForm::MovieSelectorPick(QObject*, int Index) {
    // Row 2 in a list of 2 is already past the end, and a negative number would turn into a huge
    // index in the cast below.
    if (Index < 0 || Index >= static_cast<int>(movieList_.size())) return;
    AddTaskRequest(movieList_[static_cast<std::size_t>(Index)], selectorAudio_);
}

void TBrowserForm::AddTaskRequest(const TMovieInfo& Movie, bool Audio) {
    TTaskRequest request;
    request.Title = Movie.title;
    request.Url = Movie.url;
    request.AudioOnly = Audio;
    TranscodingForm->AddTaskRequest(request);
}

// --- Navigation ---------------------------------------------------------------------------------

template <class Command>
void TBrowserForm::RunBrowserCommand(Command&& command) {
    // Covers Exception and what derives from it; anything else that the command throws passes on
    // to the caller.
    try {
        command();
    } catch (const Exception&) {
        // As the user sees it, the button did nothing.
    }
}

void TBrowserForm::Navigate(const std::string& Url) { wbBrowser->Navigate(Url); }

void TBrowserForm::pbtnPreviousClick(QObject*) {
    RunBrowserCommand([this] { wbBrowser->GoBack(); });
}

void TBrowserForm::pbtnForwordClick(QObject*) {
    RunBrowserCommand([this] { wbBrowser->GoForward(); });
}

void TBrowserForm::pbtnRefreshClick(QObject*) {
    RunBrowserCommand([this] { wbBrowser->Refresh(); });
}

void TBrowserForm::pbtnStopClick(QObject*) {
    RunBrowserCommand([this] { wbBrowser->Stop(); });
}

// Runs the handlers of the toolbar buttons. The result is 1 for each known command, also for those
// that do nothing, and 0 for an unknown number.
int TBrowserForm::WMAppCommand(int Command) {
    switch (Command) {
    case kAppCommandBack: pbtnPreviousClick(this); break;
    case kAppCommandForward: pbtnForwordClick(this); break;
    case kAppCommandRefresh: pbtnRefreshClick(this); break;
    case kAppCommandStop: pbtnStopClick(this); break;
    // There is no home page to go to.
    case kAppCommandSearch:
    case kAppCommandFavorites:
    case kAppCommandHome: break;
    default: return 0;
    }
    return 1;
}

// Keeps the two history buttons in step with the browser and ignores other command numbers.
void TBrowserForm::wbBrowserCommandStateChange(QObject*, int Command, bool Enable) {
    if (Command == TKxWebBrowser::CSC_NAVIGATEFORWARD) {
        pbtnForword->setEnabled(Enable);
    } else if (Command == TKxWebBrowser::CSC_NAVIGATEBACK) {
        pbtnPrevious->setEnabled(Enable);
    }
}

// Turns a key press in either field into a call of its KeyPress handler. A handler that used the
// key sets it to 0, and the result then keeps the event from the line edit: Enter is swallowed,
// while "a" comes back unchanged and is typed.
bool TBrowserForm::eventFilter(QObject* watched, QEvent* event) {
    if ((watched != edtUrl && watched != edtSearch) || event->type() != QEvent::KeyPress) {
        return TForm::eventFilter(watched, event);
    }
    const auto* press = static_cast<QKeyEvent*>(event);
    const QString text = press->text();
    // A key counts when its text is exactly one UTF-16 unit. Arrow keys have no text, stay 0 and
    // go on to the base class.
    char16_t key = text.size() == 1 ? text.at(0).unicode() : 0;
    // The main Return key and the keypad's Enter reach the handlers as the same character.
    if (press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter) key = u'\r';
    if (key == 0) return TForm::eventFilter(watched, event);
    CallHandler([&] {
        if (watched == edtUrl) {
            edtUrlKeyPress(watched, key);
        } else {
            edtSearchKeyPress(watched, key);
        }
    });
    return key == 0;
}

void TBrowserForm::edtUrlKeyPress(QObject*, char16_t& Key) {
    if (Key != u'\r') return;
    // An address typed without a scheme is completed as a browser's address bar does.
    const QUrl url = QUrl::fromUserInput(edtUrl->text());
    // The address goes out fully encoded, so a space in the path becomes %20.
    wbBrowser->Navigate(url.toString(QUrl::FullyEncoded).toStdString());
    Key = 0;
}

// Shows the address as soon as the main frame sets out for it. Frames inside the page are left
// out, or they would overwrite the field with their own addresses.
void TBrowserForm::wbBrowserBeforeNavigate2(QObject*, const std::string& URL, bool IsMainFrame, bool&) {
    if (IsMainFrame) edtUrl->setText(QString::fromStdString(URL));
}

// A page that asks for a new window is given a hidden one to load into. The address becomes known
// when that hidden page starts to navigate, and wbDummyBeforeNavigate2 then takes it over.
void TBrowserForm::wbBrowserNewWindow2(QObject*, TKxWebBrowser*& NewPage, bool&) {
    auto* page = new TDummyPage(pnlDummy);
    page->OnBeforeNavigate2 = Bind(this, &TBrowserForm::wbDummyBeforeNavigate2);
    NewPage = page;
}

// Cancels the load in the hidden page and sends the main browser there instead, so that links
// meant for a new window open in this tab.
void TBrowserForm::wbDummyBeforeNavigate2(QObject* Sender, const std::string& URL, bool, bool& Cancel) {
    Cancel = true;
    wbBrowser->Navigate(URL);
    // Its one use is over; the engine is still inside its call.
    static_cast<QObject*>(Sender)->deleteLater();
}

void TBrowserForm::wbBrowserStatusTextChange(QObject*, const std::wstring& Text) {
    lblStatus->setText(QString::fromStdWString(Text));
}

// A progress of -1 shows a full bar, 1 of 1. Otherwise the browser's own maximum sets the scale,
// so 30 of 100 fills three tenths.
void TBrowserForm::wbBrowserProgressChange(QObject*, int Progress, int ProgressMax) {
    ppbProgress->SetMin(0);
    if (Progress == -1) {
        ppbProgress->SetMax(1);
        ppbProgress->SetPosition(1);
    } else {
        ppbProgress->SetMax(ProgressMax);
        ppbProgress->SetPosition(Progress);
    }
    // Draws at once, where update() would wait for the event loop.
    ppbProgress->repaint();
}

// --- Search providers and favourites ------------------------------------------------------------

namespace {

// The fixed items of the favourites menu that a rebuild keeps, and a folder's placeholder.
constexpr std::intptr_t kFixedItemTag = 2;
// Marks the single empty item of a submenu whose folder has not been read yet. Items for
// favourites carry a node's address in the same property, which cannot equal such a small number.
constexpr std::intptr_t kPlaceholderTag = 1;
constexpr int kIconSize = 16;
constexpr int kProviderItemHeight = 22;
// A file name holds 255 bytes: room for ".url" and a "(n)" that makes it unique.
constexpr std::size_t kMaxFavoriteNameBytes = 240;

// Shared by all instances of the form, so that the icons are asked for once per process and not at
// each FormShow.
bool providerIconsRequested = false;

// Undoes the cast made in BuildFavoriteMenu; a Tag of 0 gives null. The fixed items and the
// placeholder carry plain numbers that are no addresses, so the result must not be used for them.
TFavoriteNode* FavoriteNodeOf(const QAction* item) { return reinterpret_cast<TFavoriteNode*>(TBrowserForm::Tag(item)); }

// A folder's item goes with its submenu.
void DeleteMenuItem(QAction* item) {
    // A QMenu owns its menuAction, so deleting the submenu deletes the item as well; deleting both
    // would free the item twice.
    if (QMenu* submenu = item->menu()) {
        delete submenu;
    } else {
        delete item;
    }
}

}  // namespace

// Read from a dynamic property; an object on which it was never set gives 0.
std::intptr_t TBrowserForm::Tag(const QObject* Object) {
    return static_cast<std::intptr_t>(Object->property("Tag").toLongLong());
}

// The 64 bits of a qlonglong are enough for the node addresses that the favourites menu keeps
// here.
void TBrowserForm::SetTag(QObject* Object, std::intptr_t Tag) {
    Object->setProperty("Tag", static_cast<qlonglong>(Tag));
}

void TBrowserForm::RequestProviderIconsAgainForTesting() { providerIconsRequested = false; }

void TBrowserForm::BuildSearchAndFavoriteMenus() {
    pbSearchProvider->OnPaint = Bind(this, &TBrowserForm::pbSearchProviderPaint);
    pbSearchProvider->OnMouseUp = [handler = Bind(this, &TBrowserForm::pbSearchProviderClick)](
                                      QObject* Sender, const QMouseEvent& Event) {
        // Works like a button: the left button has to come up inside the box, so sliding off
        // before the release cancels the click.
        const auto* box = static_cast<QWidget*>(Sender);
        if (Event.button() == Qt::LeftButton && box->rect().contains(Event.position().toPoint())) handler(Sender);
    };
    edtSearch->installEventFilter(this);
    pbtnFavorite->OnClick = Bind(this, &TBrowserForm::pbtnFavoriteClick);
    wbBrowser->OnTitleChange = Bind(this, &TBrowserForm::wbBrowserTitleChange);

    pmSearchProvider = new QMenu(this);
    pmSearchProvider->setObjectName("pmSearchProvider");
    const QFontMetrics metrics(pmSearchProvider->font());
    // The caption starts after the icon and a gap. miSearchProviderAdvancedDrawItem works out the
    // same sum, so the two must change together. The item gets this width on both sides: with a
    // gap of 4, a caption of 60 gives 20 + 60 + 20 = 100.
    const int textLeft = static_cast<int>(ScaleForDpi(4)) + kIconSize;
    for (std::size_t index = 0; index < SearchProviders().size(); ++index) {
        const TSearchProvider& provider = SearchProviders()[index];
        const QString caption = QString::fromUtf8(provider.Caption);
        auto* item = new TOwnerDrawnMenuItem(
            pmSearchProvider, caption,
            QSize(textLeft + metrics.horizontalAdvance(caption) + textLeft, kProviderItemHeight));
        item->setObjectName(provider.Item);
        // The Tag is the provider's index in SearchProviders() and becomes searchProvider_ when
        // the item is chosen.
        SetTag(item, static_cast<std::intptr_t>(index));
        item->OnAdvancedDrawItem = Bind(this, &TBrowserForm::miSearchProviderAdvancedDrawItem);
        connect(item, &QAction::triggered, this,
                [handler = Bind(this, &TBrowserForm::miSearchProviderClick), item] { handler(item); });
        pmSearchProvider->addAction(item);
    }

    // The order has to agree with TFavoriteNode's ImageIndex, which indexes this list: 0 is the
    // folder icon, 1 the link icon.
    imglSystem = {style()->standardIcon(QStyle::SP_DirIcon), style()->standardIcon(QStyle::SP_FileLinkIcon)};
    pmFavoriteMenu = new QMenu(this);
    pmFavoriteMenu->setObjectName("pmFavoriteMenu");
    // On the menu itself the Tag tells whether it is filled: 0 makes the next popup read the
    // favourites folder, 1 leaves the items as they are.
    SetTag(pmFavoriteMenu, 0);
    const auto fixed = [this](const char* name, const char* caption, std::intptr_t tag) {
        QAction* item =
            caption ? pmFavoriteMenu->addAction(QString::fromUtf8(caption)) : pmFavoriteMenu->addSeparator();
        item->setObjectName(name);
        SetTag(item, tag);
        return item;
    };
    miAddToFavorite = fixed("miAddToFavorite", "お気に入りに追加(&A)...", kFixedItemTag);
    miOrganizeFavorite = fixed("miOrganizeFavorite", "お気に入りの整理(&O)...", kFixedItemTag);
    N2 = fixed("N2", nullptr, 0);
    miRefreshFavorites = fixed("miRefreshFavorites", "最新の状態に更新(&R)", 0);
    // Has to stay the last fixed item and keep its tag: BuildFavoriteMenu deletes from the end
    // until it meets kFixedItemTag, which is how N2 and the refresh item survive with a tag of 0.
    N1 = fixed("N1", nullptr, kFixedItemTag);
    // Until the first page has loaded there is nothing to add.
    miAddToFavorite->setEnabled(false);
    // The signal itself does not say which item it came from, so the lambda passes the item on as
    // the Sender.
    const auto click = [this](QAction* item, void (TBrowserForm::*method)(QObject*)) {
        connect(item, &QAction::triggered, this, [handler = Bind(this, method), item] { handler(item); });
    };
    click(miAddToFavorite, &TBrowserForm::miAddToFavoriteClick);
    click(miOrganizeFavorite, &TBrowserForm::miOrganizeFavoriteClick);
    click(miRefreshFavorites, &TBrowserForm::miRefreshFavoritesClick);
    connect(pmFavoriteMenu, &QMenu::aboutToShow, this,
            [handler = Bind(this, &TBrowserForm::pmFavoriteMenuPopup), this] { handler(pmFavoriteMenu); });
}

void TBrowserForm::RequestProviderIcons() {
    if (providerIconsRequested) return;
    providerIconsRequested = true;
    for (const TSearchProvider& provider : SearchProviders()) {
        favicons_.Request(provider.IconId, AnsiString(provider.IconSource));
    }
}

// The local point (0, height) is the control's lower left corner, so under a button 22 high the
// menu opens 22 below its top.
void TBrowserForm::PopupBelow(QMenu* Menu, const QWidget* Control) {
    Menu->popup(platform::ScreenPosition(Control, QPoint(0, Control->height())));
}

void TBrowserForm::pbSearchProviderPaint(QObject* Sender, QPainter& Canvas) {
    const auto* box = static_cast<QWidget*>(Sender);
    DrawSkinImage(Canvas, "Edit_Label", box->rect(), 0, 0, 1, 0);
    const std::size_t provider = static_cast<std::size_t>(searchProvider_);
    // A null icon leaves just the label's background. Otherwise the icon is centred: in a box of
    // 30 by 21 it goes to (30 - 16) / 2 = 7 and (21 - 16) / 2 = 2.
    if (const QImage* icon = favicons_.GetIcon(SearchProviders().at(provider).IconId)) {
        Canvas.drawImage(QRect((box->width() - kIconSize) / 2, (box->height() - kIconSize) / 2, kIconSize, kIconSize),
                         *icon);
    }
}

void TBrowserForm::pbSearchProviderClick(QObject*) { PopupBelow(pmSearchProvider, pbSearchProvider); }

// The choice counts from the next search on; it reaches the configuration in FormCloseQuery.
void TBrowserForm::miSearchProviderClick(QObject* Sender) {
    searchProvider_ = ClampSearchProvider(static_cast<int>(Tag(Sender)));
    pbSearchProvider->update();
}

// Paints the complete row, caption and icon included, and marks the selected one with a thin frame
// instead of a filled bar.
void TBrowserForm::miSearchProviderAdvancedDrawItem(QAction* Item, QPainter& Canvas, const QRect& Rect, bool Selected) {
    Canvas.fillRect(Rect, Qt::white);
    Canvas.setPen(Qt::black);
    const int textLeft = static_cast<int>(ScaleForDpi(4)) + kIconSize;
    Canvas.drawText(QRect(textLeft, Rect.top(), Rect.width(), Rect.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine, Item->text());
    const std::size_t provider = static_cast<std::size_t>(ClampSearchProvider(static_cast<int>(Tag(Item))));
    if (const QImage* icon = favicons_.GetIcon(SearchProviders().at(provider).IconId)) {
        Canvas.drawImage(QRect(Rect.left() + static_cast<int>(ScaleForDpi(2)),
                               Rect.top() + (Rect.height() - kIconSize) / 2, kIconSize, kIconSize),
                         *icon);
    }
    if (Selected) {
        // The frame stays one pixel inside the row: in a row of 100 by 22 it is asked for as 97 by
        // 19 and covers 98 by 20.
        Canvas.setPen(QPen(SkinResource.GetColor("Border"), 1));
        Canvas.setBrush(Qt::NoBrush);
        // A pen of one pixel draws a rectangle one wider and higher than its size.
        Canvas.drawRect(Rect.x() + 1, Rect.y() + 1, Rect.width() - 3, Rect.height() - 3);
    }
}

void TBrowserForm::edtSearchKeyPress(QObject*, char16_t& Key) {
    if (Key != u'\r') return;
    wbBrowser->Navigate(MakeSearchUrl(searchProvider_, edtSearch->text().toStdWString()));
    Key = 0;
}

// An empty title is ignored, so the last one with text stays as the name offered for a new
// favourite.
void TBrowserForm::wbBrowserTitleChange(QObject*, const std::wstring& Text) {
    if (!Text.empty()) pageTitle_ = Text;
}

void TBrowserForm::pbtnFavoriteClick(QObject*) { PopupBelow(pmFavoriteMenu, pbtnFavorite); }

// Reads the folder when the menu is marked as stale, so that opening it again costs nothing.
void TBrowserForm::pmFavoriteMenuPopup(QObject*) {
    if (Tag(pmFavoriteMenu) != 0) return;
    BuildFavoriteMenu(favoritesRoot_, pmFavoriteMenu);
    SetTag(pmFavoriteMenu, 1);
}

// Rebuilds one level of the menu from the folder behind Node; folders inside it get a placeholder
// and are read when first opened. The items hold plain pointers to the nodes in Node.Children and
// must not outlive them, so the old items of the level are replaced after each LoadChildren.
void TBrowserForm::BuildFavoriteMenu(TFavoriteNode& Node, QMenu* Item) {
    Node.LoadChildren();
    const bool top = Item == pmFavoriteMenu;
    QList<QAction*> items = Item->actions();
    // Deletes old items from the end. The top menu stops at N1: with A and B behind it, B goes
    // first, then A. A submenu keeps its first item, the placeholder, until the new ones are in.
    while (!items.empty() && (top ? Tag(items.back()) != kFixedItemTag : items.size() > 1)) {
        DeleteMenuItem(items.takeLast());
    }
    for (const TFavoriteNodePtr& child : Node.Children) {
        const QString caption = QString::fromUtf8(ToAnsiString(child->Name).c_str());
        const QIcon icon = child->ImageIndex >= 0 && child->ImageIndex < static_cast<int>(imglSystem.size())
                               ? imglSystem[static_cast<std::size_t>(child->ImageIndex)]
                               : QIcon();
        QAction* item;
        if (child->IsLink) {
            item = new QAction(icon, caption, Item);
            connect(item, &QAction::triggered, this,
                    [handler = Bind(this, &TBrowserForm::FavoriteMenuItemClick), item] { handler(item); });
        } else {
            auto* submenu = new QMenu(caption, Item);
            submenu->setIcon(icon);
            // Stands for content not read yet; FavoriteMenuItemClick looks for it when the submenu
            // is about to show.
            SetTag(submenu->addAction(QString()), kPlaceholderTag);
            item = submenu->menuAction();
            connect(submenu, &QMenu::aboutToShow, this,
                    [handler = Bind(this, &TBrowserForm::FavoriteMenuItemClick), item] { handler(item); });
        }
        SetTag(item, reinterpret_cast<std::intptr_t>(child.get()));
        Item->addAction(item);
    }
    // The placeholder goes last, so that a submenu in the course of opening is not empty while it
    // is filled.
    if (!top) DeleteMenuItem(Item->actions().front());
}

// Serves both kinds of item: a favourite loads its address when triggered, and a folder fills its
// submenu just before that shows.
void TBrowserForm::FavoriteMenuItemClick(QObject* Sender) {
    auto* item = static_cast<QAction*>(Sender);
    TFavoriteNode* node = FavoriteNodeOf(item);
    if (!node) return;
    if (node->IsLink) {
        edtUrl->setText(QString::fromStdWString(node->Url));
        wbBrowser->Navigate(platform::WideToUtf8(node->Url));
        return;
    }
    QMenu* submenu = item->menu();
    if (!submenu) return;
    const QList<QAction*> items = submenu->actions();
    // The count alone is not enough, since a folder may hold a single favourite; the Tag tells the
    // two apart. Once filled, the submenu is not read again when it reopens.
    if (items.size() == 1 && Tag(items.front()) == kPlaceholderTag) BuildFavoriteMenu(*node, submenu);
}

// Reads the top folder at once and reopens the menu, which closed with the click. The menu's Tag
// is left alone, so the popup does not read the folder a second time.
void TBrowserForm::miRefreshFavoritesClick(QObject*) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        BuildFavoriteMenu(favoritesRoot_, pmFavoriteMenu);
    } catch (...) {
        // Override cursors are stacked, so the one set above has to come off on this path too, or
        // the wait cursor would stay.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // Lets pending events, such as repainting where the menu was, be handled before it pops up
    // again.
    QCoreApplication::processEvents();
    pbtnFavoriteClick(pbtnFavorite);
}

// The file name is cleaned first, then cut, then made unique. Cleaning may change the length, and
// cutting may make two names equal, so another order could leave a name that is too long or
// already taken.
void TBrowserForm::miAddToFavoriteClick(QObject*) {
    const std::wstring favorites = TFavoriteNode::GetFavoritesFolder();
    if (favorites.empty()) return;
    const FormPtr<TAddFavoriteForm> dialog = MakeForm<TAddFavoriteForm>(this, pageTitle_, favorites);
    if (dialog->ShowModal() != mrOk) return;
    const std::wstring folder = dialog->Folder();
    ForceDirectoriesW(folder);
    // A long title would exceed the file system's name length and write nothing.
    std::string name = platform::WideToUtf8(MakeValidFileNameW(dialog->FavoriteName()));
    // The limit counts UTF-8 bytes, not characters: 100 Japanese characters of three bytes are 300
    // and have to be cut. A name of 240 and ".url" make 244, which leaves 11 of the 255 for the
    // number.
    platform::CutUtf8(name, kMaxFavoriteNameBytes);
    // Never over an existing favourite: the name gets "(1)" and so on.
    const std::wstring path = MakeUniqueFileNameW(folder + platform::Utf8ToWide(name) + L".url");
    if (!CreateInternetShortcut(path, platform::Utf8ToWide(wbBrowser->LocationURL()))) {
        platform::DebugTrace(L"the favourite could not be written: " + path);
    }
    // Marks the menu as stale, so that the next popup reads the folder and lists the new
    // favourite.
    SetTag(pmFavoriteMenu, 0);
}

void TBrowserForm::miOrganizeFavoriteClick(QObject*) {
    const std::wstring favorites = TFavoriteNode::GetFavoritesFolder();
    if (favorites.empty()) return;
    // The folder may not exist before the first favourite is saved, and the file manager needs one
    // to open.
    ForceDirectoriesW(favorites);
    // The file manager's end cannot be seen: the next popup reads the folder again.
    OpenWithDesktop(platform::WideToUtf8(favorites));
    SetTag(pmFavoriteMenu, 0);
}
