/*
 * Builds and runs the task list window: the format selector, the download buttons, the list with
 * its menu, and the drop target. Dropped items and live recordings become task requests that
 * AddTaskRequest completes and hands to TaskManager, while the download buttons pass the click to
 * the active tab's view. TaskManager reports back through OnTaskAdded and OnTaskRemoved, which add
 * and delete rows. Each row carries its task's id, by which texts and progress are looked up. A
 * timer step calls Schedule() and then refreshes the rows in view. FormatList and the selector's
 * items share their indexes and are refilled together.
 */
#include "app/ui/FormTranscoding.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include "app/foundation/ConfigManager.h"
#include "app/foundation/FileUtilsW.h"
#include "app/foundation/Utility.h"
#include "app/schedule/LiveScheduleDB.h"
#include "app/tasks/TaskRequestDefaults.h"
#include "app/ui/FormMain.h"
#include "app/ui/LayoutPersistence.h"
#include "app/ui/SkinDraw.h"
#include "app/ui/SkinResource.h"
#include "app/ui/WindowHelpers.h"
#include "app/ui/browser/FormBrowser.h"
#include "app/ui/browser/FormBrowserLink.h"
#include "app/ui/browser/FormIECacheViewer.h"
#include "app/ui/controls/KxDropDownEdit.h"
#include "app/ui/controls/KxPaintButton.h"
#include "app/ui/schedule/FormLiveRecordingOption.h"
#include "platform/gui/Timer.h"
#include "platform/text/Encoding.h"
#include "platform/text/WideText.h"
#include "platform/thread/MainThread.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/Exception.h"

TTranscodingForm* TranscodingForm = nullptr;

namespace {

constexpr QSize kDesignClient(716, 291);

// The controls above the list have no tops in the layout: the label and the toggle share the
// first line, the selector lies below them, both within the height of the download buttons.
constexpr int kDownloadButtonTop = 4;
constexpr int kLabelTop = 2;
constexpr int kAutoCopyTop = 0;
constexpr int kSelectorTop = 21;

constexpr const char* kColumnLayoutKey = "TaskView\\TaskList";
constexpr const char* kTaskViewKey = "TaskView";
// FindFormatByName accepts this title without looking into FormatList, so it is found even when
// the selector does not offer it.
constexpr const char* kDownloadOnlyTitle = "ダウンロードのみ";

struct ColumnEntry {
    const char* caption;
    int width;  // 0: the list's default
    TAlignment alignment;
};

// The position in this table is the column number that vstTaskGetText switches on and
// kProgressColumn refers to. Inserting or moving an entry means changing both.
constexpr std::array<ColumnEntry, 7> kColumns{{
    {"タイトル", 200, taLeftJustify},
    {"変換フォーマット", 200, taLeftJustify},
    {"状態", 100, taLeftJustify},
    {"進行状況", 110, taCenter},
    {"サイズ", 0, taRightJustify},
    {"速度", 0, taRightJustify},
    {"URL", 150, taLeftJustify},
}};

constexpr int kProgressColumn = 3;

// The order matters: video before audio, the download pair before the conversion pair.
// DownloadButtonPaint computes an index into it.
constexpr std::array<const char*, 4> kDownloadButtonImages{"Button_DownloadVideo", "Button_DownloadAudio",
                                                           "Button_ConvertVideo", "Button_ConvertAudio"};

// A dropped file of these kinds is no video.
constexpr std::array<const wchar_t*, 7> kSkippedExtensions{L".jpg",  L".png", L".bmp", L".gif",
                                                           L".tiff", L".tga", L".xml"};

const QImage& SkinImage(const char* key) { return SkinResource.GetImage(key).GetImage(); }

std::wstring Wide(const AnsiString& text) { return platform::Utf8ToWide(text); }

bool IsEmptyId(const TGuid& id) {
    static const TGuid empty;
    return std::memcmp(&id, &empty, sizeof(TGuid)) == 0;
}

// The comparison ignores case, so a file ending in .JPG is skipped like one ending in .jpg.
bool IsSkippedFile(const std::wstring& path) {
    const std::wstring extension = ExtractFileExtW(path);
    return std::any_of(kSkippedExtensions.begin(), kSkippedExtensions.end(),
                       [&](const wchar_t* skipped) { return platform::SameTextIgnoreCaseW(extension, skipped); });
}

}  // namespace

