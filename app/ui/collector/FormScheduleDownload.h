#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/RefusalNotice.h"
#include "app/foundation/TranscodingFormats.h"
#include "app/schedule/ScheduleDB.h"
#include "platform/gui/Form.h"
#include "platform/gui/VirtualList.h"

class QAction;
class QLabel;
class QMenu;
class TMovieCollectorBaseThread;
struct TMovieEntry;
class TTask;
class TThread;
class TTimer;

// Its own messages, posted to it without parameters.
// Reload the favourite-search timetable list (the main window, after a schedule was added or the
// Scheduler changed one).
inline constexpr unsigned WM_SCHEDULES_CHANGED = 0x8001;
// Reload the download queue's list (nothing posts it).
inline constexpr unsigned WM_DOWNLOAD_QUEUE_CHANGED = 0x8002;
// Reload the transfer queue's list (the window itself, after a task of its own completed).
inline constexpr unsigned WM_COPY_QUEUE_CHANGED = 0x8003;
// Detect the transfer destination again (the main window, when a drive came or went).
inline constexpr unsigned WM_DRIVES_CHANGED = 0x9001;

// The favourite-search window, docked into the movie collector's fourth page (or the main
// window's tab 5). Three lists, one above the other: the favourite searches of `schedules`, the
// download queue and the transfer queue. Searches asked for wait in a queue and run one at a time
// on its 2-second tick, each through a collector; the videos a run finds that the download history
// does not know enter the download queue (up to the schedule's maximum); the tick turns one queued
// video a time into a task of the task list; a completed task with the destination "PSP" puts its
// MP4 and AVI files into the transfer queue, which a 10-second timer copies to an attached PSP or
// memory stick. Main thread only.
class TScheduleDownloadForm : public TForm {
public:
    explicit TScheduleDownloadForm(QWidget* owner);
    ~TScheduleDownloadForm() override;

    QLabel* Label1;
    TVirtualList* vstSchedules;
    QLabel* Label2;
    TVirtualList* vstDownloadQueue;
    QLabel* Label3;
    QLabel* lblCopyStatus;
    TVirtualList* vstCopyQueue;
    QMenu* pmMenu;
    QAction* miRunNow;
    QAction* miStop;
    QAction* miModifySchedule;
    QAction* miDeleteSchedule;
    QMenu* pmDownloadQueue;
    QAction* miDownloadQueueDelete;
    QAction* miDownloadQueueDeleteAll;
    QMenu* pmCopyQueue;
    QAction* miCopyQueueDelete;
    QAction* miCopyQueueDeleteAll;
    TTimer* tmTick;
    TTimer* tmDownloadQueueRefreshTimer;
    TTimer* tmAutoCopy;

    // Queues a copy of the favourite search to run on the tick (no duplicate test) and enables the
    // tick.
    void EnqueueSchedule(const TScheduleTableRow& Row);

    // The messages above; any other is dropped.
    void Dispatch(TMessage& Message) override;

    // The three lists one above the other, with their captions.
    void LayoutControls();
    int CountEnabledSchedules() const;
    // Each list shows the file as the writes made before leave it, once they have run (at once
    // when none waits).
    void ReloadSchedules();
    void ReloadDownloadQueue();
    void ReloadCopyQueue();
    // The search of a command text in words, "" for an unknown method.
    static std::wstring DescribeSchedule(const std::wstring& Command);
    // Starts the collector of the schedule's method (none for an unknown one); the schedule counts
    // as running either way.
    void ExecuteSchedule(const TScheduleTableRow& Row);
    // Runs a collector created suspended, without an error callback: a scheduled search's errors
    // are not shown. It frees itself when it ends.
    void StartCollector(TMovieCollectorBaseThread* Thread);
    void OnCollectorTerminate(TThread* Sender);
    // A found video: skipped when the history holds it, else queued while the run's count allows;
    // beyond it the collector is told to stop, and on a failed insert the search is stopped. The
    // queued videos of a burst share one transaction of Schedules.db until CommitFoundVideos or the
    // connection's next other write: a program killed before it loses that batch (at most the finds
    // since the last reload, the end of the run or the close), never a video the list showed.
    void OnMovieFound(TThread* Sender, const TMovieEntry& Entry, bool& Continue);
    // Commits the batch of found videos, if one is open; a failed commit is shown and stops the
    // search, as a failed insert does. Every reload of the download queue commits first.
    void CommitFoundVideos();
    // The events of the tasks made here; a completed one enters the history and, for the
    // destination "PSP", its MP4 and AVI files the transfer queue.
    void OnTaskFinished(TTask* Task, int Event);
    // Looks for an attached PSP, then for a memory stick.
    void UpdateCopyDestination();
    // The device root found last; empty when none.
    const std::wstring& DeviceRoot() const { return deviceRoot_; }
    // One transfer pass over the rows as last loaded, into the device's "VIDEO/" folder: a row's
    // mark or delete is asked for as soon as its copy has been tried, so it is made whatever closes
    // meanwhile; the next row is copied once it has been written, and the first that fails ends the
    // pass. The transfer timer is off until the pass has ended (EndCopyPass).
    void ProcessCopyQueue();
    // Appends folder + name of every entry of the path's folder named as the path's base name
    // (taken literally) followed by ".*" by the wildcard rules: "base", "base.jpg", "base.a.mp4".
    static void ListCompanionFiles(const std::wstring& Path, std::vector<std::wstring>& Files);

