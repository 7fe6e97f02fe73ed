/*
 * Lists the video files found in the browser cache and lets the user preview, play, save or
 * convert them. Refresh starts a walk on a worker that delivers entries into Items, and rows are
 * added in batches; a row holds no data of its own, its index is its place in Items. Focusing a
 * row while the preview is switched on starts a converter thread, and PreviewMap remembers for
 * each URL whether a preview is pending or where its file lies. Closing detaches the threads
 * before it deletes the preview files, so that no late result adds another one.
 */
#include "app/ui/browser/FormIECacheViewer.h"

#include <algorithm>
#include <array>

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QShortcut>

#include "app/browser/ThreadEnumIECache.h"
#include "app/foundation/ConfigManager.h"
#include "app/foundation/DesktopOpen.h"
#include "app/foundation/FileUtilsA.h"
#include "app/foundation/Utility.h"
#include "app/tasks/MakePreviewThread.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/RunShellFileOperation.h"
#include "app/ui/SkinDraw.h"
#include "app/ui/SkinResource.h"
#include "app/ui/WindowHelpers.h"
#include "app/ui/controls/KxPaintButton.h"
#include "common/UrlCracker.h"
#include "common/ValidFileName.h"
#include "platform/debug/DebugTrace.h"
#include "platform/fs/ShellFileOperation.h"
#include "platform/gui/FileDialogs.h"
#include "platform/gui/Image.h"
#include "platform/process/DetachedStart.h"
#include "platform/text/Encoding.h"
#include "platform/text/Format.h"
#include "platform/thread/MainThread.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/PathUtils.h"

TIECacheViewerForm* IECacheViewerForm = nullptr;

namespace {

constexpr QSize kDesignClient(716, 291);
// Both the size of the picture that is drawn and the proportion, 4:3, that ArrangeControls keeps
// when it shrinks the preview.
constexpr QSize kPreviewSize(320, 240);
constexpr int kButtonTop = 5;
// Stands in PreviewMap in place of a file name while a preview is being made, so it must differ
// from any real path.
constexpr const char* kPending = "...";

struct ColumnEntry {
    const char* caption;
    int width;
    TAlignment alignment;
};

// The order is shared with two other places: vstListViewGetText switches on the column's index,
// and the sort key is that index plus one. Inserting a column means changing both.
constexpr std::array<ColumnEntry, 7> kColumns{{
    {"URL", 200, taLeftJustify},
    {"ファイル名", 200, taLeftJustify},
    {"サイズ", 100, taRightJustify},
    {"最終同期日時", 150, taLeftJustify},
    {"最終アクセス日時", 150, taLeftJustify},
    {"最終更新日時", 150, taLeftJustify},
    {"有効期限日時", 150, taLeftJustify},
}};

const std::vector<platform::FileDialogFilter> kSaveFilters = {{"FLVファイル(*.flv)", false, {"*.flv"}},
                                                              {"すべてのファイル(*.*)", false, {}}};

// The hourglass while it lives, the cursor before it afterwards, however the scope is left.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack, so each push here needs exactly the one pop in the
    // destructor.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    // A copy would pop the stack a second time in its own destructor.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Paths are UTF-8 in this program and wide in the shell operation, so both are converted here. The
// event loop may run during the copy, so callers must not hold pointers into Items across it.
int CopyFile(QWidget* owner, const AnsiString& source, const AnsiString& target, unsigned flags) {
    return RunShellFileOperation(owner, platform::Utf8ToWide(source), platform::Utf8ToWide(target), platform::FO_COPY,
                                 flags);
}

}  // namespace

