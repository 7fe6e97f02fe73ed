/*
 * Runs a frameless main window that paints its own frame, caption and tab strip from skin images
 * and docks other forms into an upper area and a lower task panel. The constructor loads the
 * settings and opens the databases; FormShow then docks the forms, which must exist by then, and
 * starts the background threads. Mouse events meet eventFilter first, where the frame claims
 * presses on its edges, while a press on the strip ends in SwitchTab. Requests of other programs
 * arrive through the channel opened by ServeWindowChannel. FormCloseQuery saves the settings,
 * refuses while tasks run, and otherwise drops the channel before closing the docked forms.
 */
#include "app/ui/FormMain.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include <QGuiApplication>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QWindow>

#include "app/foundation/ConfigManager.h"
#include "app/foundation/TempFolder.h"
#include "app/foundation/Utility.h"
#include "app/schedule/DownloadHistory.h"
#include "app/schedule/LiveScheduleDB.h"
#include "app/schedule/ScheduleDB.h"
#include "app/sites/ThreadAutoLogin.h"
#include "app/ui/FormConfig.h"
#include "app/ui/FormSplash.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/LayoutPersistence.h"
#include "app/ui/NoGrabberDockTree.h"
#include "app/ui/SkinDraw.h"
#include "app/ui/SkinResource.h"
#include "app/ui/ThreadUpdateCheck.h"
#include "app/ui/WindowHelpers.h"
#include "app/ui/browser/FormBrowser.h"
#include "app/ui/browser/FormBrowserLink.h"
#include "app/ui/browser/FormIECacheViewer.h"
#include "app/ui/collector/FormMovieCollector.h"
#include "app/ui/collector/FormScheduleDownload.h"
#include "app/ui/controls/KxPaintButton.h"
#include "app/ui/controls/KxTransparentSplitter.h"
#include "app/ui/devices/FormMovieManager.h"
#include "app/ui/schedule/FormReservation.h"
#include "common/CopyDataRequest.h"
#include "common/MutexNames.h"
#include "common/SettingsFolder.h"
#include "common/WindowMessageNames.h"
#include "platform/debug/DebugTrace.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/ManualMoveResize.h"
#include "platform/gui/PaintBox.h"
#include "platform/gui/QtMountTableNotifier.h"
#include "platform/gui/QtWindowChannel.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/process/DetachedStart.h"
#include "platform/registry/RegistryBatch.h"
#include "platform/registry/RegistryStore.h"
#include "platform/text/Encoding.h"
#include "platform/time/Clock.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ParamStr.h"

TMainForm* MainForm = nullptr;

namespace {

// LayoutTabs also measures the place of the option button from this width, so a change here moves
// that button.
constexpr int kMinimumWidth = 737;
constexpr int kMinimumHeight = 449;
// The designer's client area, which the anchored controls keep their distances to.
constexpr QSize kDesignClient(729, 415);

// The order is the tab index shared by tabRects_, activeTab_, the cases of SwitchTab and the
// stored "ActiveTab" setting. Reordering the images alone would put the wrong picture on a page.
constexpr std::array<const char*, 5> kTabImages{"Tab_Browser", "Tab_BrowserLink", "Tab_MovieManager", "Tab_CacheViewer",
                                                "Tab_AutoDownload"};
// Indexed by the Tag that BuildControls counts up in its windowButtons table: 0 close, 1 maximise,
// 2 minimise. Both lists must keep the same order.
constexpr std::array<const char*, 3> kWindowButtonImages{"Window_CloseButton", "Window_MaximizeButton",
                                                         "Window_MinimizeButton"};

constexpr const char* kActiveTasksText =
    "現在変換中のタスクがあります。\n残りのタスクの終了を待つか、キャンセルしてください。";
constexpr const char* kSchedulerVersionText =
    "スケジューラーのバージョンが違います。\norbitClipが正しくインストールされていません。\n再インストールして下さい。";
constexpr const char* kNoDataText = "データベースからデータを取得できません。";

const QImage& SkinImage(const char* key) { return SkinResource.GetImage(key).GetImage(); }

// Carries out a request of the Scheduler once this program's writes to the database asked before
// it have run, so that it reads the rows as this program left them. Carried out at once (no write
// waits), the answer is 1, or 0 when it raised (the error shown); later, the request is taken: 1
// now, and its error is shown when it comes.
template <class Database>
std::int64_t AnswerAfterWrites(TMainForm* window, Database& db, std::function<void()> request) {
    // Three states: empty while the request has not run, false once it has started, true when it
    // has finished. It is shared because a waiting request outlives this call.
    const auto carriedOut = std::make_shared<std::optional<bool>>();
    // The flag turns false before the request and true after it, so a request that raises leaves
    // it at false.
    db.AfterWrites(Bind(window, [carriedOut, request = std::move(request)] {
        *carriedOut = false;
        request();
        *carriedOut = true;
    }));
    // A request still waiting leaves the flag empty and answers 1; one that ran and raised left
    // false and answers 0; one that finished answers 1.
    return carriedOut->value_or(true) ? 1 : 0;
}

// Client gives an empty set, which FormMouseDown passes to StartMoveResize to move the window
// instead of resizing it. A caller that wants a resize must therefore rule out Client first, as
// FrameMouseEvent does.
Qt::Edges EdgesOf(HitArea area) {
    switch (area) {
    case HitArea::Left: return Qt::LeftEdge;
    case HitArea::Right: return Qt::RightEdge;
    case HitArea::Top: return Qt::TopEdge;
    case HitArea::Bottom: return Qt::BottomEdge;
    case HitArea::TopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case HitArea::TopRight: return Qt::TopEdge | Qt::RightEdge;
    case HitArea::BottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case HitArea::BottomRight: return Qt::BottomEdge | Qt::RightEdge;
    default: return {};
    }
}

Qt::CursorShape CursorOf(HitArea area) {
    switch (area) {
    case HitArea::Left:
    case HitArea::Right: return Qt::SizeHorCursor;
    case HitArea::Top:
    case HitArea::Bottom: return Qt::SizeVerCursor;
    case HitArea::TopLeft:
    case HitArea::BottomRight: return Qt::SizeFDiagCursor;
    // Covers TopRight and BottomLeft. Client would land here too, so ShowFrameCursor filters it
    // out before calling.
    default: return Qt::SizeBDiagCursor;
    }
}

}  // namespace