    void tmTickTimer(QObject* Sender);
    void tmDownloadQueueRefreshTimerTimer(QObject* Sender);
    void tmAutoCopyTimer(QObject* Sender);
    void vstSchedulesGetText(TVirtualList* Sender, TVirtualNode* Node, int Column, TVSTTextType TextType,
                             std::wstring& CellText);
    void vstDownloadQueueGetText(TVirtualList* Sender, TVirtualNode* Node, int Column, TVSTTextType TextType,
                                 std::wstring& CellText);
    void vstCopyQueueGetText(TVirtualList* Sender, TVirtualNode* Node, int Column, TVSTTextType TextType,
                             std::wstring& CellText);
    // The header background of all three lists.
    void vstSchedulesAdvancedHeaderDraw(TVirtualList* Sender, THeaderPaintInfo& PaintInfo,
                                        THeaderPaintElements Elements);
    void vstSchedulesHeaderDrawQueryElements(TVirtualList* Sender, THeaderPaintInfo& PaintInfo,
                                             THeaderPaintElements& Elements);
    void pmMenuPopup(QObject* Sender);
    void miRunNowClick(QObject* Sender);
    void miStopClick(QObject* Sender);
    void miModifyScheduleClick(QObject* Sender);
    void miDeleteScheduleClick(QObject* Sender);
    void pmDownloadQueuePopup(QObject* Sender);
    void pmCopyQueuePopup(QObject* Sender);
    void miDownloadQueueDeleteClick(QObject* Sender);
    void miDownloadQueueDeleteAllClick(QObject* Sender);
    void miCopyQueueDeleteClick(QObject* Sender);
    void miCopyQueueDeleteAllClick(QObject* Sender);

protected:
    // Saves the three lists' columns and lets a running collector go on alone; always allowed.
    void FormCloseQuery(bool& CanClose) override;
    void FormPaint(QPainter& Canvas) override;
    void FormResize() override;

private:
    TVirtualList* NewList(const char* Name, unsigned SelectionOptions, QMenu* Menu);
    QMenu* NewMenu(const char* Name, void (TScheduleDownloadForm::*Popup)(QObject*));
    QAction* AddMenuItem(QMenu* Menu, const char* Name, const char* Caption,
                         void (TScheduleDownloadForm::*Click)(QObject*));
    void BuildControls();
    // The second half of the tick: the first queued video whose host has room becomes a task.
    void StartQueuedDownload();
    // The first format with that title, letter case aside; nullptr for none.
    const TFormatItem* FindFormat(const std::wstring& Title) const;
    // The selected schedule row; nullptr for none.
    const TScheduleTableRow* SelectedSchedule() const;
    bool IsWaiting(std::int64_t Id) const;
    void DetachCollector();
    void ReloadSchedulesNow();
    // A write of the batch `Batch` of found videos failed: the first failure of a batch stops the
    // search and is shown.
    void FoundVideosLost(int Batch, const Exception& Failure);
    // A queued video's row could not leave the file: the list shows it again, and the tick tries
    // again; the first such refusal shows its box.
    void QueuedRowKept(const Exception& Failure);
    // The transfer pass has ended, at its first failure or after its last row: the list shows the
    // file, the first failure of passes in a row its box, and then the timer runs again.
    void EndCopyPass(const Exception* Failure);
    // The answer of a queue's delete the user asked for: the user acted on that queue, so its
    // refusal is shown, as the one of that queue's refusals shown.
    TWriteDone UsersDeleteDone(TRefusalNotice& Refusals);

    TMovieCollectorBaseThread* collector_ = nullptr;  // not owned: it frees itself
    // The database of the last batch of found videos; null once committed here. Its other writes
    // commit the batch too, so only its InBatch() says whether the batch is still open.
    std::shared_ptr<TScheduleDB> batch_;
    std::vector<TDownloadTableRow> downloadRows_;
    std::vector<TScheduleTableRow> scheduleRows_;
    std::vector<TCopyTableRow> copyRows_;
    std::deque<TScheduleTableRow> waitingSchedules_;
    TFormatItemContainer formats_;
    std::wstring runFormatName_;
    std::wstring runCopyDestination_;
    std::wstring deviceRoot_;
    std::int32_t runMaxCount_ = 0;
    std::int32_t runCount_ = 0;
    std::int64_t runningScheduleId_ = -1;
    int batches_ = 0;
    int lostBatch_ = 0;  // the last batch whose failure was shown
    // A queued video leaves the file; it becomes a task then.
    bool startPending_ = false;
    bool reportErrors_ = true;
    // A box inside a timer's handler runs a nested loop in which the timer fires again.
    bool inTick_ = false;
    // A transfer pass runs, or its box is open.
    bool inAutoCopy_ = false;
    // The timers retry refused writes every few seconds: each queue's refusals are shown once.
    TRefusalNotice downloadQueueRefusals_{"the download queue's deletes"};
    TRefusalNotice copyQueueRefusals_{"the transfer queue's writes"};
};

extern TScheduleDownloadForm* ScheduleDownloadForm;