TTranscodingForm::TTranscodingForm(QWidget* owner, std::unique_ptr<TTaskThreadFactory> threadFactory)
    : TForm(owner, "TranscodingForm"),
      lblFormat(new QLabel(this)),
      cmbVideoFormat(new TKxDropDownEdit(this)),
      pbtnDropDown(new TKxPaintButton(this)),
      pbtnDownloadVideo(new TKxPaintButton(this)),
      pbtnDownloadAudio(new TKxPaintButton(this)),
      pbtnAutoCopy(new TKxPaintButton(this)),
      vstTask(new TVirtualList(this, "vstTask")),
      pmTask(new QMenu(this)),
      tmTick(new TTimer(this)),
      TaskManager(std::move(threadFactory)) {
    // The widgets must be complete before the settings are read: the column layout needs the
    // columns, and the toggle and the selector take their stored values directly.
    BuildControls();
    ApplyVistaFont(this);

    TConfigManager* config = GetConfigManager();
    LoadColumnLayout(kColumnLayoutKey, vstTask);
    pbtnAutoCopy->SetDown(config->ReadInteger(kTaskViewKey, "AutoCopyPsp", 0) != 0);
    TaskManager.AutoCopy = pbtnAutoCopy->Down();
    // Called by hand because Qt holds back the resize event of a hidden widget until it is about
    // to be shown.
    LayoutControls();
    // Has to come before the title is looked up below, since FormatIndex searches FormatList.
    RefillFormatList();

    AnsiString title = config->ReadString(kTaskViewKey, "VideoFormat", "");
    // With no stored title the first PSP format becomes the choice. A stored title that is no
    // longer listed is not replaced: FormatIndex answers -1 for it, and no format counts as
    // chosen.
    if (title.IsEmpty()) {
        const auto psp = std::find_if(FormatList.begin(), FormatList.end(),
                                      [](const TFormatItem& format) { return format.Type == ftPsp; });
        if (psp != FormatList.end()) title = psp->Title;
    }
    cmbVideoFormat->SetItemIndex(FormatIndex(title));

    TaskManager.OnTaskAdded = Bind(this, &TTranscodingForm::OnTaskAdded);
    TaskManager.OnTaskRemoved = Bind(this, &TTranscodingForm::OnTaskRemoved);
}

TTranscodingForm::~TTranscodingForm() {
    // The manager and its tasks go before the widgets: nothing of theirs may reach the window now.
    tmTick->SetEnabled(false);
    // C++ destroys the members after this body and before the base class, which deletes the child
    // widgets. TaskManager therefore ends while the list still exists, but without callbacks it no
    // longer adds or deletes rows there.
    TaskManager.OnTaskAdded = nullptr;
    TaskManager.OnTaskRemoved = nullptr;
}

void TTranscodingForm::BuildControls() {
    SetCaption("変換中");
    // FormPaint covers every pixel: nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kDesignClient);

    lblFormat->setObjectName("lblFormat");
    lblFormat->setText("動画変換フォーマット(&F)");
    // The buddy makes the &F in the label work: Alt+F moves the focus to the selector.
    lblFormat->setBuddy(cmbVideoFormat);
    lblFormat->setAttribute(Qt::WA_TranslucentBackground);
    lblFormat->adjustSize();

    cmbVideoFormat->setObjectName("cmbVideoFormat");
    // A title can be picked but not typed, because the index of the picked item is also used as an
    // index into FormatList.
    cmbVideoFormat->setReadOnly(true);
    cmbVideoFormat->setFrame(false);
    cmbVideoFormat->setFixedHeight(15);
    cmbVideoFormat->OnChange = Bind(this, &TTranscodingForm::cmbVideoFormatChange);

    pbtnDropDown->setObjectName("pbtnDropDown");
    pbtnDropDown->resize(22, 17);
    pbtnDropDown->OnPaint = Bind(this, &TTranscodingForm::pbtnDropDownPaint);
    pbtnDropDown->OnMouseDown = Bind(this, &TTranscodingForm::pbtnDropDownMouseDown);

    // Tag becomes 0 for video and 1 for audio; DownloadButtonPaint chooses the image by it.
    int tag = 0;
    for (TKxPaintButton* button : {pbtnDownloadVideo, pbtnDownloadAudio}) {
        button->Tag = tag++;
        button->setGeometry(0, kDownloadButtonTop, 190, 33);
        button->OnPaint = Bind(this, &TTranscodingForm::DownloadButtonPaint);
    }
    pbtnDownloadVideo->setObjectName("pbtnDownloadVideo");
    pbtnDownloadVideo->OnClick = Bind(this, &TTranscodingForm::btnDownloadClick);
    pbtnDownloadAudio->setObjectName("pbtnDownloadAudio");
    pbtnDownloadAudio->OnClick = Bind(this, &TTranscodingForm::btnDownloadMusicClick);

    pbtnAutoCopy->setObjectName("pbtnAutoCopy");
    pbtnAutoCopy->setGeometry(0, kAutoCopyTop, 106, 18);
    pbtnAutoCopy->OnPaint = Bind(this, &TTranscodingForm::pbtnAutoCopyPaint);
    pbtnAutoCopy->OnClick = Bind(this, &TTranscodingForm::pbtnAutoCopyClick);

    BuildTaskList();
    BuildTaskMenu();

    tmTick->setObjectName("tmTick");
    tmTick->SetInterval(500);
    tmTick->OnTimer = Bind(this, &TTranscodingForm::tmTickTimer);
}