TMainForm::TMainForm(QWidget* owner)
    : TForm(owner, "MainForm"),
      pbTab(new TPaintBox(this)),
      pbtnClose(new TKxPaintButton(this)),
      pbtnMaximize(new TKxPaintButton(this)),
      pbtnMinimize(new TKxPaintButton(this)),
      pbtnOption(new TKxPaintButton(this)),
      pbtnReservation(new TKxPaintButton(this)),
      pnlMainDockSite(new QWidget(this)),
      splTaskPanelSplitter(new TKxTransparentSplitter(this)),
      pnlTaskPanel(new QWidget(this)),
      layout_(this, kDesignClient) {
    BuildControls();
    ApplyVistaFont(this);

    // Owned here until the end of the constructor, so an exception on the way also takes the
    // splash down.
    FormPtr<TSplashForm> splash;
    if (ParamCount() >= 1 && ParamStr(1) == "/nosplash") {
        if (TGuiApplication* application = TGuiApplication::Instance()) application->ShowMainForm = true;
    } else {
        splash.reset(new TSplashForm(nullptr));
        SplashForm = splash.get();
        splash->show();
        // Paints at once: the rest of the constructor runs before control returns to the event
        // loop, so a paint merely scheduled would come too late.
        splash->repaint();
    }

    // It has shown its own message; the entry shows nothing more.
    if (!EnsureSettingsFolder()) throw Exception("");
    // Needed before LayoutTabs further down, which takes the sizes of the tabs from the skin
    // images.
    SkinResource.Load();
    TConfigManager* config = GetConfigManager();
    config->LoadSettings();
    // A stored tab outside the strip starts on the nearest one.
    activeTab_ = std::clamp(config->ReadInteger("Main", "ActiveTab", 0), 0, 4);
    // The stored height has to be set before layout_.Apply(), which then arranges the areas around
    // it.
    pnlTaskPanel->resize(pnlTaskPanel->width(),
                         config->ReadInteger("Main", "TaskPanelHeight", static_cast<int>(ScaleForDpi(150))));
    layout_.Apply();
    DeleteAppTempFolder();
    SetCaption(Application->Title);
    // The strip's Leave event reaches TabWindowProc only through this filter; without it a tab
    // would stay highlighted after the pointer has gone.
    pbTab->installEventFilter(this);

    const std::wstring settingsFolder = GetSettingsFolder().Text();
    downloadHistory_ = std::make_shared<TDownloadHistory>();
    // A history that cannot be opened only forgets what was downloaded.
    downloadHistory_->Open(settingsFolder + L"Downloads.db");
    downloadHistory_->CreateTable();
    downloadHistory_->Trim();
    // A write the windows no longer wait for shows its error when it has failed.
    const TWriteErrorHandler showError = [](const Exception& e) { Application->ShowException(e); };
    scheduleDB_ = std::make_shared<TScheduleDB>();
    // The handler is set before Open, so it is in place before any write can be asked for. The
    // same order holds for the live schedules below.
    scheduleDB_->SetWriteErrorHandler(showError);
    scheduleDB_->Open(settingsFolder + L"Schedules.db");
    liveScheduleDB_ = std::make_shared<TLiveScheduleDB>();
    liveScheduleDB_->SetWriteErrorHandler(showError);
    liveScheduleDB_->Open(settingsFolder + L"LiveSchedules.db");

    LayoutTabs();
    // From here on WndProc passes schedule updates on and FormCloseQuery saves the settings.
    // Before this point both skip that work.
    initialised_ = true;
    taskPanelDockManager_ = std::make_shared<TNoGrabberDockTree>(pnlTaskPanel);
    mainDockSiteDockManager_ = std::make_shared<TNoGrabberDockTree>(pnlMainDockSite);
    // Gives up ownership: the splash stays on the screen after the constructor and may now be
    // closed with a click.
    if (splash) splash.release()->ClosableByClick = true;

    // windowHandle() is null until the native window exists, so this call must come before the
    // filter is installed on it.
    winId();  // the native window, whose events the frame's hit test sees first
    windowHandle()->installEventFilter(this);
    driveWatcher_ = std::make_unique<platform::QtMountTableNotifier>(Bind(this, &TMainForm::WMDeviceChange));
}

TMainForm::~TMainForm() {
    // The sources of outside calls go first, so that no request or drive change arrives while the
    // members it would use are being taken down.
    channel_.reset();
    driveWatcher_.reset();
    // The override cursor belongs to the whole application, so a size cursor left on would outlast
    // this window.
    ShowFrameCursor(HitArea::Client);
    taskPanelDockManager_.reset();
    mainDockSiteDockManager_.reset();
    downloadHistory_.reset();
    liveScheduleDB_.reset();
    scheduleDB_.reset();
}