// ArrangeControls comes after the builders because it reads the sizes of the buttons and moves the
// list. The buttons are built before the list, whose focus handler asks pbtnShowPreview for its
// state.
TIECacheViewerForm::TIECacheViewerForm(QWidget* owner)
    : TForm(owner, "IECacheViewerForm"),
      vstListView(new TVirtualList(this, "vstListView")),
      imgPreview(new TImage(this)),
      pmCacheView(new QMenu(this)) {
    SetCaption("IECacheViewerForm");
    // FormPaint covers every pixel: nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kDesignClient);
    ApplyVistaFont(this);

    BuildButtons();
    BuildListView();
    BuildMenu();
    imgPreview->setObjectName("imgPreview");
    imgPreview->SetStretch(true);
    // Hidden until the preview is switched on; ArrangeControls then gives the list the full width.
    imgPreview->hide();
    ArrangeControls();

    // Alt+P toggles the preview wherever the focus is in the main window, while this tab shows.
    previewShortcut_ = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_P), this);
    previewShortcut_->setContext(Qt::WindowShortcut);
    connect(previewShortcut_, &QShortcut::activated, this,
            Bind(this, [this] { pbtnShowPreviewClick(pbtnShowPreview); }));
}

// The workers' handlers are bound to this window, so they are cut off before its members go.
TIECacheViewerForm::~TIECacheViewerForm() { DetachThreads(); }

// --- Building and painting ----------------------------------------------------------------------

void TIECacheViewerForm::BuildButtons() {
    // Each entry holds a reference to the member pointer, so the assignment in the loop fills the
    // member itself. The click and paint handlers are member pointers, bound to the form there.
    const struct {
        TKxPaintButton*& button;
        const char* name;
        QSize size;
        void (TIECacheViewerForm::*click)(QObject*);
        void (TIECacheViewerForm::*paint)(QObject*, TKxButtonState, QPainter&);
    } buttons[] = {
        {pbtnRefresh,
         "pbtnRefresh",
         {60, 22},
         &TIECacheViewerForm::btnRefresh_Click,
         &TIECacheViewerForm::pbtnRefreshPaint},
        {pbtnCancel,
         "pbtnCancel",
         {60, 22},
         &TIECacheViewerForm::btnCancel_Click,
         &TIECacheViewerForm::pbtnCancelPaint},
        {pbtnShowPreview,
         "pbtnShowPreview",
         {125, 18},
         &TIECacheViewerForm::pbtnShowPreviewClick,
         &TIECacheViewerForm::pbtnShowPreviewPaint},
    };
    for (const auto& entry : buttons) {
        entry.button = new TKxPaintButton(this);
        entry.button->setObjectName(entry.name);
        entry.button->resize(entry.size);
        entry.button->OnClick = Bind(this, entry.click);
        entry.button->OnPaint = Bind(this, entry.paint);
    }
    // There is nothing to stop until a walk runs; btnRefresh_Click and ShowIdle switch the two
    // buttons against each other.
    pbtnCancel->setEnabled(false);
}

// No node data is reserved: a row's Index is looked up in Items. That is why sorting needs only a
// repaint, and why handlers compare the index with the size before they use it.
void TIECacheViewerForm::BuildListView() {
    vstListView->setFrameShape(QFrame::NoFrame);
    vstListView->SetIndent(0);
    TVirtualTreeOptions options;
    options.MiscOptions = toFullRepaintOnResize | toReportMode;
    options.PaintOptions = toShowHorzGridLines;
    options.SelectionOptions = toFullRowSelect | toMultiSelect;
    vstListView->SetTreeOptions(options);
    // Every row has the default height: the list measures one row per layout, not each row it
    // paints, which shaped the texts of every shown cell again after each batch of rows.
    vstListView->setUniformRowHeights(true);

    TVTHeader* header = vstListView->Header();
    header->SetHeight(20);
    header->SetOptions(hoColumnResize | hoDblClickResize | hoDrag | hoOwnerDraw | hoVisible);
    for (const ColumnEntry& entry : kColumns) {
        TVirtualTreeColumn* column = header->AddColumn();
        column->SetText(entry.caption);
        column->SetWidth(entry.width);
        column->SetAlignment(entry.alignment);
    }

    vstListView->OnGetText = Bind(this, &TIECacheViewerForm::vstListViewGetText);
    vstListView->OnHeaderClick = Bind(this, &TIECacheViewerForm::vstListViewHeaderClick);
    vstListView->OnFocusChanged = Bind(this, &TIECacheViewerForm::vstListViewFocusChanged);
    vstListView->OnDblClick = Bind(this, &TIECacheViewerForm::vstListViewDblClick);
    vstListView->OnHeaderDrawQueryElements = Bind(this, &TIECacheViewerForm::vstListViewHeaderDrawQueryElements);
    vstListView->OnAdvancedHeaderDraw = Bind(this, &TIECacheViewerForm::vstListViewAdvancedHeaderDraw);

    // The list reports right clicks in its own coordinates, and the menu is opened through the
    // list at that point.
    vstListView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(vstListView, &QWidget::customContextMenuRequested, this,
            Bind(this, [this](const QPoint& at) { vstListView->PopupMenuAt(*pmCacheView, at); }));
}

