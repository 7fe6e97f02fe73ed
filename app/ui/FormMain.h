#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QPoint>
#include <QPointer>
#include <QRectF>

#include "app/foundation/RefusalNotice.h"
#include "app/ui/controls/KxButtonState.h"
#include "platform/gui/Form.h"
#include "platform/gui/FormLayout.h"

namespace platform {
class QtMountTableNotifier;
class QtWindowChannel;
}  // namespace platform

class QMenu;
class QMouseEvent;
class TDownloadHistory;
class TKxPaintButton;
class TKxTransparentSplitter;
class TLiveScheduleDB;
class TNoGrabberDockTree;
class TPaintBox;
class TReservationForm;
class TScheduleDB;
class TUpdateCheckThread;

// Where a point of the main window lies for its own frame: on an edge or a corner, which resizes
// the window, or in the client area (the caption band included).
enum class HitArea { Client, Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

// The program's main window, found by other processes by its caption "orbitClip3". It draws its
// own frame and caption from the skin on a frameless window and does its own hit testing: from top
// to bottom the header band with the logo and the window buttons, the tab strip with the option
// and reservation buttons, the main dock site holding the active tab's window, a splitter, and the
// task panel holding the task list window. Closing it ends the program.
class TMainForm : public TForm {
public:
    explicit TMainForm(QWidget* owner);
    ~TMainForm() override;

    TPaintBox* pbTab;
    TKxPaintButton* pbtnClose;
    TKxPaintButton* pbtnMaximize;
    TKxPaintButton* pbtnMinimize;
    TKxPaintButton* pbtnOption;
    TKxPaintButton* pbtnReservation;
    QWidget* pnlMainDockSite;
    TKxTransparentSplitter* splTaskPanelSplitter;
    QWidget* pnlTaskPanel;

    // The windows that need the databases take copies of these.
    std::shared_ptr<TScheduleDB> GetScheduleDB();
    std::shared_ptr<TLiveScheduleDB> GetLiveScheduleDB();
    std::shared_ptr<TDownloadHistory> GetDownloadHistory();

    // Docks the view of tab 0 to 5 into the main dock site and tells the task list; any other
    // value only tells the task list. The caller repaints the strip.
    void SwitchTab(int Tab);
    void OpenUrlInBrowserTab(const std::string& Url);
    // Has the favourite-search window reload its timetable.
    void RefreshScheduleList();
    // Has the live-reservation window reload its list, when it is open.
    void RefreshReservationList();
    // Starts the Scheduler of the program folder when it does not run.
    void StartSchedulerIfNeeded();

    // Opens the window's channel, through which other programs reach it (the Scheduler's
    // requests, a second instance's activation), once the program's windows exist. It serves
    // until a close is allowed.
    void ServeWindowChannel();
    // A copy-data request of the Scheduler: 1 runs the favourite search of a `schedules` row, 2
    // records the reservation of a `liverec` row; `Data` holds the request record. The row is read
    // once this program's writes asked before have run. Answers 1 when the request was handed on or
    // taken (its error shown when it comes), 0 for other kinds; raises with the message to show
    // otherwise.
    std::int64_t WMCopyData(std::uint64_t Kind, const std::string& Data);
    // A registered message posted by name.
    void WndProc(const std::string& Name);
    // A drive came or went: the favourite-search window looks for its transfer destination again.
    void WMDeviceChange();
    // A second instance asks the running one to come forward; a window not shown yet (behind the
    // splash window) stays hidden.
    void ActivateFromOtherInstance();
    // Whether the schedule-updated message is passed on: set at the end of the construction.
    void SetInitialisedForTesting(bool Initialised) { initialised_ = Initialised; }

    int ActiveTab() const { return activeTab_; }
    // -1 for none.
    int HoveredTab() const { return hoveredTab_; }

    // The frame's hit test for a point in window coordinates and the window's outer size; the same
    // rules hold while the window is maximised. The corners reach ScaleForDpi(10) pixels in from
    // each side, the edges ScaleForDpi(5).
    static HitArea WMNCHitTest(QPoint Point, QSize OuterSize);