void TTranscodingForm::BuildTaskList() {
    vstTask->setFrameShape(QFrame::NoFrame);
    // The size handler is called directly, so the record size is stated in one place. It has to be
    // set before rows are added, since each row's data is accessed as a TNodeData.
    int dataSize = 0;
    vstTaskGetNodeDataSize(vstTask, dataSize);
    vstTask->SetNodeDataSize(static_cast<unsigned>(dataSize));
    vstTask->SetDefaultNodeHeight(20);
    vstTask->SetIndent(0);
    TVirtualTreeOptions options;
    options.MiscOptions = toAcceptOLEDrop | toFullRepaintOnResize | toReportMode;
    options.PaintOptions = toHideFocusRect | toShowDropmark | toShowHorzGridLines;
    options.SelectionOptions = toFullRowSelect | toMultiSelect | toRightClickSelect;
    vstTask->SetTreeOptions(options);

    TVTHeader* header = vstTask->Header();
    header->SetHeight(20);
    header->SetOptions(hoColumnResize | hoDrag | hoOwnerDraw | hoShowHint | hoVisible);
    for (const ColumnEntry& entry : kColumns) {
        TVirtualTreeColumn* column = header->AddColumn();
        column->SetText(entry.caption);
        if (entry.width > 0) column->SetWidth(entry.width);
        column->SetAlignment(entry.alignment);
    }

    vstTask->OnInitNode = Bind(this, &TTranscodingForm::vstTaskInitNode);
    vstTask->OnGetText = Bind(this, &TTranscodingForm::vstTaskGetText);
    vstTask->OnBeforeCellPaint = Bind(this, &TTranscodingForm::vstTaskBeforeCellPaint);
    vstTask->OnHeaderDrawQueryElements = Bind(this, &TTranscodingForm::vstTaskHeaderDrawQueryElements);
    vstTask->OnAdvancedHeaderDraw = Bind(this, &TTranscodingForm::vstTaskAdvancedHeaderDraw);

    vstTask->setAcceptDrops(true);
    vstTask->setDropIndicatorShown(true);
    vstTask->viewport()->setAcceptDrops(true);
    // Qt delivers drag and drop events to the viewport of a scrolling widget, not to the widget
    // itself, so the filter and the drop permission are set there.
    vstTask->viewport()->installEventFilter(this);
    vstTask->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(vstTask, &QWidget::customContextMenuRequested, this,
                     Bind(this, [this](const QPoint& at) { vstTask->PopupMenuAt(*pmTask, at); }));
}

void TTranscodingForm::BuildTaskMenu() {
    pmTask->setObjectName("pmTask");
    const struct {
        // A reference to the form's own pointer: the loop below fills the menu item members
        // through this table.
        QAction*& item;
        const char* name;
        const char* caption;
        void (TTranscodingForm::*click)(QObject*);
        bool separatorAfter;
    } items[] = {
        {miStartTask, "miStartTask", "タスクを開始(&S)", &TTranscodingForm::miStartTaskClick, false},
        {miCancelTask, "miCancelTask", "タスクを停止(&C)", &TTranscodingForm::miCancelTaskClick, false},
        {miDeleteTask, "miDeleteTask", "タスクを削除(&D)", &TTranscodingForm::miDeleteTaskClick, true},
        {miStartAllTask, "miStartAllTask", "すべてのタスクを開始(&A)", &TTranscodingForm::miStartAllTaskClick, false},
        {miCancelAllTask, "miCancelAllTask", "すべてのタスクを停止(&T)", &TTranscodingForm::miCancelAllTaskClick,
         false},
        {miDeleteAllTask, "miDeleteAllTask", "すべてのタスクを削除(&X)", &TTranscodingForm::miDeleteAllTaskClick, true},
        {miDeleteCompletedTasks, "miDeleteCompletedTasks", "完了済みタスクを削除(&O)",
         &TTranscodingForm::miDeleteCompletedTasksClick, true},
        {miForceEncode, "miForceEncode", "強制変換(&F)", &TTranscodingForm::miForceEncodeClick, true},
        {miShowLog, "miShowLog", "ログの表示(&L)", &TTranscodingForm::miShowLogClick, false},
    };
    for (const auto& entry : items) {
        entry.item = pmTask->addAction(entry.caption);
        entry.item->setObjectName(entry.name);
        // The table is local and gone when the menu is used, so the lambda takes the action and
        // the handler by value.
        QAction* item = entry.item;
        QObject::connect(item, &QAction::triggered, this,
                         Bind(this, [this, item, click = entry.click] { (this->*click)(item); }));
        if (entry.separatorAfter) pmTask->addSeparator();
    }
    // The items are enabled or disabled just before the menu appears, so their state follows the
    // selection and the tasks of that moment.
    QObject::connect(pmTask, &QMenu::aboutToShow, this, Bind(this, [this] { pmTaskPopup(pmTask); }));
}

// --- Layout and painting ------------------------------------------------------------------------

void TTranscodingForm::LayoutControls() {
    // The selector row is placed from left to right, each control starting from the right edge of
    // its neighbour. The skin margins leave room for the frames that FormPaint draws around the
    // selector and the list, so the two methods must agree on the frame names.
    const TSizingMargins& edit = SkinResource.GetMargins("Edit_FrameLeft");
    const TSizingMargins& control = SkinResource.GetMargins("Control_Frame");
    const TSizingMargins& panel = SkinResource.GetMargins("Panel_Frame");

    lblFormat->move(edit.Left + 3, kLabelTop);
    // edit.Left cancels out across position and width: whatever the skin's margin, the drop-down
    // button ends at ScaleForDpi(310) + 3. With a margin of 3 and no scaling, the selector starts
    // at 6 and is 310 - 22 - 3 = 285 wide, and the button takes 291 up to 313.
    cmbVideoFormat->setGeometry(edit.Left + 3, kSelectorTop,
                                static_cast<int>(ScaleForDpi(310)) - pbtnDropDown->width() - edit.Left,
                                cmbVideoFormat->height());
    const QRect selector = cmbVideoFormat->geometry();
    // QRect::right() is the last pixel inside, left + width - 1, hence the + 1 for the next free
    // one: a selector at 6 with width 285 has right() 290, and the button starts at 291. Its
    // height adds both frame margins, so it is as tall as the framed selector.
    pbtnDropDown->setGeometry(selector.right() + 1, selector.top() - edit.Top, pbtnDropDown->width(),
                              edit.Top + selector.height() + edit.Bottom);
    pbtnDownloadVideo->move(pbtnDropDown->geometry().right() + 1 + 6, pbtnDownloadVideo->y());
    pbtnDownloadAudio->move(pbtnDownloadVideo->geometry().right() + 1 + 3, pbtnDownloadAudio->y());

    const int listLeft = control.Left + 3;
    // The download buttons start at 4 and are 33 high, so the next free line is 37 and the list
    // begins at 41 plus the panel's top margin.
    const int listTop = pbtnDownloadVideo->geometry().bottom() + 1 + panel.Top + 4;
    // The right side keeps one pixel less than the left. With a window width of 716 and listLeft
    // 5, the list is 707 wide, ends at 712 and leaves 4. Three pixels stay free below it.
    vstTask->setGeometry(listLeft, listTop, width() - 2 * listLeft + 1, height() - listTop - 3);

    // Aligned to the right edge of the drop-down button, so it shares the label's line without
    // widening the selector block.
    pbtnAutoCopy->move(pbtnDropDown->geometry().right() + 1 - pbtnAutoCopy->width(), pbtnAutoCopy->y());
}