void TMainForm::BuildControls() {
    // With no system border, moving, resizing and the window menu are the window's own work:
    // WMNCHitTest, FrameMouseEvent, FormMouseDown and ShowWindowMenu stand in for it.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    // FormPaint covers every pixel: nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kMinimumWidth, kMinimumHeight);

    pbTab->setObjectName("pbTab");
    pbTab->OnPaint = Bind(this, &TMainForm::pbTabPaint);
    pbTab->OnMouseMove = Bind(this, &TMainForm::pbTabMouseMove);
    pbTab->OnMouseDown = Bind(this, &TMainForm::pbTabMouseDown);
    // The rectangles given to layout_ are positions in the kDesignClient area of 729 x 415, not in
    // the window's current size.
    layout_.Add(pbTab, QRect(12, 44, 705, 37), alTop, akLeft | akTop, {12, 44, 12, 0});

    // The row order decides the Tag and through it the image. The buttons are 22 wide and stand 23
    // apart, so one pixel separates them, and akRight keeps them at the right edge.
    const struct {
        TKxPaintButton* button;
        const char* name;
        int left;
        void (TMainForm::*click)(QObject*);
    } windowButtons[] = {
        {pbtnClose, "pbtnClose", 702, &TMainForm::pbtnCloseClick},
        {pbtnMaximize, "pbtnMaximize", 679, &TMainForm::pbtnMaximizeClick},
        {pbtnMinimize, "pbtnMinimize", 656, &TMainForm::pbtnMinimizeClick},
    };
    int tag = 0;
    for (const auto& b : windowButtons) {
        b.button->setObjectName(b.name);
        b.button->Tag = tag++;
        b.button->OnPaint = Bind(this, &TMainForm::WindowButtonsPaint);
        b.button->OnClick = Bind(this, b.click);
        layout_.Add(b.button, QRect(b.left, 6, 22, 17), alNone, akTop | akRight);
    }

    // Placed by LayoutTabs on every resize.
    pbtnOption->setObjectName("pbtnOption");
    // Not added to layout_, since LayoutTabs places this button and the reservation button by the
    // end of the last tab.
    pbtnOption->resize(40, 18);
    pbtnOption->OnPaint = Bind(this, &TMainForm::pbtnOptionPaint);
    pbtnOption->OnClick = Bind(this, &TMainForm::pbtnOptionClick);
    pbtnReservation->setObjectName("pbtnReservation");
    pbtnReservation->resize(55, 18);
    pbtnReservation->OnPaint = Bind(this, &TMainForm::pbtnReservationPaint);
    pbtnReservation->OnClick = Bind(this, &TMainForm::pbtnReservationClick);

    // The panels take the presses on them: only the window's own background moves it.
    pnlTaskPanel->setObjectName("pnlTaskPanel");
    pnlTaskPanel->setAttribute(Qt::WA_NoMousePropagation);
    // The three areas meet without gaps in the design: the dock site ends at 82 + 157 = 239, the
    // splitter covers 239 to 248, and this panel ends at 248 + 155 = 403, which leaves the 12
    // pixel margin below it.
    layout_.Add(pnlTaskPanel, QRect(12, 248, 705, 155), alBottom, akLeft | akTop, {12, 0, 12, 12});
    splTaskPanelSplitter->setObjectName("splTaskPanelSplitter");
    splTaskPanelSplitter->SetAlign(alBottom);
    splTaskPanelSplitter->OnCanResize = Bind(this, &TMainForm::splTaskPanelSplitterCanResize);
    splTaskPanelSplitter->OnMoved = Bind(this, &TMainForm::splTaskPanelSplitterMoved);
    layout_.Add(splTaskPanelSplitter, QRect(12, 239, 705, 9), alBottom, akLeft | akTop, {12, 0, 12, 0});
    pnlMainDockSite->setObjectName("pnlMainDockSite");
    pnlMainDockSite->setAttribute(Qt::WA_NoMousePropagation);
    layout_.Add(pnlMainDockSite, QRect(12, 82, 705, 157), alClient, akLeft | akTop, {12, 1, 12, 0});
}

// The getters hand out shared ownership, so a holder keeps its database object alive even after
// the destructor has reset the window's own pointer.
std::shared_ptr<TScheduleDB> TMainForm::GetScheduleDB() { return scheduleDB_; }

std::shared_ptr<TLiveScheduleDB> TMainForm::GetLiveScheduleDB() { return liveScheduleDB_; }

std::shared_ptr<TDownloadHistory> TMainForm::GetDownloadHistory() { return downloadHistory_; }

// --- Frame ------------------------------------------------------------------------------------

HitArea TMainForm::WMNCHitTest(QPoint Point, QSize OuterSize) {
    const int x = Point.x(), y = Point.y();
    const int width = OuterSize.width(), height = OuterSize.height();
    const int c = static_cast<int>(ScaleForDpi(10));
    const int d = static_cast<int>(ScaleForDpi(5));
    // Corners are tested before edges because the corner squares (10) contain the ends of the edge
    // strips (5). Unscaled, (3, 5) is TopLeft, (3, 200) is Left and (7, 200) is already Client.
    // Testing the edges first would turn most of a corner into a plain side.
    if (x < c && y < c) return HitArea::TopLeft;
    if (x < c && y > height - c) return HitArea::BottomLeft;
    if (x > width - c && y < c) return HitArea::TopRight;
    if (x > width - c && y > height - c) return HitArea::BottomRight;
    if (x < d) return HitArea::Left;
    if (x > width - d) return HitArea::Right;
    if (y < d) return HitArea::Top;
    if (y > height - d) return HitArea::Bottom;
    return HitArea::Client;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pbTab) {
        // The strip only listens in: the answer is false, so pbTab still handles the event itself.
        CallHandler([&] { TabWindowProc(*event); });
        return false;
    }
    if (watched == windowHandle()) {
        // True keeps the event from the window and so from every control in it. FrameMouseEvent
        // answers that only for presses outside the Client area.
        bool taken = false;
        CallHandler([&] { taken = FrameMouseEvent(*event); });
        return taken;
    }
    return TForm::eventFilter(watched, event);
}