    void pbTabPaint(QObject* Sender, QPainter& Canvas);
    void pbTabMouseMove(QObject* Sender, const QMouseEvent& Event);
    void pbTabMouseDown(QObject* Sender, const QMouseEvent& Event);
    void WindowButtonsPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas);
    void pbtnCloseClick(QObject* Sender);
    void pbtnMaximizeClick(QObject* Sender);
    void pbtnMinimizeClick(QObject* Sender);
    void pbtnOptionPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas);
    void pbtnOptionClick(QObject* Sender);
    void pbtnReservationPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas);
    // Opens the reservation window, or shows the open one again.
    void pbtnReservationClick(QObject* Sender);
    void splTaskPanelSplitterCanResize(QObject* Sender, int NewSize, bool& Accept);
    void splTaskPanelSplitterMoved(QObject* Sender);
    void FormMouseDown(QObject* Sender, const QMouseEvent& Event);
    void FormMouseUp(QObject* Sender, const QMouseEvent& Event);

protected:
    void FormShow() override;
    void FormCloseQuery(bool& CanClose) override;
    void FormPaint(QPainter& Canvas) override;
    void FormResize() override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The activation of the window, which the frame shows.
    void changeEvent(QEvent* event) override;
    // The frame's hit test on the window's events, and the strip's leave event.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void LayoutTabs();
    void ApplyWindowRegion();
    void InvalidateFrame();
    void DockInMainSite(QWidget* Form);
    // The strip's events pass through here on their way: leaving the strip clears the hovered tab.
    void TabWindowProc(QEvent& Message);
    // The tab (4 down to 0) holding the point, other than `skipped`; -1 for none.
    int TabAt(QPointF point, int skipped = -1) const;
    void ReservationFormClose(QObject* Sender, TCloseAction& Action);
    // The window menu at a screen point, unless it is open already.
    void ShowWindowMenu(QPoint globalPosition);
    // The hit test applied to a mouse event of the window; true when the frame takes the event.
    bool FrameMouseEvent(QEvent& event);
    void ShowFrameCursor(HitArea area);
    // The settings and the window's own, in one write of the store, as each close asks; a store
    // that cannot be written does not hold up the close: the user is told once.
    void SaveSettingsForClose();

    std::shared_ptr<TNoGrabberDockTree> taskPanelDockManager_;
    std::shared_ptr<TNoGrabberDockTree> mainDockSiteDockManager_;
    bool active_ = false;
    bool closing_ = false;
    TRefusalNotice settingsRefusals_{"the settings' save at a close"};
    bool initialised_ = false;
    std::shared_ptr<TScheduleDB> scheduleDB_;
    std::shared_ptr<TLiveScheduleDB> liveScheduleDB_;
    std::shared_ptr<TDownloadHistory> downloadHistory_;
    TReservationForm* reservationForm_ = nullptr;
    // The reservations whose request is being taken: their delete is being written.
    std::set<std::int64_t> reservationsTaken_;
    std::array<QRectF, 5> tabRects_{};
    int activeTab_ = 0;
    int hoveredTab_ = -1;

    TFormLayout layout_;
    // Once per run, at the first show.
    bool taskListDocked_ = false;
    bool updateCheckStarted_ = false;
    bool autoLoginStarted_ = false;
    // The running update check, which frees itself; null once it ended.
    TUpdateCheckThread* updateCheck_ = nullptr;
    // The last left press in the caption band, for telling a double press.
    std::uint32_t captionPressTick_ = 0;
    QPoint captionPressPoint_{0, 0};
    QPointer<QMenu> windowMenu_;
    std::optional<Qt::CursorShape> frameCursor_;
    std::unique_ptr<platform::QtWindowChannel> channel_;
    std::unique_ptr<platform::QtMountTableNotifier> driveWatcher_;
};

extern TMainForm* MainForm;