void TTranscodingForm::resizeEvent(QResizeEvent* event) {
    TForm::resizeEvent(event);
    LayoutControls();
}

void TTranscodingForm::FormPaint(QPainter& Canvas) {
    // The panel covers the whole window and so has to come before the frames.
    DrawStripedPanel(Canvas, rect());
    DrawSkinFrameAround(Canvas, "Edit_FrameLeft", cmbVideoFormat->geometry(), 0, 0, 1, 0);
    DrawSkinFrameAround(Canvas, "Control_Frame", vstTask->geometry(), 0, 0, 1, 0);
}

// The frames are drawn around controls that a resize moves, so the whole window is painted again,
// not just the newly exposed part.
void TTranscodingForm::FormResize() { update(); }

void TTranscodingForm::FormCloseQuery(bool& CanClose) {
    TConfigManager* config = GetConfigManager();
    SaveColumnLayout(kColumnLayoutKey, vstTask);
    config->WriteInteger(kTaskViewKey, "AutoCopyPsp", pbtnAutoCopy->Down() ? 1 : 0);
    const int index = cmbVideoFormat->GetItemIndex();
    // Without a chosen format the stored title stays as it is instead of being replaced by an
    // empty one.
    if (index >= 0) config->WriteString(kTaskViewKey, "VideoFormat", cmbVideoFormat->GetItems()[index]);
    CanClose = true;
}

// --- For the main window and the views ----------------------------------------------------------

void TTranscodingForm::EnableDownloadButtons(bool Enable) {
    pbtnDownloadVideo->setEnabled(Enable);
    pbtnDownloadAudio->setEnabled(Enable);
}

void TTranscodingForm::SetDownloadMode(bool Mode) {
    // An unchanged mode returns early, which spares reloading the formats and setting the
    // selection again.
    if (Mode == DownloadMode) return;
    DownloadMode = Mode;
    RefillFormatList();
}

void TTranscodingForm::SetActiveTab(int Tab) {
    ActiveTab = Tab;
    // The images depend on ActiveTab, so each change of tab asks for a repaint of both buttons.
    pbtnDownloadVideo->update();
    pbtnDownloadAudio->update();
    // On tabs 4 and 5 the format cannot be changed; the selector keeps its current choice while
    // disabled.
    const bool formats = Tab != 4 && Tab != 5;
    cmbVideoFormat->setEnabled(formats);
    pbtnDropDown->setEnabled(formats);
}

bool TTranscodingForm::HasActiveTasks() { return TaskManager.HasActiveTask(); }

bool TTranscodingForm::IsHostBelowLimit(const std::string& Url) { return TaskManager.IsHostBelowLimit(Url); }

bool TTranscodingForm::IsPspFormatSelected() {
    const int index = cmbVideoFormat->GetItemIndex();
    return index > 0 && FormatList.at(static_cast<std::size_t>(index)).Type == ftPsp;
}

// --- The format selector and the buttons --------------------------------------------------------

void TTranscodingForm::RefillFormatList() {
    // Both lists are emptied and filled in the same order. Anything that changes one without the
    // other breaks the shared index that AddTaskRequest relies on.
    FormatList.clear();
    cmbVideoFormat->GetItems().Clear();
    LoadTranscodingItems(FormatList, DownloadMode);
    for (const TFormatItem& format : FormatList) cmbVideoFormat->GetItems().Add(format.Title);
    // The choice is restored by title, not by index, because the same format may stand elsewhere
    // in the list of the other mode. A title missing from the new list gives -1.
    cmbVideoFormat->SetItemIndex(FormatIndex(SavedFormatTitle));
}

int TTranscodingForm::FormatIndex(const AnsiString& Title) const {
    // The match is exact, and of several formats with the same title the first one is found.
    const auto found = std::find_if(FormatList.begin(), FormatList.end(),
                                    [&](const TFormatItem& format) { return format.Title == Title; });
    return found == FormatList.end() ? -1 : static_cast<int>(found - FormatList.begin());
}

void TTranscodingForm::cmbVideoFormatChange(QObject*) {
    // An empty text is not remembered, so the last real choice is still there for RefillFormatList
    // to restore.
    if (!cmbVideoFormat->text().isEmpty()) SavedFormatTitle = cmbVideoFormat->text().toStdString();
}