// The window's events before any of its controls sees them: presses on an edge or a corner belong
// to the frame, even where a control lies there (the window buttons reach into the top-right
// corner).
bool TMainForm::FrameMouseEvent(QEvent& event) {
    switch (event.type()) {
    case QEvent::MouseMove: {
        const auto& mouse = static_cast<const QMouseEvent&>(event);
        // The cursor follows the area only while no button is held, so a drag begun inside a
        // control does not change it when it crosses an edge. The move itself is passed on in
        // either case.
        if (mouse.buttons() == Qt::NoButton) ShowFrameCursor(WMNCHitTest(mouse.position().toPoint(), size()));
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto& mouse = static_cast<const QMouseEvent&>(event);
        const HitArea area = WMNCHitTest(mouse.position().toPoint(), size());
        // A press inside goes on to the controls, or to FormMouseDown when it hits the bare
        // background.
        if (area == HitArea::Client) return false;
        // Other buttons, and presses on the edge of a maximised window, start nothing but are
        // still taken by the return below.
        if (mouse.button() == Qt::LeftButton && !isMaximized()) {
            // The size cursor is withdrawn before the drag is handed over; the next move without a
            // button sets it again if the pointer is still on an edge.
            ShowFrameCursor(HitArea::Client);
            platform::StartMoveResize(this, EdgesOf(area), mouse.globalPosition());
        }
        return true;
    }
    case QEvent::Leave: ShowFrameCursor(HitArea::Client); return false;
    default: return false;
    }
}

// A maximised window cannot be resized, so it shows no size cursor.
void TMainForm::ShowFrameCursor(HitArea area) {
    // An empty shape means no override. frameCursor_ records whether this window has one on Qt's
    // stack of override cursors, so each set is matched by one restore: going from Left to TopLeft
    // takes one off and puts one on.
    std::optional<Qt::CursorShape> shape;
    if (area != HitArea::Client && !isMaximized()) shape = CursorOf(area);
    // Mouse moves come in quick succession; without this test each of them would replace the
    // cursor with the same one.
    if (shape == frameCursor_) return;
    if (frameCursor_) QGuiApplication::restoreOverrideCursor();
    if (shape) QGuiApplication::setOverrideCursor(*shape);
    frameCursor_ = shape;
}

void TMainForm::changeEvent(QEvent* event) {
    TForm::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    active_ = isActiveWindow();
    // FormPaint picks the frame image by active_, so a change of activation needs the frame drawn
    // again. During closing this is skipped.
    if (!closing_) InvalidateFrame();
}

void TMainForm::InvalidateFrame() {
    const TSizingMargins& m = SkinResource.GetMargins("Window_Frame");
    const QRect client = rect();
    // Only the ring between the client edge and the frame's inner margins is repainted; the
    // gradient and the pictures inside it do not depend on activation.
    update(QRegion(client).subtracted(QRegion(client.adjusted(m.Left, m.Top, -m.Right, -m.Bottom))));
}

void TMainForm::ApplyWindowRegion() {
    // A mask fits one size only, so FormResize has to set it again after each change, and FormShow
    // sets the first one.
    setMask(MakeRoundRectRegion(0, 0, static_cast<float>(width()), static_cast<float>(height()), 5));
}

// Painted from back to front. The gradient must fill the whole client area first, because
// WA_OpaquePaintEvent means nothing else clears old pixels.
void TMainForm::FormPaint(QPainter& Canvas) {
    const QRect client = rect();
    const TSizingMargins& frame = SkinResource.GetMargins("Window_Frame");

    QLinearGradient gradient(0, 0, 0, client.height());
    gradient.setColorAt(0, SkinResource.GetColor("Window_GradBegin"));
    gradient.setColorAt(1, SkinResource.GetColor("Window_GradEnd"));
    Canvas.fillRect(client, gradient);
    DrawStripes(Canvas, client);

    // The band runs from below the window frame to 2 pixels above the panel frame around the dock
    // site. With the site at y 82, a frame top of 30 and a panel top of 4, it is 82 - 36 = 46 high
    // and ends at 76.
    const int bandHeight = pnlMainDockSite->y() - (frame.Top + SkinResource.GetMargins("Panel_Frame").Top + 2);
    Canvas.fillRect(QRect(0, frame.Top, client.width(), bandHeight), QColor(0, 51, 102));

    DrawSkinFrameAround(Canvas, "Panel_Frame", pnlMainDockSite->geometry(), 0, 0, 1, 0);
    DrawSkinFrameAround(Canvas, "Panel_Frame", pnlTaskPanel->geometry(), 0, 0, 1, 0);
    DrawSkinFrame(Canvas, "Window_Frame", client, 0, 0, 2, active_ ? 0 : 1);

    Canvas.drawImage(QPoint(14, 40), SkinImage("Logo"));
    Canvas.drawImage(QPoint(30, 10), SkinImage("Window_Caption"));
    Canvas.drawImage(QPoint(9, 7), SkinImage("Icon_OrbitClip16"));
}

