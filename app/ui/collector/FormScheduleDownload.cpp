/*
 * Runs saved searches and carries what they find through to a handheld device. A search's
 * collector puts new videos into the download queue, a tick turns queued rows into tasks, and a
 * finished task's video files may enter a copy queue that a second timer works off. The three
 * lists show rows held in memory as read from the database, and a node's index is the index of its
 * row, so the two must change together. Reloads wait behind writes already asked for, so a list
 * shows what the database kept. Message boxes and file copies can run a nested event loop, so
 * handlers carry re-entry marks and copy the rows they need before anything can reload them.
 */
#include "app/ui/collector/FormScheduleDownload.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>

#include "app/collector/CollectorFactory.h"
#include "app/collector/ThreadNicoCollector.h"
#include "app/collector/ThreadYoutubeCollector.h"
#include "app/devices/DetectPsp.h"
#include "app/foundation/FileUtilsW.h"
#include "app/foundation/UrlEncoding.h"
#include "app/foundation/Utility.h"
#include "app/schedule/DownloadHistory.h"
#include "app/schedule/ScheduleCommand.h"
#include "app/schedule/WritesInTurn.h"
#include "app/tasks/Task.h"
#include "app/ui/FormMain.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/LayoutPersistence.h"
#include "app/ui/RunShellFileOperation.h"
#include "app/ui/SkinDraw.h"
#include "app/ui/WindowHelpers.h"
#include "app/ui/collector/FormAddSchedule.h"
#include "platform/fs/DiskSpace.h"
#include "platform/fs/FindFiles.h"
#include "platform/fs/Wildcard.h"
#include "platform/gui/Timer.h"
#include "platform/text/Encoding.h"
#include "platform/text/Format.h"
#include "platform/text/WideText.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/Application.h"

TScheduleDownloadForm* ScheduleDownloadForm = nullptr;