void TTranscodingForm::pbtnDropDownPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas) {
    DrawSkinImage(Canvas, "Button_DropDown", static_cast<QWidget*>(Sender)->rect(), 0, 0, 4, State);
}

void TTranscodingForm::pbtnDropDownMouseDown(QObject*, const QMouseEvent&) {
    cmbVideoFormat->setFocus();
    cmbVideoFormat->DropDown();
}

void TTranscodingForm::DownloadButtonPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas) {
    auto* button = static_cast<TKxPaintButton*>(Sender);
    // Tab 3 shifts the index by 2 into the conversion pair. The audio button (Tag 1) gives 1 + 2 =
    // 3, Button_ConvertAudio, there and 1, Button_DownloadAudio, on every other tab.
    const int image = button->Tag + (ActiveTab == 3 ? 2 : 0);
    DrawImageCell(Canvas, SkinImage(kDownloadButtonImages.at(static_cast<std::size_t>(image))), button->rect(), 0, 4,
                  State);
}

void TTranscodingForm::btnDownloadClick(QObject* Sender) { AddTasksOfActiveView(Sender, false); }

void TTranscodingForm::btnDownloadMusicClick(QObject* Sender) { AddTasksOfActiveView(Sender, true); }

void TTranscodingForm::AddTasksOfActiveView(QObject* Button, bool Audio) {
    // The views collect their own tasks; this only picks the view. On a tab without a case the
    // click does nothing.
    switch (ActiveTab) {
    case 0: BrowserForm->AddTasks(Button, Audio); break;
    case 1: BrowserLinkForm->AddTasks(Button, Audio); break;
    case 3: IECacheViewerForm->AddTasks(Button, Audio); break;
    default: break;
    }
}

void TTranscodingForm::pbtnAutoCopyPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas) {
    // The image has two cells, unchecked and checked. Every state other than down, hovering
    // included, shows the unchecked one.
    DrawImageCell(Canvas, SkinImage("CheckBox_AutoCopy"), static_cast<QWidget*>(Sender)->rect(), 0, 2,
                  State == kbsDown ? 1 : 0);
}

void TTranscodingForm::pbtnAutoCopyClick(QObject*) {
    // The click flips the button's down state here, and TaskManager gets the same value at once,
    // so the two do not drift apart.
    pbtnAutoCopy->SetDown(!pbtnAutoCopy->Down());
    TaskManager.AutoCopy = pbtnAutoCopy->Down();
}

// --- The scheduling step -----------------------------------------------------------------------

void TTranscodingForm::tmTickTimer(QObject*) {
    // A box shown inside a step runs a nested loop in which this timer fires again; a second step
    // would erase tasks from the list the first one walks.
    if (Ticking) return;
    Ticking = true;
    // The destructor clears the flag on every way out, an exception from Schedule() included.
    // Otherwise a single failure would make each later tick return at the check above.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{Ticking};
    TaskManager.Schedule();
    if (!TaskManager.Tasks.empty()) RefreshTaskList();
}

// Every row that shows gets its texts and its bar anew; only the cells where one changed repaint,
// so that a long list with a few busy tasks costs little at every tick.
void TTranscodingForm::RefreshTaskList() {
    vstTask->RefreshTextsInView();
    for (TVirtualNode* node : vstTask->NodesInView()) {
        const auto painted = PaintedProgress.find(node);
        // PaintedProgress holds the value each bar was last drawn with. A row without an entry has
        // not drawn its bar yet and will ask for the current value when it does, so it needs no
        // repaint here.
        if (painted != PaintedProgress.end() && painted->second != TaskManager.GetProgress(NodeId(node))) {
            vstTask->InvalidateCell(node, kProgressColumn);
        }
    }
}

// --- The list ----------------------------------------------------------------------------------

// The rows go to the end of a list that shows only a few: once the caller added all of its tasks,
// the first of them is scrolled into view.
void TTranscodingForm::OnTaskAdded(TTaskManager*, const TGuid* TaskId) {
    TVirtualNode* node = vstTask->AddChild(nullptr);
    // The row keeps its own copy of the id, so the pointer only has to be valid during this call.
    std::memcpy(&vstTask->GetNodeData<TNodeData>(node)->Id, TaskId, sizeof(TGuid));
    // One scroll is queued per batch. When five tasks are added in one turn, the first sets
    // FirstAddedRow and queues the call, and the other four return here.
    if (FirstAddedRow) return;
    FirstAddedRow = node;
    platform::QueueOnMainThread(Bind(this, [this] {
        // The pointer is null if the row was removed before this call ran; OnTaskRemoved clears
        // it. Resetting it afterwards lets the next batch queue a scroll of its own.
        if (FirstAddedRow) vstTask->ScrollIntoView(FirstAddedRow);
        FirstAddedRow = nullptr;
    }));
}

void TTranscodingForm::OnTaskRemoved(TTaskManager*, const TGuid* TaskId) {
    for (TVirtualNode* node = vstTask->GetFirst(); node; node = vstTask->GetNext(node)) {
        if (std::memcmp(NodeId(node), TaskId, sizeof(TGuid)) == 0) {
            // The node's address is the key in PaintedProgress and may also be held in
            // FirstAddedRow. Both must forget it before the node is deleted: the pointer would
            // dangle, and a later row at the same address would inherit the old progress.
            PaintedProgress.erase(node);
            if (node == FirstAddedRow) FirstAddedRow = nullptr;
            vstTask->DeleteNode(node);
            // Leaving right away also keeps the loop from stepping on from a deleted node.
            return;
        }
    }
}