void TMainForm::FormResize() {
    // The task panel may take at most 60 % of the window height. At a height of 449 the limit is
    // 269.4, so a panel of 300 shrinks to 269 and the layout is applied again to give the dock
    // site the rest.
    const double limit = 0.6 * height();
    if (pnlTaskPanel->height() > limit) {
        pnlTaskPanel->resize(pnlTaskPanel->width(), static_cast<int>(limit));
        layout_.Apply();
    }
    ApplyWindowRegion();
    LayoutTabs();
    update();
}

void TMainForm::splTaskPanelSplitterCanResize(QObject*, int NewSize, bool& Accept) {
    // The same limit as in FormResize, so a drag cannot set a height that the next resize would
    // cut back.
    if (NewSize > 0.6 * height()) Accept = false;
}

// The frames around both panels are drawn by FormPaint on the window's background, so they have to
// be redrawn where the panels now lie.
void TMainForm::splTaskPanelSplitterMoved(QObject*) { update(); }

// --- Mouse on the background ------------------------------------------------------------------

void TMainForm::mousePressEvent(QMouseEvent* event) {
    CallHandler([&] { FormMouseDown(this, *event); });
}

void TMainForm::mouseReleaseEvent(QMouseEvent* event) {
    CallHandler([&] { FormMouseUp(this, *event); });
}

void TMainForm::FormMouseDown(QObject*, const QMouseEvent& Event) {
    const QPoint point = Event.position().toPoint();
    if (Event.button() == Qt::RightButton) {
        ShowWindowMenu(Event.globalPosition().toPoint());
        return;
    }
    if (Event.button() != Qt::LeftButton) return;
    // The top margin of the frame image serves as the caption's height.
    if (point.y() < SkinResource.GetMargins("Window_Frame").Top) {
        const std::uint32_t now = platform::GetClock().TickCount();
        const auto interval = static_cast<std::uint32_t>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        const QPoint distance = point - captionPressPoint_;
        // Two presses make a double click when they are close in time and less than 10 pixels
        // apart on each axis. The unsigned difference stays right when the tick counter wraps:
        // from 4294967291 to 5 it gives 10.
        if (now - captionPressTick_ < interval && std::abs(distance.x()) < 10 && std::abs(distance.y()) < 10) {
            pbtnMaximizeClick(this);
            return;
        }
        captionPressTick_ = now;
        captionPressPoint_ = point;
    }
    // No edges means a move. A maximised window stays where it is.
    if (!isMaximized()) platform::StartMoveResize(this, {}, Event.globalPosition());
}

void TMainForm::FormMouseUp(QObject*, const QMouseEvent& Event) {
    const QPoint point = Event.position().toPoint();
    // childAt keeps the releases over the window buttons and other controls out: only the bare
    // caption opens the menu.
    if (Event.button() == Qt::RightButton && point.y() < SkinResource.GetMargins("Window_Frame").Top &&
        !childAt(point)) {
        ShowWindowMenu(Event.globalPosition().toPoint());
    }
}

// The system's window menu: a press opens it, and its release belongs to the menu.
void TMainForm::ShowWindowMenu(QPoint globalPosition) {
    // FormMouseDown and FormMouseUp can both ask for the menu, and only one may be open. Nothing
    // here clears windowMenu_, so it has to become null by itself when WA_DeleteOnClose deletes
    // the menu; a plain pointer would let the menu open only once.
    if (windowMenu_) return;
    auto* menu = new QMenu(this);
    menu->setObjectName("WindowMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool maximized = isMaximized();
    menu->addAction("元に戻す(&R)", Bind(this, [this] { showNormal(); }))->setEnabled(maximized);
    menu->addAction("最小化(&N)", Bind(this, [this] { pbtnMinimizeClick(this); }));
    menu->addAction("最大化(&X)", Bind(this, [this] { pbtnMaximizeClick(this); }))->setEnabled(!maximized);
    menu->addSeparator();
    menu->addAction("閉じる(&C)", Bind(this, [this] { Close(); }));
    windowMenu_ = menu;
    menu->popup(globalPosition);
}

// --- Window buttons ---------------------------------------------------------------------------

void TMainForm::WindowButtonsPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas) {
    auto* button = static_cast<TKxPaintButton*>(Sender);
    DrawImageCell(Canvas, SkinImage(kWindowButtonImages.at(static_cast<std::size_t>(button->Tag))), button->rect(), 0,
                  3, State);
}

void TMainForm::pbtnCloseClick(QObject*) { Close(); }

void TMainForm::pbtnMaximizeClick(QObject*) {
    if (isMaximized()) {
        showNormal();
    } else {
        showMaximized();
        update();
    }
}

void TMainForm::pbtnMinimizeClick(QObject*) { showMinimized(); }

void TMainForm::pbtnOptionPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas) {
    DrawImageCell(Canvas, SkinImage("Button_Option"), static_cast<QWidget*>(Sender)->rect(), 0, 4, State);
}

void TMainForm::pbtnOptionClick(QObject*) {
    ShowConfigDialog();
    // The dialog is modal, so the settings are already stored or discarded here. Tab 2 lists a
    // local folder, which may now be a different one.
    if (activeTab_ == 2) MovieManagerForm->RefreshLocalFolder();
}

void TMainForm::pbtnReservationPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas) {
    DrawImageCell(Canvas, SkinImage("Button_Reservation"), static_cast<QWidget*>(Sender)->rect(), 0, 4, State);
}

