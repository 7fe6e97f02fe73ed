#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include <QSize>

#include "app/foundation/GuidString.h"
#include "app/foundation/TranscodingFormats.h"
#include "app/tasks/TaskManager.h"
#include "app/tasks/TaskRequest.h"
#include "app/ui/controls/KxButtonState.h"
#include "platform/gui/Form.h"
#include "platform/gui/VirtualList.h"
#include "platform/text/AnsiString.h"

class QAction;
class QDragMoveEvent;
class QLabel;
class QMenu;
class QMimeData;
class TKxDropDownEdit;
class TKxPaintButton;
class TTimer;
struct TLiveScheduleDBRow;

// The task list window, docked into the main window's task panel for the whole run. It owns the
// task manager: every request of the other windows becomes a task here, the list shows each task
// as a row, and twice a second the manager takes its scheduling step. Above the list: the
// conversion-format selector, the two buttons that turn the active view's selection into video or
// audio tasks, and the toggle of the automatic transfer to a PSP or memory stick.
class TTranscodingForm : public TForm {
public:
    // A row's record: the id of its task.
    struct TNodeData {
        TGuid Id;
    };

    // The mouse buttons and keys held when a drag entered the list.
    struct TDragShiftState {
        Qt::MouseButtons Buttons;
        Qt::KeyboardModifiers Modifiers;
    };

    // The task manager's workers come from `threadFactory` (tests, benchmarks); none: the real ones.
    explicit TTranscodingForm(QWidget* owner, std::unique_ptr<TTaskThreadFactory> threadFactory = nullptr);
    ~TTranscodingForm() override;

    QLabel* lblFormat;
    TKxDropDownEdit* cmbVideoFormat;
    TKxPaintButton* pbtnDropDown;
    TKxPaintButton* pbtnDownloadVideo;
    TKxPaintButton* pbtnDownloadAudio;
    TKxPaintButton* pbtnAutoCopy;
    TVirtualList* vstTask;
    QMenu* pmTask;
    QAction* miStartTask;
    QAction* miCancelTask;
    QAction* miDeleteTask;
    QAction* miStartAllTask;
    QAction* miCancelAllTask;
    QAction* miDeleteAllTask;
    QAction* miDeleteCompletedTasks;
    QAction* miForceEncode;
    QAction* miShowLog;
    TTimer* tmTick;

    // For the main window and the views.
    void EnableDownloadButtons(bool Enable);
    // Reloads the formats when the mode changes: download mode offers "ダウンロードのみ" first.
    void SetDownloadMode(bool DownloadMode);
    // Tabs 4 and 5 make no tasks from a format: the selector is disabled there.
    void SetActiveTab(int Tab);
    // The main window's tab as last told.
    int GetActiveTab() const { return ActiveTab; }
    bool HasActiveTasks();
    bool IsHostBelowLimit(const std::string& Url);
    // A PSP format is chosen; the first item of the selector never counts.
    bool IsPspFormatSelected();

    // Completes the request with the settings' defaults and the chosen format and adds its task;
    // false (after telling the user) when no format is chosen.
    bool AddTaskRequest(const TTaskRequest& Request);
    // A live page to record. With AskOptions the recorder's retry options come from the settings
    // or from the options dialog, which the user may cancel (false).
    bool AddLiveRecordingTask(const std::string& Url, bool Audio, bool AskOptions);
    // A reservation that is due. Raises Exception when its format is gone.
    void RecordLiveNow(const TLiveScheduleDBRow& Row);

    void SetupMp3Format(TTaskRequest& Request);
    bool FindFormatByName(TFormatItem& Format, const AnsiString& Name);
    // A channel page of the live-streaming site whose path is followed by "#/channel/<name>" becomes
    // the plain channel address; any other URL stays as it is.
    static std::string NormalizeLiveUrl(const std::string& Url);

    TTaskManager& GetTaskManager() { return TaskManager; }