// Points into the row's own record and is valid only as long as the row exists.
const TGuid* TTranscodingForm::NodeId(TVirtualNode* Node) const { return &vstTask->GetNodeData<TNodeData>(Node)->Id; }

std::vector<TGuid> TTranscodingForm::SelectedIds() const {
    std::vector<TGuid> ids;
    for (TVirtualNode* node = vstTask->GetFirstSelected(); node; node = vstTask->GetNextSelected(node)) {
        // The ids are copied because the menu handlers walk this list while calling TaskManager,
        // and a task removed on the way deletes its row through OnTaskRemoved. Pointers into the
        // rows would then dangle.
        ids.push_back(*NodeId(node));
    }
    return ids;
}

std::vector<TGuid> TTranscodingForm::AllIds() const {
    // A snapshot for the same reason as in SelectedIds: the rows may disappear while the caller
    // works through it.
    std::vector<TGuid> ids;
    for (TVirtualNode* node = vstTask->GetFirst(); node; node = vstTask->GetNext(node)) ids.push_back(*NodeId(node));
    return ids;
}

void TTranscodingForm::vstTaskGetNodeDataSize(TVirtualList*, int& NodeDataSize) { NodeDataSize = sizeof(TNodeData); }

void TTranscodingForm::vstTaskInitNode(TVirtualList* Sender, TVirtualNode*, TVirtualNode* Node, unsigned&) {
    *Sender->GetNodeData<TNodeData>(Node) = TNodeData{};
}

void TTranscodingForm::vstTaskGetText(TVirtualList*, TVirtualNode* Node, int Column, TVSTTextType,
                                      std::wstring& CellText) {
    const TGuid* id = NodeId(Node);
    // The case numbers follow the order of kColumns; for any other column the text stays as the
    // list passed it in.
    switch (Column) {
    case 0: CellText = TaskManager.GetTitleText(id); break;
    case 1: CellText = TaskManager.GetFormatText(id); break;
    case 2: CellText = TaskManager.GetStatusText(id); break;
    case 3: CellText = TaskManager.GetProgressText(id); break;
    case 4: CellText = TaskManager.GetSizeText(id); break;
    case 5: CellText = TaskManager.GetSpeedText(id); break;
    case 6: CellText = TaskManager.GetUrlText(id); break;
    default: break;
    }
}

void TTranscodingForm::vstTaskBeforeCellPaint(TVirtualList*, QPainter& TargetCanvas, TVirtualNode* Node, int Column,
                                              TVTCellPaintMode CellPaintMode, const QRect& CellRect, QRect&) {
    if (CellPaintMode != cpmPaint || Column != kProgressColumn) return;
    // Any id but the empty one is a task's; a random id may well have a zero field.
    const TGuid* id = NodeId(Node);
    if (IsEmptyId(*id)) return;

    const qreal left = CellRect.left();
    const qreal top = CellRect.top();
    const qreal width = CellRect.width();
    const qreal height = CellRect.height();
    // The gradient spans the full width of the bar, not just the filled part, so a colour stays at
    // its place while the bar grows.
    QLinearGradient gradient(QPointF(left + 1, top + 2), QPointF(left + 1 + width - 3, top + 2));
    gradient.setColorAt(0, SkinResource.GetColor("Progress_Begin"));
    gradient.setColorAt(1, SkinResource.GetColor("Progress_End"));
    const float progress = TaskManager.GetProgress(id);
    // Recorded even at 0, so that RefreshTaskList notices the first step away from it.
    PaintedProgress[Node] = progress;
    // Progress is used as a fraction of the inner width: in a cell 110 wide the full bar is 106,
    // and 0.5 fills 53. At zero or below only the outline appears.
    if (progress > 0) TargetCanvas.fillRect(QRectF(left + 2, top + 2, progress * (width - 4), height - 4), gradient);
    TargetCanvas.setPen(QPen(SkinResource.GetColor("Border"), 1));
    TargetCanvas.setBrush(Qt::NoBrush);
    // Drawn after the fill, so the outline stays visible over it.
    TargetCanvas.drawRect(QRectF(left + 2, top + 2, width - 4, height - 4));
}

void TTranscodingForm::vstTaskHeaderDrawQueryElements(TVirtualList*, THeaderPaintInfo&,
                                                      THeaderPaintElements& Elements) {
    Elements = hpeBackground;
}

void TTranscodingForm::vstTaskAdvancedHeaderDraw(TVirtualList* Sender, THeaderPaintInfo& PaintInfo,
                                                 THeaderPaintElements Elements) {
    DrawListHeaderBackground(Sender, PaintInfo, Elements);
}

// --- The task menu -----------------------------------------------------------------------------

void TTranscodingForm::pmTaskPopup(QObject*) {
    const std::vector<TGuid> selected = SelectedIds();
    const bool anySelected = !selected.empty();
    const bool anyRow = vstTask->RootNodeCount() > 0;
    // An item is enabled as soon as one selected task passes the test. The click handlers still
    // pass on every selected id, including those that failed it.
    const auto any = [&](bool (TTaskManager::*test)(const TGuid*)) {
        return std::any_of(selected.begin(), selected.end(), [&](const TGuid& id) { return (TaskManager.*test)(&id); });
    };
    miShowLog->setEnabled(anySelected);
    miDeleteTask->setEnabled(anySelected);
    miCancelTask->setEnabled(anySelected);
    miStartTask->setEnabled(any(&TTaskManager::CanStartTask));
    miForceEncode->setEnabled(any(&TTaskManager::CanForceEncode));
    for (QAction* item : {miStartAllTask, miCancelAllTask, miDeleteAllTask, miDeleteCompletedTasks}) {
        item->setEnabled(anyRow);
    }
}