void TMainForm::pbtnReservationClick(QObject*) {
    // One form at most: a second click brings the open one to the front.
    if (!reservationForm_) {
        reservationForm_ = new TReservationForm(this);
        reservationForm_->OnClose = Bind(this, &TMainForm::ReservationFormClose);
    }
    reservationForm_->show();
    reservationForm_->raise();
}

void TMainForm::ReservationFormClose(QObject*, TCloseAction& Action) {
    // The pointer is cleared before caFree destroys the form, so RefreshReservationList and the
    // next click find null instead of a dead form.
    reservationForm_ = nullptr;
    Action = caFree;
}

// --- Tab strip --------------------------------------------------------------------------------

void TMainForm::LayoutTabs() {
    // The tabs are placed in the strip's own coordinates: with the strip at x 12 the first tab
    // starts at 218.
    int x = 230 - pbTab->x();  // a client x of the window, not scaled
    const int overlap = static_cast<int>(ScaleForDpi(static_cast<float>(SkinResource.GetMetric("Tab_Overwrap"))));
    // A tab image holds four states stacked vertically, so an image 148 high gives a strip of 37
    // before scaling.
    const int stripHeight = static_cast<int>(ScaleForDpi(static_cast<float>(SkinImage(kTabImages[0]).height() / 4)));
    if (pbTab->height() != stripHeight) {
        pbTab->resize(pbTab->width(), stripHeight);
        // A new strip height shifts the areas aligned below it, so they are laid out again, but
        // only when the height really changed.
        layout_.Apply();
    }
    for (std::size_t i = 0; i < tabRects_.size(); ++i) {
        const QImage& image = SkinImage(kTabImages[i]);
        tabRects_[i] = QRectF(x, 0, ScaleForDpi(static_cast<float>(image.width())),
                              ScaleForDpi(static_cast<float>(image.height() / 4)));
        // The next tab starts 2 scaled pixels after this one's end, less the overlap. Unscaled, a
        // tab at 218 with a width of 100 and an overlap of 10 puts the next one at 2 + 90 + 218 =
        // 310.
        x = static_cast<int>(ScaleForDpi(2) + (tabRects_[i].width() - overlap) + x);
    }
    // The button ends where the last tab ends at the minimum width and moves right with every
    // pixel of width beyond it.
    const int lastTabEnd = pbTab->x() + static_cast<int>(tabRects_[4].x() + tabRects_[4].width());
    const int top = SkinResource.GetMargins("Window_Frame").Top + 5;
    pbtnOption->move(width() + lastTabEnd - pbtnOption->width() - kMinimumWidth, top);
    pbtnReservation->move(pbtnOption->x() - pbtnReservation->width() - 1, top);
}

int TMainForm::TabAt(QPointF point, int skipped) const {
    for (int i = static_cast<int>(tabRects_.size()) - 1; i >= 0; --i) {
        const QRectF& r = tabRects_[static_cast<std::size_t>(i)];
        // Right and bottom bounds are exclusive. Skipping the active tab lets a press where it
        // overlaps a neighbour choose that neighbour, and a press on the active tab alone gives
        // -1, so the page is not docked again.
        if (i != skipped && point.x() >= r.x() && point.x() < r.x() + r.width() && point.y() >= r.y() &&
            point.y() < r.y() + r.height()) {
            return i;
        }
    }
    return -1;
}

void TMainForm::pbTabPaint(QObject*, QPainter& Canvas) {
    // Drawn from the last to the first, so each inactive tab lies over the edge of its right
    // neighbour; the active one follows after the loop and lies over both sides. Cell 0 is the
    // normal state, 1 hovered and 2 active.
    for (int i = static_cast<int>(tabRects_.size()) - 1; i >= 0; --i) {
        if (i == activeTab_) continue;
        const auto tab = static_cast<std::size_t>(i);
        DrawImageCell(Canvas, SkinImage(kTabImages[tab]), tabRects_[tab], 0, 4, i == hoveredTab_ ? 1 : 0);
    }
    // SwitchTab also accepts 5, a page without a tab in the strip; then no tab is drawn as active.
    if (activeTab_ >= 0 && activeTab_ < static_cast<int>(tabRects_.size())) {
        const auto tab = static_cast<std::size_t>(activeTab_);
        DrawImageCell(Canvas, SkinImage(kTabImages[tab]), tabRects_[tab], 0, 4, 2);
    }
}

void TMainForm::pbTabMouseMove(QObject*, const QMouseEvent& Event) {
    const int tab = TabAt(Event.position());
    if (tab >= 0) {
        if (tab == hoveredTab_) return;
        // The active tab has no hovered look, so moving onto it only clears the highlight of
        // another.
        hoveredTab_ = tab == activeTab_ ? -1 : tab;
        pbTab->update();
    } else if (hoveredTab_ != -1) {
        hoveredTab_ = -1;
        pbTab->update();
    }
}

void TMainForm::pbTabMouseDown(QObject*, const QMouseEvent& Event) {
    const int tab = TabAt(Event.position(), activeTab_);
    if (tab < 0) return;
    // This only schedules the paint, which therefore shows the tab that SwitchTab sets next.
    pbTab->update();
    SwitchTab(tab);
}

void TMainForm::TabWindowProc(QEvent& Message) {
    // No move event comes once the pointer has left the strip, so the highlight has to be cleared
    // here.
    if (Message.type() != QEvent::Leave) return;
    hoveredTab_ = -1;
    pbTab->update();
}