namespace {

// Only the starting size: LayoutControls works from the window's actual width and height.
constexpr QSize kDesignClient(743, 581);

// Each of these three keys is used twice, by the constructor to load a column layout and by
// FormCloseQuery to save it. The same key has to stay with the same list in both places.
constexpr const char* kSchedulesLayout = "ScheduleDownload\\Schedules";
constexpr const char* kDownloadQueueLayout = "ScheduleDownload\\DownloadQueue";
constexpr const char* kCopyQueueLayout = "ScheduleDownload\\CopyQueue";

// Shown for every status other than kCopyFailed, so a row whose failure mark is set back to 0
// reads as waiting again.
constexpr const wchar_t* kWaitingForCopy = L"転送待ち";
// Waiting to be copied; 1 marks a failed attempt, whose message the list shows.
constexpr std::int32_t kCopyFailed = 1;
// The copy runs without questions or error boxes, so the result of RunShellFileOperation is the
// only sign of a failure. The flags ask for a new name when the device already has a file of that
// name, instead of replacing it.
constexpr unsigned kCopyFlags =
    FOF_NOCONFIRMATION | FOF_RENAMEONCOLLISION | FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;

// The width is the default, which a saved column layout can replace afterwards.
struct ColumnEntry {
    const char* caption;
    int width;
};

// The position in this table is the column number that vstSchedulesGetText switches on, so a
// column inserted or moved here needs the same change there. The two tables below are tied in the
// same way to the text handlers of their lists.
constexpr std::array<ColumnEntry, 6> kScheduleColumns{{
    {"名前", 150},
    {"次回実行", 100},
    {"検索ワード", 100},
    {"自動転送", 100},
    {"最大取得数", 100},
    {"変換フォーマット", 150},
}};
constexpr std::array<ColumnEntry, 4> kDownloadQueueColumns{{
    {"タイトル", 150},
    {"再生時間", 100},
    {"詳細", 150},
    {"URL", 150},
}};
constexpr std::array<ColumnEntry, 4> kCopyQueueColumns{{
    {"ファイル名", 250},
    {"状態", 100},
    {"転送先", 100},
    {"場所", 250},
}};

// N is deduced from the table, so one function serves the six-column list and the four-column
// ones. The columns have to exist before LoadColumnLayout is called on the list.
template <std::size_t N>
void AddColumns(TVirtualList* list, const std::array<ColumnEntry, N>& columns) {
    for (const ColumnEntry& entry : columns) {
        TVirtualTreeColumn* column = list->Header()->AddColumn();
        column->SetText(entry.caption);
        column->SetWidth(entry.width);
    }
}

// The ampersand in a caption marks the shortcut letter, which moves the focus to the buddy list.
// The status label has no list and passes a null buddy. The final adjustSize gives the label the
// height that LayoutControls reckons with.
QLabel* Label(const char* name, const char* caption, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    // Lets the stripes painted by FormPaint show behind the text.
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->adjustSize();
    return label;
}

// A favourite search's parameter; empty when the command text has none.
std::wstring Param(const TScheduleCommandParams& params, const wchar_t* key) {
    const auto found = params.find(key);
    return found == params.end() ? std::wstring() : found->second;
}

// Returns whatever parameters the decoding stored. Callers read them through Param, so a key the
// text lacks comes out as an empty string and needs no separate check.
TScheduleCommandParams DecodedCommand(const std::wstring& command) {
    TScheduleCommandParams params;
    DecodeScheduleCommand(command, params);
    return params;
}

// The node at that index; nullptr when the list has none.
TVirtualNode* NodeAt(const TVirtualList* list, std::size_t index) {
    // Walks from the first node, so the cost grows with the index; RemoveRows pays it once for
    // each row it removes.
    for (TVirtualNode* node = list->GetFirst(); node; node = list->GetNext(node)) {
        if (node->Index == index) return node;
    }
    return nullptr;
}

// The ids of the rows of the selected nodes, or of every node, in list order.
template <class Row>
std::vector<std::int64_t> RowIds(const TVirtualList* list, const std::vector<Row>& rows, bool selectedOnly) {
    // Ids and not indexes are collected, because a reload can put other rows at the same indexes
    // while an id keeps naming its row.
    std::vector<std::int64_t> ids;
    for (TVirtualNode* node = list->GetFirst(); node; node = list->GetNext(node)) {
        // The bounds test comes before the row is read: a node beyond the end of the rows is
        // passed over.
        if ((!selectedOnly || list->Selected(node)) && node->Index < rows.size()) ids.push_back(rows[node->Index].id);
    }
    return ids;
}

// Removes the rows of these ids and their nodes, wherever a reload put them.
template <class Row>
void RemoveRows(TVirtualList* list, std::vector<Row>& rows, const std::vector<std::int64_t>& ids) {
    // A set makes the test for each row cheap, and ids that no row has any more are simply not
    // met. With rows 10, 11, 12, 13 and the ids 11 and 13, index 3 goes first and index 1 second,
    // leaving 10 and 12 at 0 and 1.
    const std::unordered_set<std::int64_t> gone(ids.begin(), ids.end());
    // From the last: deleting a node renumbers only the nodes after it.
    for (std::size_t index = rows.size(); index-- > 0;) {
        if (gone.count(rows[index].id) == 0) continue;
        // Node first, row second, so that at no moment does the list hold a node without a row.
        // The pair must go together, or every later node would show its neighbour's row.
        list->DeleteNode(NodeAt(list, index));
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

// Deletes the rows of the selected nodes, or of every node, by id in list order, in one
// transaction of `remove`, and takes them out of the list at once; `done` hears how it went. The
// reload that follows the delete shows what the file kept.
template <class Row>
void DeleteRows(TVirtualList* list, std::vector<Row>& rows, bool selectedOnly,
                void (TScheduleDB::*remove)(const std::vector<std::int64_t>&, TWriteDone), TWriteDone done) {
    // Taken before anything changes, because the selection goes with the nodes. The same ids then
    // serve the database and the list, so both lose the same rows.
    const std::vector<std::int64_t> ids = RowIds(list, rows, selectedOnly);
    (MainForm->GetScheduleDB().get()->*remove)(ids, std::move(done));
    RemoveRows(list, rows, ids);
}

// Shows a failure of a timer's work as its handler would have: under the handler's mark, so that
// the handler is not entered while the box is open.
void ShowUnderMark(bool& inside, const Exception& failure) {
    // The earlier value is kept because this is called in two situations. From RunUnlessInside the
    // mark is already true and stays true until that function clears it; from a database
    // completion it is false, turns true for the box and goes back to false.
    const bool outer = std::exchange(inside, true);
    Application->ShowException(failure);
    inside = outer;
}

// Runs a timer's handler unless an earlier call is still inside it (a box it shows, or a copy it
// waits for, runs a nested loop in which the timer fires again). An Exception is shown while the
// mark still holds, so no second box stacks on the first.
template <class Body>
void RunUnlessInside(bool& inside, Body&& body) {
    // The call is dropped, not remembered; the work is taken up when the timer fires again after
    // the mark has gone.
    if (inside) return;
    inside = true;
    try {
        body();
    } catch (const Exception& e) {
        ShowUnderMark(inside, e);
    } catch (...) {
        // Anything that is not an Exception goes on to the caller. The mark is cleared first, as
        // otherwise the handler would be shut out for good.
        inside = false;
        throw;
    }
    inside = false;
}

// The bytes of the files, their names taken literally (GetTotalFileSizeW would read "*" and "?"
// in a name as a pattern); a folder counts with its content.
std::uint64_t CompanionBytes(const std::vector<std::wstring>& files) {
    std::uint64_t total = 0;
    for (const std::wstring& file : files) {
        // A file that has gone since it was listed adds nothing to the total.
        const std::optional<platform::FoundFile> found = platform::FindFile(platform::WideToUtf8(file));
        if (found) total += found->IsDirectory ? GetTotalFileSizeW(file) : found->Size;
    }
    return total;
}

}  // namespace

TScheduleDownloadForm::TScheduleDownloadForm(QWidget* owner) : TForm(owner, "ScheduleDownloadForm") {
    // FormPaint covers every pixel: nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kDesignClient);
    // Before the controls, whose captions are measured in it.
    ApplyVistaFont(this);
    BuildControls();
    lblCopyStatus->clear();

    // The list is filled here and not changed afterwards, so the pointers FindFormat returns into
    // it stay good for the life of the window.
    LoadTranscodingItems(formats_, true);

    LayoutControls();
    // Counted as loaded, once the writes before have run: a writer still busy would leave the list
    // empty, and this is the one start of the Scheduler as the program starts.
    MainForm->GetScheduleDB()->AfterWrites(Bind(this, [this] {
        // The direct form, because this already runs behind the writes. ReloadSchedules would put
        // the read off once more, and the count on the next step needs the rows in place.
        ReloadSchedulesNow();
        if (CountEnabledSchedules() > 0) MainForm->StartSchedulerIfNeeded();
    }));
    ReloadDownloadQueue();
    ReloadCopyQueue();
    // The first look for a device; later ones come with WM_DRIVES_CHANGED.
    UpdateCopyDestination();

    LoadColumnLayout(kSchedulesLayout, vstSchedules);
    LoadColumnLayout(kDownloadQueueLayout, vstDownloadQueue);
    LoadColumnLayout(kCopyQueueLayout, vstCopyQueue);
}

TScheduleDownloadForm::~TScheduleDownloadForm() {
    // Both calls may follow those of FormCloseQuery. They then do nothing, since the first round
    // left collector_ null and batch_ empty; they matter when the window goes without a close
    // query.
    DetachCollector();
    CommitFoundVideos();
}

// --- Building ---------------------------------------------------------------------------------

QMenu* TScheduleDownloadForm::NewMenu(const char* Name, void (TScheduleDownloadForm::*Popup)(QObject*)) {
    auto* menu = new QMenu(this);
    menu->setObjectName(Name);
    // The handler runs just before the menu appears, so the enabled state of its items follows the
    // selection of that moment. The menu passes itself as the sender.
    connect(menu, &QMenu::aboutToShow, this, Bind(this, [this, menu, Popup] { (this->*Popup)(menu); }));
    return menu;
}

// The handler comes as a member pointer and receives the item as its sender. The menu owns the
// item, so nothing here has to delete it.
QAction* TScheduleDownloadForm::AddMenuItem(QMenu* Menu, const char* Name, const char* Caption,
                                            void (TScheduleDownloadForm::*Click)(QObject*)) {
    QAction* item = Menu->addAction(Caption);
    item->setObjectName(Name);
    connect(item, &QAction::triggered, this, Bind(this, [this, item, Click] { (this->*Click)(item); }));
    return item;
}

// Holds what the three lists have in common. The caller still has to add the columns and set
// OnGetText, and decides through SelectionOptions whether several rows can be selected at once.
TVirtualList* TScheduleDownloadForm::NewList(const char* Name, unsigned SelectionOptions, QMenu* Menu) {
    auto* list = new TVirtualList(this, Name);
    list->setFrameShape(QFrame::NoFrame);
    list->SetIndent(0);
    TVirtualTreeOptions options;
    options.MiscOptions = toFullRepaintOnResize | toReportMode;
    options.PaintOptions = toHideFocusRect | toShowDropmark;
    options.SelectionOptions = SelectionOptions;
    list->SetTreeOptions(options);
    list->Header()->SetOptions(hoColumnResize | hoDrag | hoOwnerDraw | hoShowHint | hoVisible);
    // All three lists share these two header handlers, whatever list their names mention, so a
    // change to them shows in every list of the window.
    list->OnHeaderDrawQueryElements = Bind(this, &TScheduleDownloadForm::vstSchedulesHeaderDrawQueryElements);
    list->OnAdvancedHeaderDraw = Bind(this, &TScheduleDownloadForm::vstSchedulesAdvancedHeaderDraw);
    // With this policy Qt emits the signal connected below instead of handling the right click
    // itself.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this,
            Bind(this, [list, Menu](const QPoint& at) { list->PopupMenuAt(*Menu, at); }));
    return list;
}

void TScheduleDownloadForm::BuildControls() {
    // The menus come first because NewList takes the menu it is to open, and the labels come after
    // the lists because each names its list as its buddy.
    pmMenu = NewMenu("pmMenu", &TScheduleDownloadForm::pmMenuPopup);
    miRunNow = AddMenuItem(pmMenu, "miRunNow", "今すぐ開始(&S)", &TScheduleDownloadForm::miRunNowClick);
    miStop = AddMenuItem(pmMenu, "miStop", "停止(&T)", &TScheduleDownloadForm::miStopClick);
    pmMenu->addSeparator();
    miModifySchedule =
        AddMenuItem(pmMenu, "miModifySchedule", "変更(&M)", &TScheduleDownloadForm::miModifyScheduleClick);
    miDeleteSchedule =
        AddMenuItem(pmMenu, "miDeleteSchedule", "削除(&D)", &TScheduleDownloadForm::miDeleteScheduleClick);

    pmDownloadQueue = NewMenu("pmDownloadQueue", &TScheduleDownloadForm::pmDownloadQueuePopup);
    miDownloadQueueDelete = AddMenuItem(pmDownloadQueue, "miDownloadQueueDelete", "削除(&D)",
                                        &TScheduleDownloadForm::miDownloadQueueDeleteClick);
    miDownloadQueueDeleteAll = AddMenuItem(pmDownloadQueue, "miDownloadQueueDeleteAll", "すべて削除(&A)",
                                           &TScheduleDownloadForm::miDownloadQueueDeleteAllClick);

    pmCopyQueue = NewMenu("pmCopyQueue", &TScheduleDownloadForm::pmCopyQueuePopup);
    miCopyQueueDelete =
        AddMenuItem(pmCopyQueue, "miCopyQueueDelete", "削除(&D)", &TScheduleDownloadForm::miCopyQueueDeleteClick);
    miCopyQueueDeleteAll = AddMenuItem(pmCopyQueue, "miCopyQueueDeleteAll", "すべて削除(&A)",
                                       &TScheduleDownloadForm::miCopyQueueDeleteAllClick);

    // No toMultiSelect here, unlike the two queues: starting and modifying a search act on the one
    // row that SelectedSchedule returns.
    vstSchedules = NewList("vstSchedules", toFullRowSelect, pmMenu);
    AddColumns(vstSchedules, kScheduleColumns);
    vstSchedules->OnGetText = Bind(this, &TScheduleDownloadForm::vstSchedulesGetText);
    vstDownloadQueue = NewList("vstDownloadQueue", toFullRowSelect | toMultiSelect, pmDownloadQueue);
    AddColumns(vstDownloadQueue, kDownloadQueueColumns);
    vstDownloadQueue->OnGetText = Bind(this, &TScheduleDownloadForm::vstDownloadQueueGetText);
    vstCopyQueue = NewList("vstCopyQueue", toFullRowSelect | toMultiSelect, pmCopyQueue);
    AddColumns(vstCopyQueue, kCopyQueueColumns);
    vstCopyQueue->OnGetText = Bind(this, &TScheduleDownloadForm::vstCopyQueueGetText);

    Label1 = Label("Label1", "お気に入り検索(&F)", vstSchedules, this);
    Label2 = Label("Label2", "ダウンロード待ち(&M)", vstDownloadQueue, this);
    Label3 = Label("Label3", "転送待ち(&C)", vstCopyQueue, this);
    lblCopyStatus = Label("lblCopyStatus", "", nullptr, this);
    lblCopyStatus->hide();

    tmTick = new TTimer(this);
    // A tick starts at most one waiting search and one queued download, so with the interval in
    // milliseconds a row of starts is spread out by two seconds each.
    tmTick->SetInterval(2000);
    tmTick->OnTimer = Bind(this, &TScheduleDownloadForm::tmTickTimer);
    tmDownloadQueueRefreshTimer = new TTimer(this);
    // Off until OnMovieFound turns it on. Its handler turns it off again, so it fires once for a
    // group of finds and not over and over.
    tmDownloadQueueRefreshTimer->SetEnabled(false);
    tmDownloadQueueRefreshTimer->SetInterval(500);
    tmDownloadQueueRefreshTimer->OnTimer = Bind(this, &TScheduleDownloadForm::tmDownloadQueueRefreshTimerTimer);
    tmAutoCopy = new TTimer(this);
    // The interval between copy passes. The timer is off during a pass, so a long copy does not
    // use up the wait before the next one.
    tmAutoCopy->SetInterval(10000);
    tmAutoCopy->OnTimer = Bind(this, &TScheduleDownloadForm::tmAutoCopyTimer);
}

// --- Layout, painting and messages ------------------------------------------------------------

void TScheduleDownloadForm::LayoutControls() {
    const int m = static_cast<int>(ScaleForDpi(5));
    // Seven margins: one at the top, and one after each of the three labels and three lists. With
    // a height of 581, labels of 15 and a margin of 5, this gives (581 - 45 - 35) / 3 = 167 for
    // each list.
    const int h = (height() - Label1->height() - Label2->height() - Label3->height() - 7 * m) / 3;
    int top = m;
    for (auto [label, list] : {std::pair{Label1, vstSchedules}, {Label2, vstDownloadQueue}, {Label3, vstCopyQueue}}) {
        label->move(m, top);
        top += label->height() + m;
        list->setGeometry(m, top, width() - 2 * m, h);
        top += h + m;
    }
    // QRect::right() is the last column inside the rectangle, so 1 is added to reach the label's
    // true edge before the gap.
    lblCopyStatus->move(Label3->geometry().right() + 1 + static_cast<int>(ScaleForDpi(10)), Label3->y());
}

void TScheduleDownloadForm::FormResize() {
    LayoutControls();
    // The stripes and the frames around the lists are painted on the window itself, so a move of
    // the lists needs the whole window drawn again.
    update();
}

void TScheduleDownloadForm::FormPaint(QPainter& Canvas) {
    // The stripes have to come first, as they fill the whole window and would cover the frames.
    // The lists have no frame of their own; the one drawn here lies around their geometry.
    DrawStripedPanel(Canvas, rect());
    for (TVirtualList* list : {vstSchedules, vstDownloadQueue, vstCopyQueue}) {
        DrawSkinFrameAround(Canvas, "Control_Frame", list->geometry(), 0, 0, 1, 0);
    }
}

void TScheduleDownloadForm::Dispatch(TMessage& Message) {
    // The messages carry no data that is used here, only the news that something changed. Each
    // handler therefore reads its whole table or looks for the device afresh.
    switch (Message.Msg) {
    case WM_SCHEDULES_CHANGED: ReloadSchedules(); break;
    case WM_DOWNLOAD_QUEUE_CHANGED: ReloadDownloadQueue(); break;
    case WM_COPY_QUEUE_CHANGED: ReloadCopyQueue(); break;
    case WM_DRIVES_CHANGED: UpdateCopyDestination(); break;
    default: break;
    }
}

void TScheduleDownloadForm::vstSchedulesHeaderDrawQueryElements(TVirtualList*, THeaderPaintInfo&,
                                                                THeaderPaintElements& Elements) {
    // Claims only the background for the handler below and leaves the other header elements to the
    // list.
    Elements = hpeBackground;
}

void TScheduleDownloadForm::vstSchedulesAdvancedHeaderDraw(TVirtualList* Sender, THeaderPaintInfo& PaintInfo,
                                                           THeaderPaintElements Elements) {
    DrawListHeaderBackground(Sender, PaintInfo, Elements);
}

// --- Favourite searches -----------------------------------------------------------------------

void TScheduleDownloadForm::ReloadSchedules() {
    // A read made at once could still find the old state of a row whose change or deletion is
    // waiting to be written.
    MainForm->GetScheduleDB()->AfterWrites(Bind(this, &TScheduleDownloadForm::ReloadSchedulesNow));
}

void TScheduleDownloadForm::ReloadSchedulesNow() {
    // The rows are filled before the node count is set, so that new nodes find their rows.
    // Invalidate is needed as well, because an equal count with other contents would not by itself
    // repaint the cells.
    MainForm->GetScheduleDB()->SelectSchedules(&scheduleRows_);
    vstSchedules->SetRootNodeCount(static_cast<unsigned>(scheduleRows_.size()));
    vstSchedules->Invalidate();
}

// Counts the rows as last loaded, not the table, so the callers reload first.
int TScheduleDownloadForm::CountEnabledSchedules() const {
    return static_cast<int>(std::count_if(scheduleRows_.begin(), scheduleRows_.end(),
                                          [](const TScheduleTableRow& row) { return row.enabled; }));
}

bool TScheduleDownloadForm::IsWaiting(std::int64_t Id) const {
    // Compares ids because the waiting queue holds copies of rows, which share no address with
    // those in scheduleRows_.
    return std::any_of(waitingSchedules_.begin(), waitingSchedules_.end(),
                       [Id](const TScheduleTableRow& row) { return row.id == Id; });
}

const TScheduleTableRow* TScheduleDownloadForm::SelectedSchedule() const {
    const TVirtualNode* node = vstSchedules->GetFirstSelected();
    // The pointer leads into scheduleRows_ and is good only until the next reload. A caller that
    // opens a dialog or waits must copy the row first.
    return node && node->Index < scheduleRows_.size() ? &scheduleRows_[node->Index] : nullptr;
}

void TScheduleDownloadForm::vstSchedulesGetText(TVirtualList*, TVirtualNode* Node, int Column, TVSTTextType,
                                                std::wstring& CellText) {
    // Painting can ask about a node whose row has just gone in a reload; the cell text is then
    // left as it came.
    if (Node->Index >= scheduleRows_.size()) return;
    const TScheduleTableRow& row = scheduleRows_[Node->Index];
    switch (Column) {
    case 0: CellText = row.name; break;
    case 1:
        // The order settles rows to which more than one case applies. A search that is running and
        // also queued again shows as running, and one that is queued shows as waiting even when it
        // has a next date.
        if (row.id == runningScheduleId_) {
            CellText = L"実行中";
        } else if (IsWaiting(row.id)) {
            CellText = L"実行待機中";
        } else if (row.enabled) {
            CellText = platform::Utf8ToWide(FormatDateTime("yyyy/mm/dd hh:nn:ss", row.next_execution));
        } else {
            CellText = L"なし";
        }
        break;
    case 2: CellText = DescribeSchedule(row.command); break;
    case 3: CellText = row.auto_copy_destination.empty() ? L"無効" : row.auto_copy_destination; break;
    case 4: CellText = std::to_wstring(row.max_count); break;
    case 5: CellText = row.format_name; break;
    default: break;
    }
}

std::wstring TScheduleDownloadForm::DescribeSchedule(const std::wstring& Command) {
    // The method names are the same ones that ExecuteSchedule tests, so a new kind of search needs
    // a branch in both. A method not known here gives an empty cell.
    const TScheduleCommandParams params = DecodedCommand(Command);
    const auto value = [&params](const wchar_t* key) { return Param(params, key); };
    const std::wstring method = value(L"Method");
    if (method == L"YouTubeCategory") {
        return platform::Format(L"YouTubeカテゴリ: %s ソート:%s 追加日:%s", value(L"Category"), value(L"Sort"),
                                value(L"Time"));
    }
    if (method == L"YouTubeSearch") {
        // Only the exact text "True" gives the circle for HD; any other value, a missing one
        // included, gives the cross. ExecuteSchedule applies the same test to the search itself.
        return platform::Format(L"YouTube検索: %s ソート:%s 動画の長さ:%s 言語:%s カテゴリ:%s 追加日:%s HD:%s",
                                value(L"Query"), value(L"Sort"), value(L"Duration"), value(L"Language"),
                                value(L"Category"), value(L"Uploaded"),
                                value(L"HD") == L"True" ? L"\u25CB" : L"\u00D7");
    }
    if (method == L"NicoSearch") {
        // Everything but "Keyword" is described as a tag search, which matches how ExecuteSchedule
        // chooses the search type.
        return platform::Format(L"ニコニコ動画検索: %s %s %s",
                                value(L"Type") == L"Keyword" ? L"キーワード検索" : L"タグ検索", value(L"Query"),
                                value(L"Sort"));
    }
    return std::wstring();
}

void TScheduleDownloadForm::EnqueueSchedule(const TScheduleTableRow& Row) {
    // The queue takes a copy, so a run that waits keeps the settings it was queued with even if
    // the search is changed or deleted meanwhile.
    waitingSchedules_.push_back(Row);
    tmTick->SetEnabled(true);
}

void TScheduleDownloadForm::tmTickTimer(QObject*) {
    RunUnlessInside(inTick_, [this] {
        // Whether a search waits is worked out while its cell is painted, so the list has to be
        // repainted for the text to follow the queue.
        if (!waitingSchedules_.empty()) vstSchedules->Invalidate();
        // One search at a time: collector_ stays set until the thread has reported its end, and
        // the run fields have room for a single search.
        if (!collector_ && !waitingSchedules_.empty()) {
            // Copied before pop_front destroys the element.
            const TScheduleTableRow row = waitingSchedules_.front();
            waitingSchedules_.pop_front();
            ExecuteSchedule(row);
            vstSchedules->Invalidate();
        }
        // Runs on every tick, also while a search is still going, so downloads can start before
        // the search has ended.
        StartQueuedDownload();
    });
}

void TScheduleDownloadForm::ExecuteSchedule(const TScheduleTableRow& Row) {
    const TScheduleCommandParams params = DecodedCommand(Row.command);
    const auto text = [&params](const wchar_t* key) { return Param(params, key); };
    const auto narrow = [&text](const wchar_t* key) { return ToAnsiString(text(key)); };
    // These fields are set before the collector starts, because OnMovieFound stamps the format and
    // the copy destination on each row it queues and stops at the maximum count.
    runMaxCount_ = Row.max_count;
    runFormatName_ = Row.format_name;
    runningScheduleId_ = Row.id;
    runCopyDestination_ = Row.auto_copy_destination;
    // Allows this run one box about a missing format; StartQueuedDownload clears the flag once the
    // box has been shown.
    reportErrors_ = true;

    const std::wstring method = text(L"Method");
    if (method == L"YouTubeCategory") {
        // The parameters are all set before StartCollector, which resumes the thread, so the
        // thread does not run while they are still being written.
        TYoutubeCollectorThread* thread = CollectorFactory().NewYoutubeCollector();
        thread->SetCategoryParameters(narrow(L"Category"), narrow(L"Sort"), narrow(L"Time"));
        StartCollector(thread);
    } else if (method == L"YouTubeSearch") {
        TYoutubeCollectorThread* thread = CollectorFactory().NewYoutubeCollector();
        thread->SetSearchParameters(WideString(text(L"Query")), WideString(), WideString(), WideString(),
                                    narrow(L"Sort"), narrow(L"Duration"), narrow(L"Language"), narrow(L"Category"),
                                    narrow(L"Uploaded"), text(L"HD") == L"True");
        StartCollector(thread);
    } else if (method == L"NicoSearch") {
        TNicoCollectorThread* thread = CollectorFactory().NewNicoCollector();
        // 0 stands for a keyword search and 1 for every other text, so a command without a "Type"
        // searches by tag.
        thread->SearchType = text(L"Type") == L"Keyword" ? 0 : 1;
        thread->SetQuery(WideString(text(L"Query")));
        thread->SetSort(narrow(L"Sort"));
        StartCollector(thread);
    }
}

void TScheduleDownloadForm::StartCollector(TMovieCollectorBaseThread* Thread) {
    // The count of finds belongs to one run. The caller makes sure that no collector is active,
    // since the pointer to it would be overwritten on the next step.
    runCount_ = 0;
    collector_ = Thread;
    // The thread deletes itself when it ends, so collector_ must be forgotten in the end event and
    // not used after it.
    Thread->FreeOnTerminate = true;
    Thread->OnMovieFound = Bind(this, &TScheduleDownloadForm::OnMovieFound);
    Thread->OnTerminate = Bind(this, &TScheduleDownloadForm::OnCollectorTerminate);
    // Last of the thread's setup: once resumed it may report a video or its end at any time, and
    // both handlers must be in place by then.
    Thread->Resume();
    tmTick->SetEnabled(true);
}

void TScheduleDownloadForm::OnCollectorTerminate(TThread* Sender) {
    // The end of a collector that is no longer the current one must not clear the state of the one
    // that is.
    if (Sender != collector_) return;
    // Writes the last finds now instead of leaving them to the refresh timer.
    CommitFoundVideos();
    runningScheduleId_ = -1;
    // From here on the tick is free to start the next waiting search.
    collector_ = nullptr;
    vstSchedules->Invalidate();
}

void TScheduleDownloadForm::DetachCollector() {
    if (!collector_) return;
    TMovieCollectorBaseThread* collector = collector_;
    // The lambda holds the thread's pointer and not the window, so it needs nothing from a window
    // about to go. The thread is not waited for; it frees itself when it ends.
    collector->Detach([collector] { collector->OnMovieFound = nullptr; });
    collector_ = nullptr;
}

void TScheduleDownloadForm::pmMenuPopup(QObject*) {
    const TScheduleTableRow* row = SelectedSchedule();
    for (QAction* item : {miModifySchedule, miDeleteSchedule, miRunNow}) item->setEnabled(row != nullptr);
    // Off unless the selected row turns out to be the running one, because miStopClick stops the
    // current collector without looking at the selection.
    miStop->setEnabled(false);
    if (!row) return;
    if (IsWaiting(row->id)) miRunNow->setEnabled(false);
    if (row->id == runningScheduleId_) {
        miRunNow->setEnabled(false);
        miStop->setEnabled(true);
    }
}

void TScheduleDownloadForm::miRunNowClick(QObject*) {
    const TScheduleTableRow* row = SelectedSchedule();
    if (!row) return;
    // Only queues the search. The tick starts it, at once if no collector is active or after the
    // one that is.
    EnqueueSchedule(*row);
    ReloadSchedules();
}

void TScheduleDownloadForm::miStopClick(QObject*) {
    if (!collector_) return;
    // Its end event stays: the row shows the search running until it has ended.
    collector_->OnMovieFound = nullptr;
    // Only asks the thread to end, so collector_ stays set until OnCollectorTerminate. Videos
    // found before the stop are kept and are committed there.
    collector_->Terminate();
}

void TScheduleDownloadForm::miModifyScheduleClick(QObject*) {
    const TScheduleTableRow* selected = SelectedSchedule();
    if (!selected) return;
    // A copy: the lists may be reloaded while the dialog is open.
    TScheduleTableRow row = *selected;
    const FormPtr<TAddScheduleForm> dialog(new TAddScheduleForm(this));
    // Automatic copying is enabled in the dialog only when the search's format is found among the
    // loaded formats, by title and regardless of case, and is of the PSP type. A title no longer
    // in the list leaves it disabled.
    if (std::any_of(formats_.begin(), formats_.end(), [&row](const TFormatItem& format) {
            return format.Type == ftPsp &&
                   platform::SameTextIgnoreCaseW(platform::Utf8ToWide(format.Title), row.format_name);
        })) {
        dialog->EnableAutoCopy();
    }
    dialog->SetScheduleName(row.name);
    dialog->SetWeekFlags(row.week_flag);
    dialog->SetAutoExecute(row.enabled);
    dialog->SetAutoCopyDestination(row.auto_copy_destination);
    dialog->SetStartTime(row.start_time);
    // Nothing is undone on cancel, since the dialog was filled from the copy and neither the list
    // nor the database has changed.
    if (dialog->ShowModal() != mrOk) return;
    row.name = dialog->GetScheduleName();
    row.week_flag = dialog->GetWeekFlags();
    row.enabled = dialog->chbAutoExecute->isChecked();
    row.auto_copy_destination = dialog->GetAutoCopyDestination();
    row.start_time = dialog->GetStartTime();
    // Has to come after the new days, time and enabled flag are in the row and before the write,
    // so that the plan saved with the row is the new one.
    CalcNextExecution(row);
    // The list changes only once the write has succeeded, so after a failure it still shows the
    // old values. The count comes after the reload because this change may have enabled the first
    // search, for which the scheduler must be running.
    MainForm->GetScheduleDB()->UpdateSchedule(row, Bind(this, [this](const Exception* failure) {
                                                  if (failure) {
                                                      Application->ShowException(*failure);
                                                      return;
                                                  }
                                                  ReloadSchedulesNow();
                                                  if (CountEnabledSchedules() > 0) MainForm->StartSchedulerIfNeeded();
                                              }));
}

void TScheduleDownloadForm::miDeleteScheduleClick(QObject*) {
    // Each search its own delete and transaction: the searches are few.
    const std::shared_ptr<TScheduleDB> db = MainForm->GetScheduleDB();
    // The ids are gathered in full before the first delete. The reload afterwards waits behind
    // these deletes, so it cannot bring the rows back unless the database kept them.
    for (const std::int64_t id : RowIds(vstSchedules, scheduleRows_, true)) db->DeleteSchedule(id);
    ReloadSchedules();
}

// --- The download queue -----------------------------------------------------------------------

void TScheduleDownloadForm::ReloadDownloadQueue() {
    // The list shows only what the file holds.
    CommitFoundVideos();
    // Placed behind the commit just made and behind deletes still under way, so neither missing
    // finds nor rows already given up appear in the list.
    MainForm->GetScheduleDB()->AfterWrites(Bind(this, [this] {
        MainForm->GetScheduleDB()->SelectDownloadQueue(&downloadRows_);
        vstDownloadQueue->SetRootNodeCount(static_cast<unsigned>(downloadRows_.size()));
        vstDownloadQueue->Invalidate();
    }));
}

void TScheduleDownloadForm::OnMovieFound(TThread*, const TMovieEntry& Entry, bool& Continue) {
    TDownloadHistory::Record record{Entry.Url, TDateTime()};
    // Videos already downloaded are left out before the counter moves, so they do not use up the
    // search's maximum.
    if (MainForm->GetDownloadHistory()->Find(&record)) return;
    // With a maximum of 2 the first two new videos get the counts 0 and 1 and are queued. The
    // third gets 2, is not queued and ends the search. A maximum of 0 ends it at the first new
    // video.
    const std::int32_t count = runCount_++;
    if (count >= runMaxCount_) {
        Continue = false;
        return;
    }
    TDownloadTableRow row;
    row.title = Entry.Title;
    row.duration = Entry.Duration;
    row.description = Entry.Description;
    row.url = ToAnsiString(Entry.Url);
    // The format and the destination are stored with the row, so a later change to the search does
    // not touch videos already queued.
    row.format_name = runFormatName_;
    row.auto_copy_destination = runCopyDestination_;
    const std::shared_ptr<TScheduleDB> db = MainForm->GetScheduleDB();
    // A burst of finds is one transaction, committed by the reload its timer makes (or earlier, by
    // another write of the connection).
    if (!db->InBatch()) {
        // The number goes into the completion so that FoundVideosLost can tell repeated failures
        // of one batch from the failure of a new one.
        const int batch = ++batches_;
        db->BeginBatch(Bind(this, [this, batch](const Exception* failure) {
            if (failure) FoundVideosLost(batch, *failure);
        }));
        // Kept so that CommitFoundVideos ends the batch on the same database object that began it.
        batch_ = db;
    }
    db->AddDownloadQueue(row);
    // One reload for a burst of finds.
    tmDownloadQueueRefreshTimer->SetEnabled(true);
}

void TScheduleDownloadForm::FoundVideosLost(int Batch, const Exception& Failure) {
    // Once a batch: its later inserts fail as well.
    if (Batch == lostBatch_) return;
    // Noted before the box is shown, because further failures of the same batch can arrive while
    // the box is open.
    lostBatch_ = Batch;
    // The search that found them ends, as after a refused insert.
    miStopClick(miStop);
    Application->ShowException(Failure);
}

void TScheduleDownloadForm::CommitFoundVideos() {
    // Held here, not asked of the main window: the window's end commits too.
    const std::shared_ptr<TScheduleDB> db = std::move(batch_);
    // Null when no find has opened a batch since the last commit. The move has emptied batch_, so
    // calling this again is harmless and a later find starts a new batch.
    if (db) db->CommitBatch();
}

void TScheduleDownloadForm::tmDownloadQueueRefreshTimerTimer(QObject*) {
    // Off before the reload, so that a find arriving afterwards can turn it on for the next group.
    tmDownloadQueueRefreshTimer->SetEnabled(false);
    ReloadDownloadQueue();
}

const TFormatItem* TScheduleDownloadForm::FindFormat(const std::wstring& Title) const {
    // The first title that matches wins, with case ignored. A null result makes
    // StartQueuedDownload drop the row, so renaming a format affects videos already queued under
    // its old title.
    const auto found = std::find_if(formats_.begin(), formats_.end(), [&Title](const TFormatItem& format) {
        return platform::SameTextIgnoreCaseW(platform::Utf8ToWide(format.Title), Title);
    });
    return found == formats_.end() ? nullptr : &*found;
}

void TScheduleDownloadForm::StartQueuedDownload() {
    // One at a time: the host limits count a task only once the task list has it.
    if (startPending_) return;
    // Takes the first row in list order whose host still has room, passing over the others. If two
    // rows belong to a full host and the third to another host, the third is chosen, so one busy
    // host does not hold up the queue.
    const TVirtualNode* chosen = vstDownloadQueue->GetFirst();
    while (chosen && (chosen->Index >= downloadRows_.size() ||
                      !TranscodingForm->IsHostBelowLimit(downloadRows_[chosen->Index].url))) {
        chosen = vstDownloadQueue->GetNext(chosen);
    }
    // Nothing can start now; the rows stay and the next tick looks again.
    if (!chosen) return;
    // A copy, and found again by its id: a box below lets the reload replace the rows.
    const TDownloadTableRow row = downloadRows_[chosen->Index];
    const std::shared_ptr<TScheduleDB> db = MainForm->GetScheduleDB();

    if (const TFormatItem* format = FindFormat(row.format_name)) {
        // Filled completely here, with its own copy of the format, because the completion below
        // keeps the request and may run after this call has returned.
        TTaskRequest request;
        request.Title = row.title;
        request.Url = row.url;
        request.StartNow = true;
        request.FormatGiven = true;
        request.Format = *format;
        request.OnEvent = Bind(this, &TScheduleDownloadForm::OnTaskFinished);
        // The only destination text acted on here. Any other, the empty one included, leaves the
        // request's copy settings at their defaults.
        if (row.auto_copy_destination == L"PSP") {
            // The task engine leaves the copying to the transfer queue.
            request.NoAutoCopy = true;
            // The mark by which OnTaskFinished knows that the output belongs in the copy queue.
            request.ScheduleTransferMode = 1;
        }
        // The task comes once its row has left the file, so that no row becomes two tasks.
        startPending_ = true;
        // startPending_ is set before this call because the completion clears it; in the other
        // order a completion that ran at once would be overwritten and no further download would
        // start.
        db->DeleteDownloadQueue(row.id, Bind(this, [this, request](const Exception* failure) {
                                    // Cleared on both paths, or a single failure would stop the
                                    // queue for good.
                                    startPending_ = false;
                                    if (failure) {
                                        QueuedRowKept(*failure);
                                    } else {
                                        downloadQueueRefusals_.Reset();
                                        TranscodingForm->AddTaskRequest(request);
                                    }
                                }));
        // No reload follows a successful delete, so the row is taken out of the list here;
        // otherwise a later tick would choose it again.
        RemoveRows(vstDownloadQueue, downloadRows_, {row.id});
        return;
    }

    // Without its format the row cannot become a task, so it is dropped, with one box for the run.
    // If a search queued 20 videos in a missing format, the first shows the box and the other 19
    // go silently, one a tick.
    if (reportErrors_) {
        tmTick->SetEnabled(false);
        platform::ShowMessageBox("指定された変換フォーマットが見つかりません。", "エラー",
                                 platform::MB_ICONERROR | platform::MB_OK);
        reportErrors_ = false;
        tmTick->SetEnabled(true);
    }
    // Removed even though nothing was started: left in place, the row would be chosen again on
    // every tick and keep later rows waiting. The id still names it if a reload ran while the box
    // was open.
    db->DeleteDownloadQueue(row.id, Bind(this, [this](const Exception* failure) {
                                if (failure) {
                                    QueuedRowKept(*failure);
                                } else {
                                    downloadQueueRefusals_.Reset();
                                }
                            }));
    RemoveRows(vstDownloadQueue, downloadRows_, {row.id});
}

void TScheduleDownloadForm::QueuedRowKept(const Exception& Failure) {
    // The row was already taken out of the list, and this brings it back from the database. A
    // later tick then tries it again, so FirstRefusal is asked before a box is shown: a delete
    // that keeps failing would otherwise bring one with every attempt.
    ReloadDownloadQueue();
    // The tick's box, though it comes after the tick: the tick waits while it is open.
    if (reportErrors_ && downloadQueueRefusals_.FirstRefusal(Failure)) ShowUnderMark(inTick_, Failure);
}

TWriteDone TScheduleDownloadForm::UsersDeleteDone(TRefusalNotice& Refusals) {
    // Forgets refusals already shown by a timer's work, so that a failure of the user's own
    // command is reported even if the same one was seen before.
    Refusals.Reset();
    // The notice is held by reference and used when the delete has ended, so it must live as long
    // as the window; the callers pass members of it.
    return Bind(this, [&Refusals](const Exception* failure) {
        if (!failure) {
            Refusals.Reset();
        } else if (Refusals.FirstRefusal(*failure)) {
            Application->ShowException(*failure);
        }
    });
}

void TScheduleDownloadForm::vstDownloadQueueGetText(TVirtualList*, TVirtualNode* Node, int Column, TVSTTextType,
                                                    std::wstring& CellText) {
    if (Node->Index >= downloadRows_.size()) return;
    const TDownloadTableRow& row = downloadRows_[Node->Index];
    switch (Column) {
    case 0: CellText = row.title; break;
    case 1: CellText = row.duration; break;
    case 2: CellText = row.description; break;
    case 3: CellText = WidenString(row.url); break;
    default: break;
    }
}

void TScheduleDownloadForm::pmDownloadQueuePopup(QObject*) {
    // With nothing selected DeleteRows would have no ids to work on.
    miDownloadQueueDelete->setEnabled(vstDownloadQueue->SelectedCount() > 0);
    miDownloadQueueDeleteAll->setEnabled(vstDownloadQueue->RootNodeCount() > 0);
}

void TScheduleDownloadForm::miDownloadQueueDeleteClick(QObject*) {
    DeleteRows(vstDownloadQueue, downloadRows_, true, &TScheduleDB::DeleteDownloadQueueRows,
               UsersDeleteDone(downloadQueueRefusals_));
    ReloadDownloadQueue();
}

void TScheduleDownloadForm::miDownloadQueueDeleteAllClick(QObject*) {
    // Deletes the ids of the rows now in the list and does not empty the table, so videos found
    // but not yet listed stay queued.
    DeleteRows(vstDownloadQueue, downloadRows_, false, &TScheduleDB::DeleteDownloadQueueRows,
               UsersDeleteDone(downloadQueueRefusals_));
    ReloadDownloadQueue();
}

// --- Tasks and the transfer queue -------------------------------------------------------------

void TScheduleDownloadForm::OnTaskFinished(TTask* Task, int Event) {
    // A task that ends in another way changes nothing here. Its row left the download queue before
    // it started, and it does not enter the history, so a later search can find the video again.
    if (Event != teTaskCompleted) return;
    if (Task->Request.ScheduleTransferMode == 1) {
        const std::vector<std::wstring> files = Task->OutputFiles;
        for (const std::wstring& path : files) {
            const std::wstring extension = ExtractFileExtW(path);
            // Only a video gets a row of its own. Other output is copied along with it if it
            // shares the base name: for movie.mp4 and movie.jpg there is one row, and
            // ListCompanionFiles picks up both.
            if (!platform::SameTextIgnoreCaseW(extension, L".mp4") &&
                !platform::SameTextIgnoreCaseW(extension, L".avi")) {
                continue;
            }
            TCopyTableRow row;
            row.file_name = ExtractFileNameW(path);
            row.destination = L"PSP";
            row.path = path;
            row.date = Now();
            MainForm->GetScheduleDB()->AddCopyQueue(row);
        }
    }
    // Posted and not called, so the reload happens later from the event loop. It goes out for
    // every completed task, also for one that added no row.
    PostFormMessage(this, WM_COPY_QUEUE_CHANGED, 0, 0);
    // From now on OnMovieFound passes over this address.
    MainForm->GetDownloadHistory()->Add({WidenString(Task->GetUrl()), Now()});
}

void TScheduleDownloadForm::ReloadCopyQueue() {
    MainForm->GetScheduleDB()->AfterWrites(Bind(this, [this] {
        MainForm->GetScheduleDB()->SelectCopyQueue(&copyRows_);
        vstCopyQueue->SetRootNodeCount(static_cast<unsigned>(copyRows_.size()));
        vstCopyQueue->Invalidate();
    }));
}

void TScheduleDownloadForm::UpdateCopyDestination() {
    TDetectPsp detect;
    // A PSP drive is preferred; a memory stick is looked for only when there is none.
    std::wstring root = detect.FindPspDrive();
    AnsiString caption;
    if (!root.empty()) {
        caption = FormatString("PSP (%s)", ToAnsiString(root));
    } else {
        root = detect.FindMemoryStickDrive();
        if (!root.empty()) caption = FormatString("PSP メモリースティック (%s)", ToAnsiString(root));
    }
    // Empty when neither was found, which is how tmAutoCopyTimer tells that there is no device.
    deviceRoot_ = root;
    lblCopyStatus->setText(QString::fromStdString(caption));
    lblCopyStatus->adjustSize();
}

void TScheduleDownloadForm::tmAutoCopyTimer(QObject*) {
    // Off from here until the pass has ended, its box closed: the pass ends at its first refused
    // write, as when a write raised.
    if (inAutoCopy_ || copyRows_.empty()) return;
    // Flag and timer are both restored by EndCopyPass alone, so each path from here has to end
    // there.
    inAutoCopy_ = true;
    tmAutoCopy->SetEnabled(false);
    if (!deviceRoot_.empty()) {
        // May return while the pass is still going on; its end comes through the completion handed
        // to WriteInTurn.
        ProcessCopyQueue();
        return;
    }
    // No device: every failure mark goes, the marks asked for all at once, so that they are made
    // whatever closes meanwhile.
    std::vector<TDatabaseWrite> clears;
    // Takes every row, failed or not. Status 0 with an empty message makes each show as waiting.
    for (const std::int64_t id : RowIds(vstCopyQueue, copyRows_, false)) {
        clears.push_back(TScheduleDB::UpdateCopyQueueStatusWrite(id, 0, L""));
    }
    MainForm->GetScheduleDB()->WriteInTurn(std::move(clears),
                                           Bind(this, [this](const Exception* failure) { EndCopyPass(failure); }));
}

void TScheduleDownloadForm::ProcessCopyQueue() {
    // Joined without a separator, so the root must already end in one: "X:/" becomes "X:/VIDEO/".
    const std::wstring destination = deviceRoot_ + L"VIDEO/";
    // A copy: the copy's wait runs the loop, where a reload may replace the rows.
    const auto rows = std::make_shared<const std::vector<TCopyTableRow>>(copyRows_);
    // For each row the function below does the copying itself and returns the write that records
    // the outcome, or nothing when there is none to record. The rows are held by a shared pointer
    // because the pass can outlast this call.
    WriteInTurn(
        AliveToken(), MainForm->GetScheduleDB(), rows->size(),
        [this, rows, destination](std::size_t index) -> std::optional<TDatabaseWrite> {
            const TCopyTableRow& row = (*rows)[index];
            std::vector<std::wstring> files;
            ListCompanionFiles(row.path, files);
            // A video that has gone leaves its row waiting.
            if (files.empty()) return std::nullopt;
            const std::uint64_t total = CompanionBytes(files);
            // The copy makes a missing "VIDEO/" on the device, whose room is what counts then.
            const std::wstring asked = DirectoryExistsW(destination) ? destination : deviceRoot_;
            // Asked anew for each row, since the files copied for the row before have taken up
            // room.
            const std::optional<std::uint64_t> available = platform::FreeBytesForCaller(platform::WideToUtf8(asked));
            if (!available) {
                return TScheduleDB::UpdateCopyQueueStatusWrite(row.id, kCopyFailed,
                                                               L"転送先の空き容量を取得できません。");
            }
            // Room that is exactly enough is accepted. A row that fails keeps its message and
            // stays in the queue, so a later pass tries it again.
            if (*available < total) {
                return TScheduleDB::UpdateCopyQueueStatusWrite(row.id, kCopyFailed, L"転送先の空き容量が足りません。");
            }
            if (RunShellFileOperation(this, files, destination, FO_COPY, kCopyFlags) != 0) {
                return TScheduleDB::UpdateCopyQueueStatusWrite(row.id, kCopyFailed, L"転送エラー");
            }
            // Reached only after the copy reported success, so a video leaves the queue no earlier
            // than that.
            return TScheduleDB::DeleteCopyQueueWrite(row.id);
        },
        [this](const Exception* failure) { EndCopyPass(failure); });
}

void TScheduleDownloadForm::EndCopyPass(const Exception* Failure) {
    // Both kinds of pass end here, the copying one and the one that only clears marks. The reload
    // shows the new marks and drops the rows that were copied.
    ReloadCopyQueue();
    if (!Failure) {
        // After a clean pass the next failure counts as new and is shown again.
        copyQueueRefusals_.Reset();
    } else if (copyQueueRefusals_.FirstRefusal(*Failure)) {
        // The pass's box holds the timer as the pass did.
        Application->ShowException(*Failure);
    }
    // Flag and timer come back last, after any box has closed, so no new pass can begin behind it.
    inAutoCopy_ = false;
    tmAutoCopy->SetEnabled(true);
}

void TScheduleDownloadForm::ListCompanionFiles(const std::wstring& Path, std::vector<std::wstring>& Files) {
    const std::wstring folder = ExtractFilePathW(Path);
    // The base name is compared as plain text and only the rest as a pattern, so a "*" or "?" in a
    // title has no special meaning. For movie.mp4, movie.jpg leaves ".jpg" and is taken, while
    // movie2.mp4 leaves "2.mp4" and is not.
    const std::wstring base = ExtractFileBaseNameW(Path);
    for (const platform::FoundFile& entry : platform::FindFiles(platform::WideToUtf8(folder) + "*")) {
        const std::wstring name = platform::Utf8ToWide(entry.Name);
        // The comparison must stay first: it fails for a name shorter than the base, for which the
        // substr after it would throw.
        if (name.compare(0, base.size(), base) == 0 &&
            platform::MatchesWildcard(std::wstring_view(name).substr(base.size()), L".*")) {
            Files.push_back(folder + name);
        }
    }
}

void TScheduleDownloadForm::vstCopyQueueGetText(TVirtualList*, TVirtualNode* Node, int Column, TVSTTextType,
                                                std::wstring& CellText) {
    if (Node->Index >= copyRows_.size()) return;
    const TCopyTableRow& row = copyRows_[Node->Index];
    switch (Column) {
    case 0: CellText = row.file_name; break;
    // A message is shown only together with the failed status; a message left on a row with
    // another status stays hidden.
    case 1: CellText = row.status == kCopyFailed ? row.message : kWaitingForCopy; break;
    case 2: CellText = row.destination; break;
    case 3: CellText = row.path; break;
    default: break;
    }
}

void TScheduleDownloadForm::pmCopyQueuePopup(QObject*) {
    miCopyQueueDelete->setEnabled(vstCopyQueue->SelectedCount() > 0);
    miCopyQueueDeleteAll->setEnabled(vstCopyQueue->RootNodeCount() > 0);
}

void TScheduleDownloadForm::miCopyQueueDeleteClick(QObject*) {
    // Shares its refusal notice with the copy pass, so a delete by the user also lets the next
    // failed pass show its box again.
    DeleteRows(vstCopyQueue, copyRows_, true, &TScheduleDB::DeleteCopyQueueRows, UsersDeleteDone(copyQueueRefusals_));
    ReloadCopyQueue();
}

void TScheduleDownloadForm::miCopyQueueDeleteAllClick(QObject*) {
    // Works on the ids of the rows listed at this moment, as in the download queue; a row added by
    // a task that finishes later is kept.
    DeleteRows(vstCopyQueue, copyRows_, false, &TScheduleDB::DeleteCopyQueueRows, UsersDeleteDone(copyQueueRefusals_));
    ReloadCopyQueue();
}

// --- Closing ----------------------------------------------------------------------------------

void TScheduleDownloadForm::FormCloseQuery(bool&) {
    // First: a layout that cannot be written must not leave the search reporting to the window.
    DetachCollector();
    // After the collector has been detached, so that no further find opens a batch behind this
    // commit. The finds made so far are kept and are downloaded when the queue is next worked on.
    CommitFoundVideos();
    SaveColumnLayout(kSchedulesLayout, vstSchedules);
    SaveColumnLayout(kDownloadQueueLayout, vstDownloadQueue);
    SaveColumnLayout(kCopyQueueLayout, vstCopyQueue);
}