void TIECacheViewerForm::BuildMenu() {
    pmCacheView->setObjectName("pmCacheView");
    const auto add = [this](QAction*& item, const char* name, const char* caption,
                            void (TIECacheViewerForm::*click)(QObject*)) {
        item = pmCacheView->addAction(caption);
        item->setObjectName(name);
        // An item without a handler is still created and named, but has nothing to run.
        if (!click) return;
        // The action and the handler are captured by value, because the connection outlives this
        // call and its parameters.
        QAction* action = item;
        connect(action, &QAction::triggered, this, Bind(this, [this, action, click] { (this->*click)(action); }));
    };
    add(miPlay, "miPlay", "再生(&P)", &TIECacheViewerForm::miPlayClick);
    pmCacheView->addSeparator();
    add(miSaveToDownloadFolder, "miSaveToDownloadFolder", "ダウンロードフォルダに保存(&D)",
        &TIECacheViewerForm::miSaveToDownloadFolderClick);
    add(miSaveAs, "miSaveAs", "名前を付けて保存(&S)...", &TIECacheViewerForm::miSaveAsClick);
    add(miCopyToPSP, "miCopyToPSP", "変換(&T)...", nullptr);
    // The item exists but is neither shown nor selectable.
    miCopyToPSP->setEnabled(false);
    miCopyToPSP->setVisible(false);
    // Sets what can be chosen just before each opening, from the selection at that moment.
    connect(pmCacheView, &QMenu::aboutToShow, this, Bind(this, [this] { pmCacheViewPopup(pmCacheView); }));
}

// Computes the whole layout from the current size and from whether the picture is shown, so it can
// be called after any change of either. The caller asks for the repaint, as the frames belong to
// the form.
void TIECacheViewerForm::ArrangeControls() {
    // The skin frame drawn around the list and the picture lies outside them by its margins.
    const TSizingMargins& frame = SkinResource.GetMargins("Control_Frame");
    const int left = frame.Left + 3;
    const int right = frame.Right + 3;
    const int bottom = frame.Bottom + 3;
    pbtnRefresh->move(left, kButtonTop);
    // QRect::right() is the last pixel inside, so adding 3 leaves a gap of 2: a button at 6 with
    // width 60 ends at 65, and the next starts at 68.
    pbtnCancel->move(pbtnRefresh->geometry().right() + 3, kButtonTop);
    pbtnShowPreview->move(width() - right - pbtnShowPreview->width(),
                          kButtonTop + (pbtnRefresh->height() - pbtnShowPreview->height()) / 2);
    // bottom() + 1 is the first line below the button, here 5 + 22 = 27; the list's frame and a
    // gap of 2 come on top of that.
    const int top = pbtnRefresh->geometry().bottom() + 1 + frame.Top + 2;
    const int height = std::max(0, this->height() - top - bottom);
    int listRight = width() - right;
    // Asks whether the picture would show if the form did. isVisible() would be false while the
    // form itself is hidden, and the layout would then leave out the preview.
    if (imgPreview->isVisibleTo(this)) {
        // The whole picture, scaled down where the tab is lower than it.
        const QSize shown =
            kPreviewSize.scaled(kPreviewSize.width(), std::min(kPreviewSize.height(), height), Qt::KeepAspectRatio);
        // With a height of 240 or more the picture is 320x240; with 120 it becomes 160x120, and
        // the list gains the width saved.
        const int previewLeft = width() - right - shown.width();
        imgPreview->setGeometry(previewLeft, top, shown.width(), shown.height());
        // Leaves room between list and picture for the frame margins of both.
        listRight = previewLeft - left - right;
    }
    // A small window could make the width negative, so it is held at zero, as the height was
    // above.
    vstListView->setGeometry(left, top, std::max(0, listRight - left), height);
}