void TMainForm::SwitchTab(int Tab) {
    // The buttons are switched off before the page changes, so they do not stay enabled for the
    // page being left.
    TranscodingForm->EnableDownloadButtons(false);
    activeTab_ = Tab;
    bool downloadMode = false;
    switch (Tab) {
    case 0:
        DockInMainSite(BrowserForm);
        BrowserForm->show();
        downloadMode = true;
        break;
    case 1:
        DockInMainSite(BrowserLinkForm);
        downloadMode = true;
        break;
    case 2:
        DockInMainSite(MovieManagerForm);
        TranscodingForm->SetDownloadMode(false);
        // Lets the newly docked page appear before its folder is read. This case sets the download
        // mode before that pause, so it returns instead of reaching the common end.
        QCoreApplication::processEvents();
        MovieManagerForm->RefreshLocalFolder();
        TranscodingForm->SetActiveTab(2);
        return;
    case 3: DockInMainSite(IECacheViewerForm); break;
    case 4: DockInMainSite(MovieCollectorForm); break;
    case 5: DockInMainSite(ScheduleDownloadForm); break;
    // An unknown index leaves the docked form in place and only passes the number on.
    default: TranscodingForm->SetActiveTab(Tab); return;
    }
    TranscodingForm->SetDownloadMode(downloadMode);
    TranscodingForm->SetActiveTab(Tab);
}

// Docked forms start hidden, so the new one is docked before it shows and never flashes.
void TMainForm::DockInMainSite(QWidget* Form) {
    const std::vector<QWidget*> docked = mainDockSiteDockManager_->DockClients();
    // The requested form is hidden too if it is already docked; the show() at the end brings it
    // back.
    for (auto it = docked.rbegin(); it != docked.rend(); ++it) (*it)->hide();
    mainDockSiteDockManager_->InsertControl(Form);
    Form->show();
}

void TMainForm::OpenUrlInBrowserTab(const std::string& Url) {
    // The browser page is docked and shown before it is told to navigate.
    SwitchTab(0);
    pbTab->update();
    BrowserForm->Navigate(Url);
}

// Posted rather than called, so the list is refreshed after the current handler has returned.
void TMainForm::RefreshScheduleList() { PostFormMessage(ScheduleDownloadForm, WM_SCHEDULES_CHANGED, 0, 0); }

void TMainForm::RefreshReservationList() {
    if (reservationForm_) reservationForm_->RefreshReservationList();
}

void TMainForm::StartSchedulerIfNeeded() {
    // The Scheduler's named mutex serves as the sign that it is running, so no second one is
    // started.
    if (platform::NamedMutex::Exists(mutexnames::kScheduler)) return;
    const std::string folder = platform::WideToUtf8(GetExePath());
    if (folder.empty()) {
        platform::DebugTrace("the Scheduler is not started: the program folder is unknown");
        return;
    }
    // The folder must already end with a separator, since the name is appended directly.
    const std::string program = folder + "Scheduler";
    platform::StartDetached(program, {program}, folder);
}

// --- Messages of other programs and of the system ---------------------------------------------

void TMainForm::ServeWindowChannel() {
    // The three handlers take named messages, data requests and the call to come forward. They use
    // the docked forms, so those must exist before this runs. If the channel cannot be opened, the
    // program goes on without it.
    channel_ = platform::QtWindowChannel::Listen(windowmessages::kMainWindowClass, windowmessages::kMainWindowCaption,
                                                 {Bind(this, &TMainForm::WndProc), Bind(this, &TMainForm::WMCopyData),
                                                  Bind(this, &TMainForm::ActivateFromOtherInstance)});
    if (!channel_) platform::DebugTrace("the main window's channel cannot be opened: other programs cannot reach it");
}

std::int64_t TMainForm::WMCopyData(std::uint64_t Kind, const std::string& Data) {
    // 0 tells the sender that the request was not taken.
    if (Kind != kCopyDataRunSchedule && Kind != kCopyDataRecordLive) return 0;
    const TCopyDataRequest request = DecodeCopyDataRequest(Data);
    // The size is checked before the id is used: anything other than 12 means that the sender
    // builds its request differently.
    if (request.size != 12) throw Exception(kSchedulerVersionText);
    const std::int64_t id = request.id;
    if (Kind == kCopyDataRunSchedule) {
        return AnswerAfterWrites(this, *scheduleDB_, [this, id] {
            TScheduleTableRow row;
            // Read only here, after the waiting writes, so a schedule just edited or deleted in
            // this program is seen in its latest state.
            if (!scheduleDB_->SelectSchedule(id, &row)) throw Exception(kNoDataText);
            ScheduleDownloadForm->EnqueueSchedule(row);
        });
    }
    // Taken once, also when the Scheduler asks again while the request waits or its delete is
    // being written; a request refused may be taken again.
    if (!reservationsTaken_.insert(id).second) return 1;
    // An answer of 1 means only that the reservation is taken. The recording starts later, from
    // the callback, when the row's delete has been written.
    return AnswerAfterWrites(this, *liveScheduleDB_, [this, id] {
        TLiveScheduleDBRow row;
        if (!liveScheduleDB_->SelectById(id, &row)) {
            // Released again, so that a later request for the same id is not silently answered
            // with 1.
            reservationsTaken_.erase(id);
            throw Exception(kNoDataText);
        }
        // Gone before the recording is built: a reservation fires at most once.
        liveScheduleDB_->Delete(id, Bind(this, [this, row](const Exception* failure) {
                                    // Runs when the delete has succeeded or failed, and frees the
                                    // id in both cases. The row was copied into the callback,
                                    // because the local one is gone by then.
                                    reservationsTaken_.erase(row.id);
                                    RefreshReservationList();
                                    if (failure) {
                                        Application->ShowException(*failure);
                                        return;
                                    }
                                    // Reached only when the row is really deleted. After a failed
                                    // delete the reservation still exists, and recording now could
                                    // make it fire twice.
                                    TranscodingForm->RecordLiveNow(row);
                                }));
    });
}