bool TTranscodingForm::ConfirmAll(const char* Question) {
    // MB_DEFBUTTON2 makes "No" the default button, so pressing Enter by reflex neither stops nor
    // deletes everything. Any answer but "Yes" counts as a refusal.
    return platform::ShowMessageBox(Question, "確認",
                                    platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2) ==
           platform::IDYES;
}

void TTranscodingForm::miStartTaskClick(QObject*) {
    for (const TGuid& id : SelectedIds()) TaskManager.StartTask(&id);
}

void TTranscodingForm::miCancelTaskClick(QObject*) {
    // The second argument of StopTask is what tells stopping from deleting: false here, true in
    // the delete handlers.
    for (const TGuid& id : SelectedIds()) TaskManager.StopTask(&id, false);
}

void TTranscodingForm::miDeleteTaskClick(QObject*) {
    for (const TGuid& id : SelectedIds()) TaskManager.StopTask(&id, true);
}

void TTranscodingForm::miStartAllTaskClick(QObject*) {
    for (const TGuid& id : AllIds()) TaskManager.StartTask(&id);
}

void TTranscodingForm::miCancelAllTaskClick(QObject*) {
    if (!ConfirmAll("登録されたタスクをすべて停止してもよろしいですか？")) return;
    for (const TGuid& id : AllIds()) TaskManager.StopTask(&id, false);
}

void TTranscodingForm::miDeleteAllTaskClick(QObject*) {
    if (!ConfirmAll("登録されたタスクをすべて削除してもよろしいですか？")) return;
    for (const TGuid& id : AllIds()) TaskManager.StopTask(&id, true);
}

void TTranscodingForm::miDeleteCompletedTasksClick(QObject*) {
    for (const TGuid& id : AllIds()) {
        // Tasks that are not completed are passed over, and unlike the other deletion of the whole
        // list this one asks no question.
        if (TaskManager.IsTaskCompleted(&id)) TaskManager.StopTask(&id, true);
    }
}

void TTranscodingForm::miForceEncodeClick(QObject*) {
    for (const TGuid& id : SelectedIds()) TaskManager.ForceEncode(&id);
}

void TTranscodingForm::miShowLogClick(QObject*) {
    for (const TGuid& id : SelectedIds()) TaskManager.ShowTaskLog(&id);
}

// --- Adding tasks ------------------------------------------------------------------------------

bool TTranscodingForm::AddTaskRequest(const TTaskRequest& Request) {
    const TAppConfig& config = GetConfigManager()->Config;
    // The request is completed on a copy, so the caller's own stays unchanged.
    TTaskRequest request = Request;
    if (request.DownloadFolder.empty()) request.DownloadFolder = Wide(config.Dirs.Download);
    // A local file is the user's own: only a downloaded source may go after its conversion.
    request.DeleteInput = config.Download.RemoveFlv && !request.LocalFile;
    // Either one is enough: the request's own wish to start or the setting that starts every new
    // task.
    const bool start = request.StartNow || config.Download.AutoStartTask;

    // Audio is decided before the selector is looked at, so it works with no format chosen and on
    // tabs where the selector is disabled.
    if (request.AudioOnly) {
        SetupMp3Format(request);
        return TaskManager.AddTask(request, start);
    }
    const int index = cmbVideoFormat->GetItemIndex();
    // An entry of type ftLabel can be selected but is no format, so it counts as no choice. The
    // test for a negative index must come first, because at() would throw on the converted value.
    const bool selected = index >= 0 && FormatList.at(static_cast<std::size_t>(index)).Type != ftLabel;
    if (request.FormatGiven || selected) {
        // A format that came with the request wins over the selector's.
        if (!request.FormatGiven) request.Format = FormatList.at(static_cast<std::size_t>(index));
        ExpandFormat(request, config);
        return TaskManager.AddTask(request, start);
    }
    // A request can arrive while another program is in front, as after a drop, so the window comes
    // forward before the box opens.
    ForceForegroundWindow(window());
    platform::ShowMessageBox("変換フォーマットを選択して下さい。", "変換フォーマットが選択されていません",
                             platform::MB_ICONINFORMATION | platform::MB_OK);
    // False tells callers that nothing was added; vstTaskDragDrop ends its loop on it.
    return false;
}

void TTranscodingForm::SetupMp3Format(TTaskRequest& Request) { ::SetupMp3Format(Request, GetConfigManager()->Config); }

bool TTranscodingForm::FindFormatByName(TFormatItem& Format, const AnsiString& Name) {
    if (Name == kDownloadOnlyTitle) {
        // Only the title is set here; the other fields keep what the caller put there.
        Format.Title = Name;
        return true;
    }
    const int index = FormatIndex(Name);
    // Format is left unchanged when the name is unknown.
    if (index < 0) return false;
    Format = FormatList[static_cast<std::size_t>(index)];
    return true;
}