void TIECacheViewerForm::FormResize() {
    ArrangeControls();
    update();
}

void TIECacheViewerForm::FormPaint(QPainter& Canvas) {
    DrawStripedPanel(Canvas, rect());
    DrawSkinFrameAround(Canvas, "Control_Frame", vstListView->geometry(), 0, 0, 1, 0);
    // A hidden picture keeps its old geometry, so its frame must not be painted then.
    if (imgPreview->isVisibleTo(this)) DrawSkinFrameAround(Canvas, "Control_Frame", imgPreview->geometry(), 0, 0, 1, 0);
}

void TIECacheViewerForm::pbtnRefreshPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas) {
    const auto* button = static_cast<QWidget*>(Sender);
    DrawImageCell(Canvas, SkinResource.GetImage("CacheViewer_RefreshButton").GetImage(), QRectF(button->rect()), 0, 4,
                  State);
}

void TIECacheViewerForm::pbtnCancelPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas) {
    const auto* button = static_cast<QWidget*>(Sender);
    DrawImageCell(Canvas, SkinResource.GetImage("CacheViewer_StopButton").GetImage(), QRectF(button->rect()), 0, 4,
                  State);
}

void TIECacheViewerForm::pbtnShowPreviewPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas) {
    const auto* button = static_cast<QWidget*>(Sender);
    // This button is a check box with two pictures: only the pressed state counts, and the others
    // all show the unchecked one.
    DrawImageCell(Canvas, SkinResource.GetImage("CacheViewer_ShowPreviewCheck").GetImage(), QRectF(button->rect()), 0,
                  2, State == kbsDown ? 1 : 0);
}

void TIECacheViewerForm::vstListViewHeaderDrawQueryElements(TVirtualList*, THeaderPaintInfo&,
                                                            THeaderPaintElements& Elements) {
    // Claims the header's background alone for the advanced draw handler; the remaining elements
    // are left to the list.
    Elements = hpeBackground;
}

void TIECacheViewerForm::vstListViewAdvancedHeaderDraw(TVirtualList* Sender, THeaderPaintInfo& PaintInfo,
                                                       THeaderPaintElements Elements) {
    DrawListHeaderBackground(Sender, PaintInfo, Elements);
}

// --- The walk -----------------------------------------------------------------------------------

void TIECacheViewerForm::btnRefresh_Click(QObject*) {
    // Items and rows are emptied together. PreviewMap is kept, so an entry found again under the
    // same URL shows its finished preview without another conversion.
    Items.clear();
    vstListView->Clear();
    // Disabled for as long as the walk lasts, which keeps a second walk from replacing EnumThread.
    pbtnRefresh->setEnabled(false);
    pbtnCancel->setEnabled(true);
    EnumThread = NewThread<TEnumIECacheThread>();
    // The thread deletes itself at its end, so EnumThread is only borrowed and is cleared in
    // EnumTerminate or DetachThreads.
    EnumThread->FreeOnTerminate = true;
    EnumThread->OnCacheEntry = Bind(this, &TIECacheViewerForm::CacheEntryFound);
    EnumThread->OnTerminate = Bind(this, &TIECacheViewerForm::EnumTerminate);
    EnumThread->Start();
}