void TMainForm::WndProc(const std::string& Name) {
    if (Name == windowmessages::kScheduleUpdated) {
        // Updates that arrive before the constructor has finished are dropped.
        if (initialised_) PostFormMessage(ScheduleDownloadForm, WM_SCHEDULES_CHANGED, 0, 0);
    } else if (Name == windowmessages::kOpenSchedule) {
        // Tab 4 docks MovieCollectorForm, which must be in place before its schedule page is
        // opened.
        SwitchTab(4);
        pbTab->repaint();
        MovieCollectorForm->ShowSchedulePage();
    } else if (Name == windowmessages::kOpenReservationForm) {
        pbtnReservationClick(this);
    }
}

void TMainForm::WMDeviceChange() { PostFormMessage(ScheduleDownloadForm, WM_DRIVES_CHANGED, 0, 0); }

void TMainForm::ActivateFromOtherInstance() {
    if (!isVisible()) {
        platform::DebugTrace("another instance asked to come forward: the main window is not shown yet");
        return;
    }
    platform::DebugTrace("another instance asked to come forward: the main window is brought to the front");
    ForceForegroundWindow(this);
}

// --- Showing and closing ----------------------------------------------------------------------

void TMainForm::FormShow() {
    ApplyWindowRegion();
    // FormShow may run more than once, so flags limit the docking, the update check and the login
    // to the first time.
    if (!taskListDocked_) {
        taskListDocked_ = true;
        // The task list comes first, because SwitchTab talks to TranscodingForm.
        taskPanelDockManager_->InsertControl(TranscodingForm);
        TranscodingForm->show();
        SwitchTab(activeTab_);
    }
    if (!updateCheckStarted_) {
        updateCheckStarted_ = true;
        // The pointer is kept only so that FormCloseQuery can cancel the check. The thread frees
        // itself, so OnTerminate has to clear the pointer first.
        updateCheck_ = NewThread<TUpdateCheckThread>(this);
        updateCheck_->FreeOnTerminate = true;
        // Runs before the thread frees itself; dropped once the window is gone.
        updateCheck_->OnTerminate = Bind(this, [this](TThread*) { updateCheck_ = nullptr; });
        updateCheck_->Start();
    }
    if (!autoLoginStarted_) {
        autoLoginStarted_ = true;
        auto* login = NewThread<TAutoLoginThread>();
        login->FreeOnTerminate = true;
        login->Start();
    }
    // The same key under which SaveSettingsForClose stores the placement.
    LoadWindowPlacement("Main\\Window", this);
}

void TMainForm::SaveSettingsForClose() {
    TConfigManager* config = GetConfigManager();
    try {
        // One write of the store.
        platform::registry::RegistryBatch together;
        config->SaveSettings();
        SaveWindowPlacement("Main\\Window", this);
        config->WriteInteger("Main", "ActiveTab", activeTab_);
        config->WriteInteger("Main", "TaskPanelHeight", pnlTaskPanel->height());
        // Called explicitly so that a refused write raises inside this try block and reaches the
        // handler below.
        together.Commit();
        // After a successful save, the next failure counts as a first one again and is shown.
        settingsRefusals_.Reset();
    } catch (const Exception& failure) {
        // A refusal already reported stays quiet, so repeated attempts to close do not bring up
        // the same box each time.
        if (!settingsRefusals_.FirstRefusal(failure)) return;
        // The store's own words, with the reason, for whoever looks into it.
        platform::DebugTrace("the settings were not saved: " + std::string(failure.Message));
        platform::ShowMessageBox("設定の保存に失敗しました。\n" + platform::registry::StoreFile(), Caption(),
                                 platform::MB_ICONERROR | platform::MB_OK);
    }
}

void TMainForm::FormCloseQuery(bool& CanClose) {
    // Without a finished constructor there is nothing reliable to save, so the close goes ahead
    // untouched.
    if (!initialised_) return;
    // Saved before the task check, so the settings are kept even when the close is refused.
    SaveSettingsForClose();
    if (TranscodingForm->HasActiveTasks()) {
        CanClose = false;
        ForceForegroundWindow(this);
        platform::ShowMessageBox(kActiveTasksText, Caption(), platform::MB_ICONINFORMATION | platform::MB_OK);
        return;
    }
    // Stops changeEvent from repainting the frame while the forms close.
    closing_ = true;
    // The windows the requests reach close now.
    channel_.reset();
    // A check still waiting for its answer ends without showing anything.
    if (updateCheck_) updateCheck_->Cancel();
    {
        // The windows' own settings, in one write once all are closed.
        const platform::registry::RegistryBatch together;
        for (TCustomForm* form :
             std::initializer_list<TCustomForm*>{TranscodingForm, BrowserForm, ScheduleDownloadForm, MovieCollectorForm,
                                                 BrowserLinkForm, MovieManagerForm, IECacheViewerForm}) {
            form->Close();
        }
    }
    // Left to the end, when the forms that may still use files there have been closed. The
    // constructor deletes the folder as well, for a run that never got this far.
    DeleteAppTempFolder();
}