void TTranscodingForm::RecordLiveNow(const TLiveScheduleDBRow& Row) {
    TTaskRequest request = MakeReservationRequest(Row);
    if (!FindFormatByName(request.Format, platform::WideToUtf8(Row.format_name))) {
        // Raised before AddTaskRequest, so a reservation with an unknown format adds no task. The
        // message is left for the caller to show.
        throw Exception("変換フォーマットが見つかりません。");
    }
    AddTaskRequest(request);
}

bool TTranscodingForm::AddLiveRecordingTask(const std::string& Url, bool Audio, bool AskOptions) {
    TTaskRequest request;
    request.Title = L"ライブストリーム録画";
    request.Url = NormalizeLiveUrl(Url);
    request.LiveRecording = true;
    request.AudioOnly = Audio;
    // Without AskOptions the two times keep the defaults of a new request.
    if (AskOptions) {
        const TAppConfig::TLiveRecording& live = GetConfigManager()->Config.LiveRecording;
        // The stored options replace the dialog when the user chose to use them each time.
        if (live.AlwaysUseThisOption) {
            request.RetireMinutes = live.RetireMinutes;
            request.RetryIntervalMinutes = live.RetryIntervalMinutes;
        } else {
            const FormPtr<TLiveRecordingOptionForm> dialog(new TLiveRecordingOptionForm(MainForm));
            // Cancelling the dialog gives up the recording: no task is added, and the caller gets
            // false.
            if (dialog->ShowModal() != mrOk) return false;
            request.RetireMinutes = dialog->GetRetireMinutes();
            request.RetryIntervalMinutes = dialog->GetRetryIntervalMinutes();
        }
    }
    return AddTaskRequest(request);
}

// The leading :: is essential. Without it the name would resolve to this method, which would call
// itself without end.
std::string TTranscodingForm::NormalizeLiveUrl(const std::string& Url) { return ::NormalizeLiveUrl(Url); }

// --- Drag and drop ------------------------------------------------------------------------------

bool TTranscodingForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched != vstTask->viewport()) return TForm::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
        // QDragEnterEvent derives from QDragMoveEvent, so one handler serves both events; its
        // second argument says which one it is.
        CallHandler([&] { vstTaskDragOver(*static_cast<QDragMoveEvent*>(event), true); });
        return true;
    case QEvent::DragMove:
        CallHandler([&] { vstTaskDragOver(*static_cast<QDragMoveEvent*>(event), false); });
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Copied, never moved: the dragging program keeps its files.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        QueueDrop(*drop->mimeData());
        return true;
    }
    default: return TForm::eventFilter(watched, event);
    }
}

void TTranscodingForm::vstTaskDragOver(QDragMoveEvent& Event, bool Entered) {
    if (Entered) {
        auto& enter = static_cast<QDragEnterEvent&>(Event);
        // The buttons and modifiers are noted while the drag enters, because the mouse button may
        // already be released when the drop arrives. vstTaskDragDrop decides between video and
        // audio by them.
        DragShiftState = {enter.buttons(), enter.modifiers()};
    }
    // Every drag is accepted whatever it carries; its content is examined only after the drop.
    Event.setDropAction(Qt::CopyAction);
    Event.accept();
}

void TTranscodingForm::QueueDrop(const QMimeData& Data) {
    // The dragging program waits until the drop returns: boxes and dialogs open on the next turn.
    auto copy = std::make_shared<QMimeData>();
    // The event's data belongs to the drag and cannot be relied on after the handler returns, so
    // every format is copied.
    for (const QString& format : Data.formats()) copy->setData(format, Data.data(format));
    // The shared pointer keeps the copy alive until the queued call has run, and the shift state
    // is captured by value so that a following drag cannot change it.
    platform::QueueOnMainThread(Bind(this, [this, copy, shift = DragShiftState] { vstTaskDragDrop(*copy, shift); }));
}

void TTranscodingForm::vstTaskDragDrop(const QMimeData& Data, TDragShiftState Shift) {
    // A drag with the right button asks for audio, any other for video.
    const bool audio = Shift.Buttons & Qt::RightButton;
    const QList<QUrl> urls = Data.urls();
    // The first address that is no local file decides the whole drop: with one web link and two
    // files, only the link becomes a task and the files are ignored.
    const auto link = std::find_if(urls.begin(), urls.end(), [](const QUrl& url) { return !url.isLocalFile(); });
    if (link != urls.end()) {
        const std::string url = link->toEncoded().toStdString();
        // Live addresses go their own way, since they need the recording times and a normalised
        // address.
        if (IsLiveUrl(url)) {
            AddLiveRecordingTask(url, audio, true);
            return;
        }
        TTaskRequest request;
        request.Title = L"動画ダウンロード";
        request.Url = url;
        request.AudioOnly = audio;
        AddTaskRequest(request);
        return;
    }
    for (const QUrl& url : urls) {
        // The path whole, however long: a cut path names another file or none.
        const std::wstring path = url.toLocalFile().toStdWString();
        // An address without a path ends the whole drop, while an unsuitable file type below only
        // skips that file. Tasks added before either stay in the list.
        if (path.empty()) return;
        if (IsSkippedFile(path)) continue;
        TTaskRequest request;
        request.Title = ExtractFileBaseNameW(path);
        request.InputFile = path;
        // This mark keeps AddTaskRequest from setting DeleteInput, so the user's own file is not
        // removed after the conversion.
        request.LocalFile = true;
        request.AudioOnly = audio;
        // One box for a missing format, not one per file.
        if (!AddTaskRequest(request)) return;
    }
}