// Takes the item's contents by moving them, so the caller must not use Item afterwards. Entries go
// to the end of Items even when a sort was done during the walk.
void TIECacheViewerForm::CacheEntryFound(const TUrlCacheEntry&, TCacheItem& Item) {
    // The walk made the item; its row comes with the rest of the batch, in a call of its own, since
    // each addition lays out and paints the list again.
    Items.push_back(std::move(Item));
    // One call is queued per batch: if 50 entries arrive before it runs, the first queues it, the
    // others only add to Items, and the list grows once by 50.
    if (!RowsQueued) {
        RowsQueued = true;
        platform::QueueOnMainThread(Bind(this, [this] { AddPendingRows(); }));
    }
}

void TIECacheViewerForm::AddPendingRows() {
    // Reset before the rows are added, so that an entry arriving from now on queues a new call.
    RowsQueued = false;
    // Brings the row count up to the size of Items and never lowers it: 40 rows and 65 items give
    // 65. When nothing is new, as in a second call, the list is not touched.
    if (vstListView->RootNodeCount() < Items.size()) vstListView->SetRootNodeCount(static_cast<unsigned>(Items.size()));
}

void TIECacheViewerForm::ShowIdle() {
    pbtnCancel->setEnabled(false);
    pbtnRefresh->setEnabled(true);
}

void TIECacheViewerForm::btnCancel_Click(QObject*) {
    // The buttons do not change here; that happens in EnumTerminate, when the thread has really
    // ended. Entries found up to then stay listed.
    if (EnumThread) EnumThread->Terminate();
}

void TIECacheViewerForm::EnumTerminate(TThread* Sender) {
    // Ignores the end of a thread that is no longer the current walk, which would otherwise clear
    // the pointer to the running one.
    if (Sender != EnumThread) return;
    EnumThread = nullptr;
    // Shows the last entries at once; a call still queued then finds nothing left to add.
    AddPendingRows();
    ShowIdle();
}

// Can be called repeatedly, as closing and the destructor both do: the pointer and the set are
// empty after the first time. It does not wait for the threads.
void TIECacheViewerForm::DetachThreads() {
    if (EnumThread) {
        // The member is cleared below, so the action given to Detach works on its own copy of the
        // pointer.
        TEnumIECacheThread* thread = EnumThread;
        thread->Detach([thread] { thread->OnCacheEntry = nullptr; });
        EnumThread = nullptr;
        // A detached walk no longer reaches EnumTerminate, so the buttons are put back here.
        ShowIdle();
    }
    for (TMakePreviewThread* thread : PreviewThreads) {
        thread->Detach([thread] { thread->OnPreviewDone = nullptr; });
    }
    // Drops the pointers only; the threads are set to free themselves.
    PreviewThreads.clear();
}

// --- The list -----------------------------------------------------------------------------------

void TIECacheViewerForm::vstListViewGetText(TVirtualList*, TVirtualNode* Node, int Column, TVSTTextType,
                                            std::wstring& CellText) {
    // The list may still ask for a row after Items has been emptied, so the index is tested and
    // the text left as it is.
    if (Node->Index >= Items.size()) return;
    const TCacheItem& item = Items[Node->Index];
    AnsiString text;
    switch (Column) {
    case 0: text = item.Url; break;
    case 1: text = item.FileName; break;
    case 2: text = FormatKiloBytes(item.Size); break;
    case 3: text = DateTimeToStr(item.LastSyncTime); break;
    case 4: text = DateTimeToStr(item.LastAccessTime); break;
    case 5: text = DateTimeToStr(item.LastModifiedTime); break;
    // A zero time means that no expiry is recorded; it would otherwise be shown as a date.
    case 6: text = item.ExpireTime == 0 ? AnsiString("なし") : DateTimeToStr(item.ExpireTime); break;
    default: return;
    }
    CellText = platform::Utf8ToWide(text);
}