    void tmTickTimer(QObject* Sender);
    void btnDownloadClick(QObject* Sender);
    void btnDownloadMusicClick(QObject* Sender);
    void DownloadButtonPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas);
    void pbtnDropDownPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas);
    void pbtnDropDownMouseDown(QObject* Sender, const QMouseEvent& Event);
    void pbtnAutoCopyPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas);
    void pbtnAutoCopyClick(QObject* Sender);
    void cmbVideoFormatChange(QObject* Sender);
    void pmTaskPopup(QObject* Sender);
    void miStartTaskClick(QObject* Sender);
    void miCancelTaskClick(QObject* Sender);
    void miDeleteTaskClick(QObject* Sender);
    void miStartAllTaskClick(QObject* Sender);
    void miCancelAllTaskClick(QObject* Sender);
    void miDeleteAllTaskClick(QObject* Sender);
    void miDeleteCompletedTasksClick(QObject* Sender);
    void miForceEncodeClick(QObject* Sender);
    void miShowLogClick(QObject* Sender);

    void vstTaskGetNodeDataSize(TVirtualList* Sender, int& NodeDataSize);
    void vstTaskInitNode(TVirtualList* Sender, TVirtualNode* ParentNode, TVirtualNode* Node, unsigned& InitialStates);
    void vstTaskGetText(TVirtualList* Sender, TVirtualNode* Node, int Column, TVSTTextType TextType,
                        std::wstring& CellText);
    void vstTaskBeforeCellPaint(TVirtualList* Sender, QPainter& TargetCanvas, TVirtualNode* Node, int Column,
                                TVTCellPaintMode CellPaintMode, const QRect& CellRect, QRect& ContentRect);
    void vstTaskHeaderDrawQueryElements(TVirtualList* Sender, THeaderPaintInfo& PaintInfo,
                                        THeaderPaintElements& Elements);
    void vstTaskAdvancedHeaderDraw(TVirtualList* Sender, THeaderPaintInfo& PaintInfo, THeaderPaintElements Elements);
    // Every drag is welcome; the state held when it entered decides between video and audio.
    void vstTaskDragOver(QDragMoveEvent& Event, bool Entered);
    // What was dropped: a URL becomes a download or live recording, files become conversions.
    void vstTaskDragDrop(const QMimeData& Data, TDragShiftState Shift);

protected:
    void FormPaint(QPainter& Canvas) override;
    void FormResize() override;
    // Saves the column layout, the toggle and the chosen format; always allowed.
    void FormCloseQuery(bool& CanClose) override;

    void resizeEvent(QResizeEvent* event) override;
    // The list's drag and drop and its context menu.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildTaskList();
    void BuildTaskMenu();
    void LayoutControls();
    void RefillFormatList();
    // The views of tabs 0, 1 and 3 make tasks of what they show; the other tabs have none.
    void AddTasksOfActiveView(QObject* Button, bool Audio);
    // The first format with exactly that title; -1 for none.
    int FormatIndex(const AnsiString& Title) const;
    void OnTaskAdded(TTaskManager* Sender, const TGuid* TaskId);
    void OnTaskRemoved(TTaskManager* Sender, const TGuid* TaskId);
    void RefreshTaskList();
    const TGuid* NodeId(TVirtualNode* Node) const;
    std::vector<TGuid> SelectedIds() const;
    std::vector<TGuid> AllIds() const;
    // Asks the confirmation of an action on every task.
    static bool ConfirmAll(const char* Question);
    void QueueDrop(const QMimeData& Data);

    TFormatItemContainer FormatList;
    int ActiveTab = 0;
    TDragShiftState DragShiftState{};
    TTaskManager TaskManager;
    AnsiString SavedFormatTitle;
    bool DownloadMode = true;
    // A tick is taking its step: a box opened inside it runs a nested loop where the timer fires.
    bool Ticking = false;
    // The progress each row's bar was last painted with.
    std::unordered_map<const TVirtualNode*, float> PaintedProgress;
    // The first row added since the list last scrolled to one; none once it is gone.
    TVirtualNode* FirstAddedRow = nullptr;
};

extern TTranscodingForm* TranscodingForm;