void TIECacheViewerForm::vstListViewHeaderClick(TVirtualList*, const TVTHeaderHitInfo& HitInfo) {
    // A click beside the columns gives an index outside the table and must not change the sort
    // order.
    if (HitInfo.Column < 0 || HitInfo.Column >= static_cast<int>(kColumns.size())) return;
    const int key = HitInfo.Column + 1;
    // Must be computed before SortKey changes. A click on another column sorts ascending, and
    // repeated clicks on the same one alternate: column 2 gives key 3, first ascending, then
    // descending, then ascending again.
    Descending = key == SortKey && !Descending;
    SortKey = key;
    // The stable sort keeps the earlier order among equal entries, so sorting by date and then by
    // size leaves files of equal size in date order.
    std::stable_sort(Items.begin(), Items.end(), TCacheItemCompare(SortKey, Descending));
    // The rows are plain indexes, so a repaint is enough to show the new order.
    vstListView->Invalidate();
}

// Gives null without a selection or when the index is outside Items. The pointer is borrowed:
// growing, sorting or emptying Items makes it invalid, so callers that run an event loop copy the
// item first.
const TCacheItem* TIECacheViewerForm::FirstSelectedItem() const {
    const TVirtualNode* node = vstListView->GetFirstSelected();
    return node && node->Index < Items.size() ? &Items[node->Index] : nullptr;
}

// The buttons are shared with other windows, so they are set again for this list each time it is
// shown.
void TIECacheViewerForm::FormShow() { TranscodingForm->EnableDownloadButtons(vstListView->SelectedCount() > 0); }

void TIECacheViewerForm::pmCacheViewPopup(QObject*) {
    const unsigned selected = vstListView->SelectedCount();
    // Saving under a chosen name handles one file, while saving to the download folder takes the
    // whole selection.
    miSaveAs->setEnabled(selected == 1);
    miSaveToDownloadFolder->setEnabled(selected >= 1);
    miPlay->setEnabled(true);
}

void TIECacheViewerForm::AddTasks(QObject*, bool Audio) {
    // One task is made, from the first selected row, even when several are selected.
    const TCacheItem* item = FirstSelectedItem();
    if (!item) return;
    TTaskRequest request;
    request.Title = platform::Utf8ToWide(item->FileName);
    request.InputFile = platform::Utf8ToWide(item->LocalPath);
    // Marks the input as a file on disk, so InputFile is filled and Url stays unset.
    request.LocalFile = true;
    request.AudioOnly = Audio;
    TranscodingForm->AddTaskRequest(request);
}

// --- Previews -----------------------------------------------------------------------------------

void TIECacheViewerForm::pbtnShowPreviewClick(QObject*) {
    pbtnShowPreview->SetDown(!pbtnShowPreview->Down());
    // Visibility changes before ArrangeControls, which reads it to divide the width between list
    // and picture.
    imgPreview->setVisible(pbtnShowPreview->Down());
    ArrangeControls();
    update();
    // Treats the selected row as newly focused, so its preview appears without another click.
    // Without a selection the node is null, and the handler only disables the download buttons.
    if (pbtnShowPreview->Down()) vstListViewFocusChanged(vstListView, vstListView->GetFirstSelected(), NoColumn);
}

// The entry in PreviewMap decides what happens: the pending mark shows the waiting text, a file
// name shows that picture, and an empty entry starts a converter. A failed preview is left empty,
// so focusing its row again makes another attempt.
void TIECacheViewerForm::vstListViewFocusChanged(TVirtualList*, TVirtualNode* Node, int) {
    TranscodingForm->EnableDownloadButtons(Node != nullptr);
    if (!Node || Node->Index >= Items.size() || !pbtnShowPreview->Down()) return;
    const TCacheItem& item = Items[Node->Index];
    // operator[] adds an empty entry for a URL not seen before. The reference is used again below
    // to set the mark, so nothing may be removed from the map in between.
    AnsiString& preview = PreviewMap[item.Url];
    if (preview == kPending) {
        ShowPreviewPending();
        return;
    }
    if (!preview.empty()) {
        ShowPreview(preview);
        return;
    }
    auto* thread = NewThread<TMakePreviewThread>();
    thread->FreeOnTerminate = true;
    thread->OnPreviewDone = Bind(this, &TIECacheViewerForm::PreviewDone);
    thread->OnTerminate = Bind(this, &TIECacheViewerForm::PreviewThreadTerminate);
    thread->SetSource(item.LocalPath, item.Url);
    // Set before the thread starts, so that focusing the row again meanwhile does not start a
    // second converter for the same URL.
    preview = kPending;
    // Kept so that DetachThreads can reach the converters still running; PreviewThreadTerminate
    // takes each out again.
    PreviewThreads.insert(thread);
    thread->Start();
    ShowPreviewPending();
}

void TIECacheViewerForm::PreviewDone(const AnsiString& PreviewFile, const AnsiString& Url) {
    // Filed under the URL and not the row, because the list may have been sorted or filled anew
    // while the converter ran. An empty name marks a failure and replaces the pending mark.
    PreviewMap[Url] = PreviewFile;
    const TCacheItem* selected = FirstSelectedItem();
    // The user may have moved on to another row, whose preview must not be overwritten.
    if (selected && selected->Url == Url) ShowPreview(PreviewFile);
    // Remembered for deletion on closing; a failed preview has no file to delete.
    if (!PreviewFile.empty()) PreviewFiles.push_back(PreviewFile);
}

void TIECacheViewerForm::PreviewThreadTerminate(TThread* Sender) {
    auto* thread = static_cast<TMakePreviewThread*>(Sender);
    // Taken out before anything else, since the thread frees itself afterwards and DetachThreads
    // must not meet it again.
    PreviewThreads.erase(thread);
    // A converter that could not be started reports nothing: the next focus tries again.
    const auto mark = PreviewMap.find(thread->SourceKey);
    // If PreviewDone has run, the mark is already replaced and there is nothing to do. The entry
    // may also be gone altogether, because closing empties the map.
    if (mark == PreviewMap.end() || mark->second != kPending) return;
    mark->second.clear();
    const TCacheItem* selected = FirstSelectedItem();
    // The empty name makes ShowPreview put up the failure text in place of the waiting one.
    if (selected && selected->Url == thread->SourceKey) ShowPreview("");
}

void TIECacheViewerForm::ShowPreviewText(const char* Text) {
    QImage picture(kPreviewSize, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter canvas(&picture);
    canvas.setFont(font());
    canvas.setPen(Qt::white);
    canvas.drawText(picture.rect(), Qt::AlignCenter | Qt::TextSingleLine, QString::fromUtf8(Text));
    // The painter has to finish before the image is handed over, as an image should not be copied
    // while it is still painted on.
    canvas.end();
    imgPreview->SetPicture(picture);
}

void TIECacheViewerForm::ShowPreviewPending() { ShowPreviewText("プレビューを作成しています..."); }

void TIECacheViewerForm::ShowPreview(const AnsiString& FileName) {
    QImage image;
    // An empty name is settled without trying to load; a file that is missing or unreadable ends
    // in the same message.
    if (FileName.empty() || !image.load(QString::fromStdString(FileName))) {
        ShowPreviewText("プレビューを取得できません。");
        return;
    }
    QImage picture(kPreviewSize, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter canvas(&picture);
    // Drawn at its own size from the top left corner: a smaller image leaves black to the right
    // and below, a larger one is cut off.
    canvas.drawImage(QPoint(0, 0), image);
    canvas.end();
    imgPreview->SetPicture(picture);
}

void TIECacheViewerForm::DeletePreviewFiles() {
    // The map is emptied as well, since its entries would otherwise name files that no longer
    // exist and the next focus would try to show them. Converters must be detached beforehand.
    for (const AnsiString& file : PreviewFiles) DeleteFile(file);
    PreviewFiles.clear();
    PreviewMap.clear();
}

// --- Playing and saving -------------------------------------------------------------------------

void TIECacheViewerForm::vstListViewDblClick(QObject* Sender) { miPlayClick(Sender); }

// Prefers the configured player and falls back on the desktop's handler when none is set or its
// file does not exist. Without a selection nothing happens, which is why the menu item can stay
// enabled.
void TIECacheViewerForm::miPlayClick(QObject*) {
    const TCacheItem* item = FirstSelectedItem();
    if (!item) return;
    const AnsiString player = GetConfigManager()->Config.Play.Player;
    int error = 0;
    if (!player.empty() && FileExists(player)) {
        // The path is one argument, whatever it holds.
        error = platform::StartDetached(player, {player, item->LocalPath}, "");
    } else if (TEnumIECacheThread::HasVideoExtension(item->LocalPath)) {
        // Only videos go to the desktop's handler: a row may be any file whose headers name a video.
        OpenWithDesktop(item->LocalPath);
    }
    // A player that did not start is only traced; the user gets no message. The desktop branch
    // leaves the error at 0.
    if (error != 0) platform::DebugTrace(platform::Format("playing a cached file failed (errno %d)", error));
}

// Builds the name from the host alone, without an extension, which the callers add. Characters
// that file names do not allow are dealt with in wide text, hence the conversion there and back.
// Without a host the name is "IECache".
AnsiString TIECacheViewerForm::SaveNameForUrl(const AnsiString& Url) {
    const TUrlCracker<AnsiString> url(Url);
    if (url.HostName.empty()) return "IECache";
    return AnsiString(platform::WideToUtf8(MakeValidFileNameW(platform::Utf8ToWide(url.HostName))));
}

void TIECacheViewerForm::miSaveAsClick(QObject*) {
    const TCacheItem* selected = FirstSelectedItem();
    if (!selected) return;
    // Copied because the dialog runs an event loop, in which a walk may enlarge Items and move its
    // elements.
    const TCacheItem item = *selected;
    // The dialog starts where the program's other saves go, not in the process's current folder.
    const AnsiString folder = IncludeTrailingPathDelimiter(GetConfigManager()->Config.Dirs.Download);
    // Stays empty when the dialog is cancelled, and then nothing is copied.
    const std::optional<std::string> target =
        platform::SaveFileName(this, kSaveFilters, "flv", folder + SaveNameForUrl(item.Url) + ".flv");
    // The dialog asked before it gave the name of an existing file.
    if (target)
        CopyFile(this, item.LocalPath, AnsiString(*target), platform::FOF_ALLOWUNDO | platform::FOF_NOCONFIRMATION);
}

void TIECacheViewerForm::miSaveToDownloadFolderClick(QObject*) {
    // The copies let the event loop run: the rows are taken first.
    std::vector<TCacheItem> selected;
    for (TVirtualNode* node = vstListView->GetFirstSelected(); node; node = vstListView->GetNextSelected(node)) {
        if (node->Index < Items.size()) selected.push_back(Items[node->Index]);
    }
    // Lasts to the end of the method, so the cursor is restored after an exception too.
    const WaitCursor wait;
    const AnsiString folder = IncludeTrailingPathDelimiter(GetConfigManager()->Config.Dirs.Download);
    try {
        for (const TCacheItem& item : selected) {
            // The free name is looked up right before each copy and not for all rows in advance:
            // two videos from one host start from the same name, and the second has to see the
            // first one's file to get another.
            const AnsiString target = MakeUniqueFileNameA(folder + SaveNameForUrl(item.Url) + ".flv");
            // An empty result means that no free name was found; the row is skipped and the others
            // go on.
            if (!target.empty()) CopyFile(this, item.LocalPath, target, platform::FOF_ALLOWUNDO);
        }
    } catch (const Exception&) {
        // Ends the copies silently, as the shell's own failures did.
    }
}

// --- Closing ------------------------------------------------------------------------------------

void TIECacheViewerForm::FormCloseQuery(bool&) {
    // Detaching comes first: a PreviewDone arriving after the deletion would record a file that
    // this closing no longer removes. The parameter is not touched, so closing is not refused
    // here.
    DetachThreads();
    DeletePreviewFiles();
}
