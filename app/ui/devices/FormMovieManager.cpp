/*
 * Runs a window with two panes of movies, a local folder and a removable drive, and copies, moves,
 * converts, renames, deletes and plays what they list. Choosing a local folder reads it on a
 * worker and builds rows in time slices; other listings go through EnumerateMovies, which reads at
 * once and leaves the pictures to a worker. Pane 0 is local and pane 1 the drive in PaneFolders
 * and FolderWatches. One timer polls the watches and refreshes panes, another rescans drives. A
 * refresh can delete rows while a message box is open, so commands take paths first.
 */
#include "app/ui/devices/FormMovieManager.h"

#include <algorithm>
#include <chrono>
#include <tuple>
#include <utility>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "app/devices/MovieCells.h"
#include "app/devices/MovieFolder.h"
#include "app/devices/MovieRename.h"
#include "app/devices/MovieThumbnail.h"
#include "app/devices/RemovableDrives.h"
#include "app/foundation/CPPThread.h"
#include "app/foundation/ConfigManager.h"
#include "app/foundation/DesktopOpen.h"
#include "app/foundation/FileUtilsA.h"
#include "app/foundation/FileUtilsW.h"
#include "app/foundation/MemoryImage.h"
#include "app/foundation/Utility.h"
#include "app/ui/FormMain.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/GdipImages.h"
#include "app/ui/LayoutPersistence.h"
#include "app/ui/SkinDraw.h"
#include "app/ui/SkinResource.h"
#include "app/ui/WindowHelpers.h"
#include "app/ui/controls/KxDropDownEdit.h"
#include "app/ui/controls/KxPaintButton.h"
#include "app/ui/controls/KxUtf8Label.h"
#include "app/ui/devices/TransferBusyWindow.h"
#include "common/TimeConversion.h"
#include "platform/debug/DebugTrace.h"
#include "platform/fs/DiskSpace.h"
#include "platform/fs/FileTree.h"
#include "platform/fs/FindFiles.h"
#include "platform/fs/FolderWatch.h"
#include "platform/gui/Timer.h"
#include "platform/process/DetachedStart.h"
#include "platform/text/Encoding.h"
#include "platform/text/Format.h"
#include "platform/text/PathText.h"
#include "platform/text/WideText.h"
#include "platform/thread/MainThread.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/Exception.h"

TMovieManagerForm* MovieManagerForm = nullptr;

namespace {

constexpr QSize kDesignClient(760, 500);
constexpr const char* kLocalViewKey = "MovieManager\\LocalView";
constexpr const char* kPspViewKey = "MovieManager\\PspView";

// The controls above the trees, which the layout leaves where the design put them.
constexpr int kLabelTop = 6;
constexpr int kEditTop = 6;
constexpr int kEditHeight = 15;
constexpr int kPathTop = 26;
constexpr int kPathHeight = 14;
constexpr int kLabelToEdit = 8;
constexpr QSize kDropDownButton(22, 17);
constexpr QSize kArrowButton(34, 50);

// How long the main thread makes rows of the local pane before the window may paint and answer.
constexpr std::chrono::milliseconds kRowSlice(15);

constexpr int kFolderRowHeight = 30;
constexpr int kMovieRowHeight = 60;

struct ColumnEntry {
    const char* caption;
    int width;
};

// The position here is the column number that vstBothGetText and vstBothCompareNodes switch on,
// and that BuildTree uses for sorting and alignment, so reordering means changing those too.
constexpr std::array<ColumnEntry, 5> kColumns{{
    {"サムネイル", 100},
    {"名前", 200},
    {"再生時間", 80},
    {"サイズ", 80},
    {"更新日時", 10},
}};

// The values are positions in the icon list that BuildTree hands to SetImages.
enum ImageIndex { kClosedFolderImage = 0, kOpenFolderImage = 1 };

// Marks a drag from one of the two trees; it carries no data of its own.
constexpr const char* kDragFormat = "application/x-orbitclip-moviemanager";
// Offered beside the private format, so that other programs can take the dragged files as URLs.
constexpr const char* kUriListFormat = "text/uri-list";

// Fit for display and for names that are valid UTF-8. Other names do not survive the way to wide
// text and back, so disk operations on rows use the bytes in FileSystemPath instead.
std::wstring Wide(const AnsiString& text) { return platform::Utf8ToWide(text); }
std::string Narrow(const std::wstring& text) { return platform::WideToUtf8(text); }

// A path made from names is looked up as it is written: Linux names may hold "*" and "?".
bool ExistsExactly(const std::string& path) { return platform::FindFile(path).has_value(); }

// "file://" and the path's bytes percent-encoded, so that a name that is no UTF-8 is carried as it is.
QByteArray FileUrl(const std::string& path) {
    return "file://" + QByteArray::fromStdString(path).toPercentEncoding("/");
}

// Compared rather than subtracted, because an unsigned difference wraps: 1 - 2 would come out huge
// and positive.
int Compare(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

std::uint64_t SumFileSizes(const std::vector<std::string>& paths) {
    std::uint64_t total = 0;
    for (const std::string& path : paths) {
        // A path that has vanished since it was collected counts as zero instead of failing the
        // sum.
        const auto found = platform::FindFile(path);
        if (found) total += found->IsDirectory ? GetFolderSize(AnsiString(path)) : found->Size;
    }
    return total;
}

int RenamePath(const std::string& from, const std::string& to) {
    return platform::ShellFileOperation(FO_RENAME, {from}, to, FOF_ALLOWUNDO);
}

// Sets the chosen item as the program's own doing, which is no change of the user's.
void SetItemIndexQuietly(TKxDropDownEdit* edit, int index) {
    // The handler is taken out for the length of the call and put back after it, so setting the
    // index does not start another listing.
    auto onChange = std::exchange(edit->OnChange, nullptr);
    edit->SetItemIndex(index);
    edit->OnChange = std::move(onChange);
}

}  // namespace

// Reads a pane's folder on a worker, so that the window never waits for the disk; the form takes
// the listing in OnTerminate.
class TMovieFolderReadThread : public TCPPThread {
public:
    // Only the folder is given here; the creator sets OnTerminate before calling Start, so that a
    // quick read cannot end unheard.
    explicit TMovieFolderReadThread(std::string folder) : TCPPThread(true), Folder(std::move(folder)) {
        // The object goes away by itself after its run, so a pointer kept to it must be dropped in
        // OnTerminate, as LocalFolderRead does.
        FreeOnTerminate = true;
    }

    const std::string Folder;
    // Written by Run on the worker and taken on the main thread once the run is over, which is why
    // it needs no lock.
    TMovieFolderListing Listing;

protected:
    // The pictures are read in the same pass here, so the local listing needs no
    // ReadThumbnailsLater; EnumerateMovies passes false and does.
    void Run() override { Listing = ReadMovieFolder(Folder, true); }
};

using TThumbnailPictures = std::vector<std::pair<std::string, std::shared_ptr<TMemoryImage>>>;

// Reads the ".jpg" of listed movies off the main thread, whatever the folder holds under those
// names, and hands the pictures to the main thread in one queued call. It frees itself; what it
// hands over reaches only a form that is still alive (Bind).
class TThumbnailReadThread : public TCPPThread {
public:
    TThumbnailReadThread(std::vector<std::string> paths, std::function<void(const TThumbnailPictures&)> deliver)
        : TCPPThread(true), Paths(std::move(paths)), Deliver(std::move(deliver)) {
        FreeOnTerminate = true;
    }

protected:
    void Run() override {
        TThumbnailPictures pictures;
        for (const std::string& path : Paths) {
            // Stopping early still delivers what has been read, so the form's count of readers
            // goes down again.
            if (Terminated()) break;
            // A null picture is passed on with its path as well: the row then falls back to the
            // placeholder picture instead of keeping an old one.
            pictures.emplace_back(path, ReadMovieThumbnail(path));
        }
        // The pictures move into the queued call, so the worker shares nothing with the main
        // thread after this line.
        platform::QueueOnMainThread([deliver = Deliver, pictures = std::move(pictures)] { deliver(pictures); });
    }

private:
    const std::vector<std::string> Paths;
    const std::function<void(const TThumbnailPictures&)> Deliver;
};

TMovieManagerForm::TMovieManagerForm(QWidget* owner)
    : TForm(owner, "MovieManagerForm"),
      lblLocalDisk(new QLabel(this)),
      lblPsp(new QLabel(this)),
      lblLocalPath(new TKxUtf8Label(this)),
      lblPspPath(new TKxUtf8Label(this)),
      cmbLocalFolder(new TKxDropDownEdit(this)),
      pbtnLocalDropDown(new TKxPaintButton(this)),
      cmbDrive(new TKxDropDownEdit(this)),
      pbtnDropDown(new TKxPaintButton(this)),
      vstLocal(new TVirtualList(this, "vstLocal")),
      vstPsp(new TVirtualList(this, "vstPsp")),
      pbtnPspToLocal(new TKxPaintButton(this)),
      pbtnLocalToPsp(new TKxPaintButton(this)),
      tmTick(new TTimer(this)),
      tmFolderChangeNotify(new TTimer(this)),
      pmMenu(new QMenu(this)) {
    // The order matters: the saved column layouts need the header columns that BuildControls adds,
    // and ArrangeControls measures the labels, so it comes after the font is set.
    BuildControls();
    ApplyVistaFont(this);
    LoadColumnLayout(kLocalViewKey, vstLocal);
    LoadColumnLayout(kPspViewKey, vstPsp);
    ArrangeControls();
}

// The watches and the rows' data go before the trees, whose freeing events a dying form drops. A
// folder still being read is left to its thread, which ends on its own.
TMovieManagerForm::~TMovieManagerForm() {
    // The worker may outlive the form, so it is cut loose here and cannot report to a form that is
    // gone.
    if (LocalFolderReader) LocalFolderReader->Detach();
}

void TMovieManagerForm::BuildControls() {
    // FormPaint covers every pixel: nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kDesignClient);

    for (auto [label, name, caption] : {std::tuple{lblLocalDisk, "lblLocalDisk", "ローカルディスク:"},
                                        std::tuple{lblPsp, "lblPsp", "PSPまたはメモリースティック:"}}) {
        label->setObjectName(name);
        label->setText(caption);
        label->setAttribute(Qt::WA_TranslucentBackground);
    }
    for (auto [label, name] : {std::pair{lblLocalPath, "lblLocalPath"}, std::pair{lblPspPath, "lblPspPath"}}) {
        label->setObjectName(name);
        // With auto-size the label would grow to the whole path and skip the shortening asked for
        // two lines below.
        label->SetAutoSize(false);
        label->SetTransparent(true);
        label->SetEllipsisPosition(epPathEllipsis);
    }

    for (auto [edit, name] : {std::pair{cmbLocalFolder, "cmbLocalFolder"}, std::pair{cmbDrive, "cmbDrive"}}) {
        edit->setObjectName(name);
        // The text can be changed by picking from the list but not by typing, so it stays one of
        // the offered entries.
        edit->setReadOnly(true);
        edit->setFrame(false);
        edit->setFixedHeight(kEditHeight);
    }
    cmbLocalFolder->GetItems().Add("PSPフォルダ");
    cmbLocalFolder->GetItems().Add("ダウンロードフォルダ");
    cmbLocalFolder->setText(QString::fromUtf8("PSPフォルダ"));  // no item chosen yet
    cmbLocalFolder->OnChange = Bind(this, &TMovieManagerForm::cmbLocalFolderChange);
    cmbDrive->OnChange = Bind(this, &TMovieManagerForm::cmbDriveChange);

    // The lists open on the press, so that the press that closed one never opens it again.
    pbtnLocalDropDown->setObjectName("pbtnLocalDropDown");
    pbtnLocalDropDown->OnMouseDown = Bind(this, [this](QObject* Sender, const QMouseEvent& Event) {
        if (Event.button() == Qt::LeftButton) pbtnLocalDropDownClick(Sender);
    });
    pbtnDropDown->setObjectName("pbtnDropDown");
    pbtnDropDown->OnMouseDown = Bind(this, [this](QObject* Sender, const QMouseEvent& Event) {
        if (Event.button() == Qt::LeftButton) pbtnDropDownClick(Sender);
    });
    for (TKxPaintButton* button : {pbtnLocalDropDown, pbtnDropDown}) {
        button->resize(kDropDownButton);
        button->OnPaint = Bind(this, &TMovieManagerForm::pbtnDropDownPaint);
    }

    pbtnPspToLocal->setObjectName("pbtnPspToLocal");
    pbtnPspToLocal->OnPaint = Bind(this, &TMovieManagerForm::pbtnPspToLocalPaint);
    pbtnPspToLocal->OnClick = Bind(this, &TMovieManagerForm::pbtnPspToLocalClick);
    pbtnLocalToPsp->setObjectName("pbtnLocalToPsp");
    pbtnLocalToPsp->OnPaint = Bind(this, &TMovieManagerForm::pbtnLocalToPspPaint);
    pbtnLocalToPsp->OnClick = Bind(this, &TMovieManagerForm::pbtnLocalToPspClick);
    for (TKxPaintButton* button : {pbtnPspToLocal, pbtnLocalToPsp}) {
        button->resize(kArrowButton);
        // Nothing is selected yet; UpdateTransferButtons enables them once there is a selection
        // and a target folder.
        button->setEnabled(false);
    }

    BuildMenu();
    BuildTree(vstLocal);
    BuildTree(vstPsp);
    for (int column : {2, 3}) vstLocal->Header()->Column(column)->SetAlignment(taRightJustify);
    // Mouse presses in a scroll area go to its viewport, so the filter sits there; see
    // eventFilter.
    vstLocal->viewport()->installEventFilter(this);

    tmTick->setObjectName("tmTick");
    tmTick->SetInterval(3000);
    tmTick->OnTimer = Bind(this, &TMovieManagerForm::tmTickTimer);
    tmFolderChangeNotify->setObjectName("tmFolderChangeNotify");
    tmFolderChangeNotify->SetInterval(1000);
    // Runs between FormShow and FormHide, so a hidden window does not re-list folders. The drive
    // timer above is not tied to them.
    tmFolderChangeNotify->SetEnabled(false);
    tmFolderChangeNotify->OnTimer = Bind(this, &TMovieManagerForm::tmFolderChangeNotifyTimer);
}

void TMovieManagerForm::BuildTree(TVirtualList* Tree) {
    Tree->setFrameShape(QFrame::NoFrame);
    int dataSize = 0;
    // The handler is asked for the size so that the record type is named in one place.
    vstBothGetNodeDataSize(Tree, dataSize);
    Tree->SetNodeDataSize(static_cast<unsigned>(dataSize));
    // Rows with data get 30 or 60 from vstBothMeasureItem instead; that handler leaves the default
    // to placeholder rows.
    Tree->SetDefaultNodeHeight(80);
    Tree->SetIndent(25);
    TVirtualTreeOptions options;
    options.MiscOptions = toAcceptOLEDrop | toEditable | toFullRepaintOnResize | toToggleOnDblClick;
    options.PaintOptions = toShowButtons | toShowDropmark | toShowRoot | toShowTreeLines;
    options.SelectionOptions = toExtendedFocus | toFullRowSelect | toMultiSelect | toRightClickSelect;
    options.AutoOptions = toAutoSort;
    Tree->SetTreeOptions(options);
    Tree->SetDragMode(dmAutomatic);
    Tree->SetImages({style()->standardIcon(QStyle::SP_DirClosedIcon), style()->standardIcon(QStyle::SP_DirOpenIcon)});
    Tree->setIconSize(QSize(16, 16));

    TVTHeader* header = Tree->Header();
    header->SetOptions(hoColumnResize | hoDrag | hoOwnerDraw | hoVisible);
    for (const ColumnEntry& entry : kColumns) {
        TVirtualTreeColumn* column = header->AddColumn();
        column->SetText(entry.caption);
        column->SetWidth(entry.width);
    }
    header->SetSortColumn(1);

    // Both trees share these handlers; each tells its pane by the Sender, through PaneOf where it
    // needs the folder.
    Tree->OnGetText = Bind(this, &TMovieManagerForm::vstBothGetText);
    Tree->OnAfterCellPaint = Bind(this, &TMovieManagerForm::vstBothAfterCellPaint);
    Tree->OnMeasureItem = Bind(this, &TMovieManagerForm::vstBothMeasureItem);
    Tree->OnGetImageIndex = Bind(this, &TMovieManagerForm::vstBothGetImageIndex);
    Tree->OnFreeNode = Bind(this, &TMovieManagerForm::vstBothFreeNode);
    Tree->OnCompareNodes = Bind(this, &TMovieManagerForm::vstBothCompareNodes);
    Tree->OnHeaderClick = Bind(this, &TMovieManagerForm::vstBothHeaderClick);
    Tree->OnHeaderDrawQueryElements = Bind(this, &TMovieManagerForm::vstHeaderDrawQueryElements);
    Tree->OnAdvancedHeaderDraw = Bind(this, &TMovieManagerForm::vstBothAdvancedHeaderDraw);
    Tree->OnExpanding = Bind(this, &TMovieManagerForm::vstBothExpanding);
    Tree->OnChange = Bind(this, &TMovieManagerForm::vstBothChange);
    Tree->OnGetUserClipboardFormats = Bind(this, &TMovieManagerForm::vstBothGetUserClipboardFormats);
    Tree->OnRenderOLEData = Bind(this, &TMovieManagerForm::vstBothRenderOLEData);
    Tree->OnDragOver = Bind(this, &TMovieManagerForm::vstBothDragOver);
    Tree->OnDragDrop = Bind(this, &TMovieManagerForm::vstBothDragDrop);
    Tree->OnDblClick = Bind(this, &TMovieManagerForm::vstBothDblClick);
    Tree->OnFocusChanged = Bind(this, &TMovieManagerForm::vstPspFocusChanged);
    // The device pane edits as the local one does.
    Tree->OnEditing = Bind(this, &TMovieManagerForm::vstLocalEditing);
    Tree->OnNewText = Bind(this, &TMovieManagerForm::vstBothNewText);

    Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(Tree, &QWidget::customContextMenuRequested, this, Bind(this, [this, Tree](const QPoint& at) {
                         // The menu commands find their tree through this field, so it has to be
                         // set before the menu opens.
                         PopupComponent = Tree;
                         Tree->PopupMenuAt(*pmMenu, at);
                     }));
}

// Cut, copy and paste are hidden and do nothing.
void TMovieManagerForm::BuildMenu() {
    pmMenu->setObjectName("pmMenu");
    // The first member is a reference to one of the form's action pointers, which is how the loop
    // below fills them in.
    const struct {
        QAction*& item;
        const char* name;
        const char* caption;
        void (TMovieManagerForm::*click)(QObject*);
        bool separatorAfter;
    } items[] = {
        {miCreateNewFolder, "miCreateNewFolder", "新しいフォルダの作成(&N)", &TMovieManagerForm::miCreateNewFolderClick,
         true},
        {miCut, "miCut", "切り取り(&T)", nullptr, false},
        {miCopy, "miCopy", "コピー(&C)", nullptr, false},
        {miPaste, "miPaste", "貼り付け(&P)", nullptr, false},
        {miDelete, "miDelete", "削除(&D)", &TMovieManagerForm::miDeleteClick, false},
        {miRename, "miRename", "名前の変更(&M)", &TMovieManagerForm::miRenameClick, true},
        {miPlay, "miPlay", "再生(&P)", &TMovieManagerForm::miPlayClick, false},
    };
    for (const auto& entry : items) {
        // The entry is const, but its item is a reference, so this assignment writes the form's
        // own member.
        QAction* item = entry.item = pmMenu->addAction(QString::fromUtf8(entry.caption));
        item->setObjectName(entry.name);
        // An entry without a handler stays unconnected.
        if (entry.click) {
            // The action itself is passed on as the Sender, since the handlers expect one and
            // triggered carries none.
            connect(item, &QAction::triggered, this,
                    Bind(this, [this, item, click = entry.click] { (this->*click)(item); }));
        }
        if (entry.separatorAfter) pmMenu->addSeparator();
    }
    for (QAction* hidden : {miCut, miCopy, miPaste}) hidden->setVisible(false);
    // Enabled states are worked out just before the menu shows, so they match the selection at
    // that moment.
    connect(pmMenu, &QMenu::aboutToShow, this, Bind(this, [this] { pmMenuPopup(pmMenu); }));
}

// --- The panes ----------------------------------------------------------------------------------

void TMovieManagerForm::RefreshLocalFolder() {
    const TAppConfig::TDirs& dirs = GetConfigManager()->Config.Dirs;
    // Choice 1 is the second entry of cmbLocalFolder, the download folder; other values fall back
    // to the first one's folder.
    PaneFolders[0] = Wide(LocalFolderChoice == 1 ? dirs.Download : dirs.Psp);
    lblLocalPath->SetCaption(Narrow(PaneFolders[0]));
    // The watch starts before the read, so a change made while the worker reads is noticed and
    // leads to a refresh.
    WatchFolder(0, PaneFolders[0]);
    // A folder of many movies takes a while to read: the rows come when it has been read, and a
    // listing begun before is dropped.
    DropLocalFolderRead();
    // Numbered when the read starts, not when it ends, so that a listing begun later counts as
    // newer even if it finishes first.
    LocalFolderListing = ++ThumbnailListings;
    LocalFolderReader = NewThread<TMovieFolderReadThread>(Narrow(PaneFolders[0]));
    LocalFolderReader->OnTerminate = Bind(this, &TMovieManagerForm::LocalFolderRead);
    LocalFolderReader->Start();
}

void TMovieManagerForm::DropLocalFolderRead() {
    if (LocalFolderReader) LocalFolderReader->Detach();
    LocalFolderReader = nullptr;
    // Without LocalRows, a MakeLocalRows call that is still queued returns at once, so this also
    // stops rows half made.
    LocalRows.reset();
}

void TMovieManagerForm::LocalFolderRead(TThread* Sender) {
    // The thread frees itself after this handler; keeping the pointer would leave
    // DropLocalFolderRead detaching an object that is gone.
    LocalFolderReader = nullptr;
    auto* reader = static_cast<TMovieFolderReadThread*>(Sender);
    // Moved out of the thread because the rows are made over several calls, long after the thread
    // has gone.
    LocalRows = std::make_unique<TMovieFolderListing>(std::move(reader->Listing));
    // A folder that cannot be opened lists nothing.
    if (!LocalRows->Entries) LocalRows->Entries.emplace();
    // The answer is not needed here. The call records this listing as the newest for the folder,
    // so that pictures from an older reading are turned away later.
    ShownThumbnailListing(vstLocal, LocalRows->Folder, LocalFolderListing);
    LocalRowsMade = 0;
    LocalOldRowsGone = false;
    vstLocal->ClearSelection();
    // The raised generation makes a slice still queued for the previous listing return without
    // touching the new rows.
    MakeLocalRows(++LocalRowsGeneration);
}

// Freeing a thousand rows, or making them, takes longer than a frame, more on a busy machine: the
// old rows go and the new ones come a slice of time at a time, each slice a queued call of its
// own, so that the window paints and answers between them.
void TMovieManagerForm::MakeLocalRows(unsigned Generation) {
    // Guards a queued slice in two ways: LocalRows is null once the listing was finished or
    // dropped, and the generation differs once a newer listing has taken over.
    if (!LocalRows || Generation != LocalRowsGeneration) return;
    const std::vector<TMovieFolderEntry>& entries = *LocalRows->Entries;
    // Deleting and making share this one deadline. With a slice of 15 ms, a call that spends 10 ms
    // on old rows has 5 ms left for new ones.
    const auto sliceEnd = std::chrono::steady_clock::now() + kRowSlice;
    vstLocal->BeginUpdate();
    while (!LocalOldRowsGone && std::chrono::steady_clock::now() < sliceEnd) {
        TVirtualNode* last = vstLocal->GetLastChild(nullptr);
        if (last) vstLocal->DeleteNode(last);
        // Set once a look finds no row left, not after the last deletion, so new rows cannot mix
        // with old ones.
        LocalOldRowsGone = !last;
    }
    while (LocalOldRowsGone && LocalRowsMade < entries.size() && std::chrono::steady_clock::now() < sliceEnd) {
        // The counter is kept in the form, so the next slice carries on with the following entry.
        // Keep is false because the old rows have gone by now.
        MakeRow(*LocalRows, entries[LocalRowsMade++], vstLocal, false, nullptr);
    }
    vstLocal->EndUpdate();
    if (!LocalOldRowsGone || LocalRowsMade < entries.size()) {
        // Queued rather than looped, so painting and input get their turn first; Bind ties the
        // call to the form.
        platform::QueueOnMainThread(Bind(this, [this, Generation] { MakeLocalRows(Generation); }));
        return;
    }
    // Releases the listing, which also marks the job as done.
    LocalRows.reset();
    pbtnPspToLocal->setEnabled(vstPsp->SelectedCount() > 0);
    pbtnLocalToPsp->setEnabled(vstLocal->SelectedCount() > 0);
}

void TMovieManagerForm::cmbLocalFolderChange(QObject*) {
    // With nothing chosen the first entry is taken, quietly, because a normal change would call
    // this handler again from within itself.
    if (cmbLocalFolder->GetItemIndex() < 0) SetItemIndexQuietly(cmbLocalFolder, 0);
    LocalFolderChoice = cmbLocalFolder->GetItemIndex();
    RefreshLocalFolder();
}

void TMovieManagerForm::RefreshDriveList() {
    // The drive is remembered by its text, since its index can shift when another drive comes or
    // goes.
    const QString remembered = cmbDrive->text();
    std::vector<AnsiString> drives;
    {
        // Rebuilding the items is no change of the user's choice.
        auto onChange = std::exchange(cmbDrive->OnChange, nullptr);
        cmbDrive->GetItems().Clear();
        for (const AnsiString& root : GetRemovableFatDrives()) cmbDrive->GetItems().Add(root);
        cmbDrive->OnChange = std::move(onChange);
    }
    const std::vector<AnsiString>& items = cmbDrive->GetItems().Strings();
    const auto found = std::find(items.begin(), items.end(), AnsiString(remembered.toStdString()));
    // Three outcomes. With no drive left the pane is emptied, unless no text was remembered. A
    // drive still present merely gets its index back: with "/b/" and "/a/" listed and "/a/"
    // remembered, index 1 is set and the rows stay. Otherwise the first drive is chosen and
    // listed.
    if (items.empty()) {
        if (!remembered.isEmpty()) cmbDriveChange(cmbDrive);
    } else if (!remembered.isEmpty() && found != items.end()) {
        SetItemIndexQuietly(cmbDrive, static_cast<int>(found - items.begin()));
    } else {
        // Set quietly and followed by a direct call, so the pane is listed once whether or not the
        // index really changed.
        SetItemIndexQuietly(cmbDrive, 0);
        cmbDriveChange(cmbDrive);
    }
}

void TMovieManagerForm::cmbDriveChange(QObject*) {
    const int index = cmbDrive->GetItemIndex();
    if (index < 0) {
        // The empty folder is the sign for "no drive" elsewhere: transfers, drops and new folders
        // are refused while it is empty.
        PaneFolders[1].clear();
        vstPsp->Clear();
    } else {
        // Appended without a separator, so the root has to end in a slash: "/media/card/" gives
        // "/media/card/VIDEO/".
        PaneFolders[1] = Wide(cmbDrive->GetItems()[index]) + L"VIDEO/";
        EnumerateMovies(Narrow(PaneFolders[1]), vstPsp, false, nullptr);
    }
    lblPspPath->SetCaption(Narrow(PaneFolders[1]));
    WatchFolder(1, PaneFolders[1]);
}

void TMovieManagerForm::pbtnDropDownClick(QObject*) {
    cmbDrive->setFocus();
    cmbDrive->DropDown();
}

void TMovieManagerForm::pbtnLocalDropDownClick(QObject*) {
    cmbLocalFolder->setFocus();
    cmbLocalFolder->DropDown();
}

// --- Listing ------------------------------------------------------------------------------------

bool TMovieManagerForm::EnumerateMovies(const std::string& Folder, TVirtualList* Tree, bool Keep,
                                        TVirtualNode* Parent) {
    // Read on the calling thread, without pictures, so that the rows can appear before the slower
    // image files are opened.
    const TMovieFolderListing listing = ReadMovieFolder(Folder, false);
    if (!ShowMovies(listing, Tree, Keep, Parent)) return false;
    ReadThumbnailsLater(Tree, listing);
    return true;
}

bool TMovieManagerForm::ShowMovies(const TMovieFolderListing& Listing, TVirtualList* Tree, bool Keep,
                                   TVirtualNode* Parent) {
    // A listing of the whole local pane takes the place of a read under way and of rows still to
    // be made: they are older.
    if (Tree == vstLocal && !Parent) DropLocalFolderRead();
    if (!Listing.Entries) {
        // The whole tree is emptied even when Parent is a subfolder. After a false result the
        // caller must treat the row pointers it holds as dead.
        Tree->Clear();
        return false;
    }
    Tree->BeginUpdate();
    // Keep works by mark and sweep: every child starts as unseen, MakeRow marks those still on
    // disk, and the rest are deleted below. With rows a, b, c and files a, c, d, the rows a and c
    // survive with their selection and expansion, d is added and b goes.
    if (Keep) {
        TVirtualNode* first = Tree->GetFirstChild(Parent);
        if (first && Tree->GetNodeData<TMovieNodeData>(first)->Placeholder) Tree->DeleteNode(first);
        for (TVirtualNode* child = Tree->GetFirstChild(Parent); child; child = Tree->GetNextSibling(child)) {
            Tree->GetNodeData<TMovieNodeData>(child)->Seen = 0;
        }
    } else if (Parent) {
        while (TVirtualNode* child = Tree->GetLastChild(Parent)) Tree->DeleteNode(child);
    } else {
        Tree->Clear();
    }

    for (const TMovieFolderEntry& read : *Listing.Entries) MakeRow(Listing, read, Tree, Keep, Parent);

    if (Keep) {
        for (TVirtualNode* child = Tree->GetFirstChild(Parent); child;) {
            // Fetched before the deletion, because a deleted row can no longer lead to its
            // sibling.
            TVirtualNode* next = Tree->GetNextSibling(child);
            if (!Tree->GetNodeData<TMovieNodeData>(child)->Seen) Tree->DeleteNode(child);
            child = next;
        }
    }
    Tree->EndUpdate();
    return true;
}

void TMovieManagerForm::MakeRow(const TMovieFolderListing& Listing, const TMovieFolderEntry& Read, TVirtualList* Tree,
                                bool Keep, TVirtualNode* Parent) {
    const platform::FoundFile& entry = Read.Entry;
    TVirtualNode* node = nullptr;
    TMovieData* data;
    if (entry.IsDirectory) {
        // Folder rows keep a trailing slash in their path, so a name can be appended directly;
        // code that hands the path to a file operation strips it.
        data = ListedRow(Tree, Parent, Listing.Folder + entry.Name + "/", Keep, node);
        // An unread folder needs a child to be expandable. A kept folder that has rows is left
        // alone, so its contents do not vanish on a refresh.
        if (Tree->ChildCount(node) == 0) AddPlaceholder(Tree, node);
        data->IsFolder = true;
        data->PlayingTime = 0;
        data->Size = 0;
    } else {
        data = ListedRow(Tree, Parent, Listing.Folder + entry.Name, Keep, node);
        data->PlayingTime = Read.PlayingTime;
        data->PspReady = Read.PspReady;
        data->IsFolder = false;
        ShowThumbnail(*data, Read, Listing.ThumbnailsRead);
        data->Size = entry.Size;
    }
    // Set for added rows too, since the sweep in ShowMovies removes whatever is still unmarked.
    Tree->GetNodeData<TMovieNodeData>(node)->Seen = 1;
    // This text is for display. The bytes of the name stay in FileSystemPath, which is what disk
    // operations use.
    data->Name = platform::Utf8ToWideShowingBytes(entry.Name);
    data->Modified = FileTimeToLocalDateTime(entry.LastWriteTime);
}

TMovieData* TMovieManagerForm::ListedRow(TVirtualList* Tree, TVirtualNode* Parent, const std::string& Path, bool Keep,
                                         TVirtualNode*& Node) {
    // Searching for an existing row makes sense just while keeping; otherwise the old children are
    // already deleted.
    Node = Keep ? FindChildByPath(Tree, Parent, Path) : nullptr;
    if (Node) return GetMovieData(Tree, Node);
    Node = Tree->AddChild(Parent);
    auto data = std::make_unique<TMovieData>();
    // The raw pointer is taken before the move, which leaves data empty. MovieDataStore owns the
    // record under that same pointer as key, and vstBothFreeNode erases it when the tree frees the
    // row.
    TMovieData* added = data.get();
    MovieDataStore.emplace(added, std::move(data));
    added->FileSystemPath = Path;
    added->Path = platform::Utf8ToWideShowingBytes(Path);
    Tree->GetNodeData<TMovieNodeData>(Node)->Data = added;
    return added;
}

void TMovieManagerForm::AddPlaceholder(TVirtualList* Tree, TVirtualNode* Parent) {
    // No record is attached, so GetMovieData answers null for this row, and the handlers that
    // check for null pass it over.
    Tree->GetNodeData<TMovieNodeData>(Tree->AddChild(Parent))->Placeholder = 1;
}

void TMovieManagerForm::ShowThumbnail(TMovieData& Data, const TMovieFolderEntry& Entry, bool Read) {
    if (Read) {
        SetThumbnail(Data, MovieThumbnailPath(Data.FileSystemPath), Entry.Thumbnail);
    } else if (!Data.Thumbnail) {
        SetThumbnail(Data, std::string(), nullptr);
    }
}

// A movie without a readable ".jpg" shows the skin's placeholder picture.
void TMovieManagerForm::SetThumbnail(TMovieData& Data, const std::string& Path, std::shared_ptr<TMemoryImage> Picture) {
    if (Picture) {
        // A path is stored only together with a real picture; vstBothNewText relies on that to
        // tell whether there is a path to update.
        Data.ThumbnailPath = Path;
        Data.Thumbnail = std::move(Picture);
        return;
    }
    Data.ThumbnailPath.clear();
    // Made at the first need and then shared, so a thousand movies without a picture hold one
    // image between them.
    if (!NoThumbnail)
        NoThumbnail = std::make_shared<TMemoryImage>(SkinResource.GetImage("Manager_NoThumbnail").GetImage());
    Data.Thumbnail = NoThumbnail;
}

void TMovieManagerForm::ReadThumbnailsLater(TVirtualList* Tree, const TMovieFolderListing& Listing) {
    std::vector<std::string> paths;
    for (const TMovieFolderEntry& read : *Listing.Entries) {
        if (!read.Entry.IsDirectory) paths.push_back(MovieThumbnailPath(Listing.Folder + read.Entry.Name));
    }
    // Drawn from the same counter as the local reads, so all listings have one common order.
    const unsigned listing = ++ThumbnailListings;
    // Even without movies the number is recorded; otherwise a reader started earlier for this
    // folder could still deliver its older pictures.
    if (paths.empty()) {
        ShownThumbnailListing(Tree, Listing.Folder, listing);
        return;
    }
    // Counted up here and down in the delivery below, both on the main thread.
    ++ThumbnailReaders;
    auto deliver = Bind(this, [this, Tree, folder = Listing.Folder, listing](const TThumbnailPictures& pictures) {
        --ThumbnailReaders;
        if (ShownThumbnailListing(Tree, folder, listing)) ThumbnailsRead(Tree, pictures);
    });
    // The pointer is not kept, because the thread frees itself and answers through the bound call.
    NewThread<TThumbnailReadThread>(std::move(paths), std::move(deliver))->Start();
}

bool TMovieManagerForm::ShownThumbnailListing(const TVirtualList* Tree, const std::string& Folder, unsigned Listing) {
    // A folder not met before starts at 0, so its first listing is accepted. If listings 5 and 6
    // of one folder overlap and 6 arrives first, shown is 6 and 5 is refused; another folder or
    // tree has its own entry and is not affected.
    unsigned& shown = ThumbnailListingShown[{Tree, Folder}];
    if (Listing < shown) return false;
    shown = Listing;
    return true;
}

// A row listed again meanwhile takes the pictures too; a row gone is passed over.
void TMovieManagerForm::ThumbnailsRead(TVirtualList* Tree, const TThumbnailPictures& Pictures) {
    // Looked up by path instead of holding row pointers, since rows may have been deleted or made
    // again while the worker was reading.
    std::unordered_map<std::string, std::shared_ptr<TMemoryImage>> byPath(Pictures.begin(), Pictures.end());
    for (TVirtualNode* node = Tree->GetFirst(); node; node = Tree->GetNext(node)) {
        TMovieData* data = GetMovieData(Tree, node);
        if (!data || data->IsFolder) continue;
        const std::string jpg = MovieThumbnailPath(data->FileSystemPath);
        const auto found = byPath.find(jpg);
        // The walk covers the whole tree but the pictures belong to one folder, so rows of other
        // folders end here.
        if (found == byPath.end()) continue;
        SetThumbnail(*data, jpg, found->second);
        Tree->InvalidateNode(node);
    }
}

bool TMovieManagerForm::RefreshNode(TVirtualList* Tree, TVirtualNode* Node, bool Keep) {
    const TMovieData* data = GetMovieData(Tree, Node);
    // No row, or one without a record, stands for the pane's own folder.
    if (!data) return EnumerateMovies(Narrow(PaneFolders[static_cast<std::size_t>(PaneOf(Tree))]), Tree, Keep, nullptr);
    if (data->IsFolder) return EnumerateMovies(data->FileSystemPath, Tree, Keep, Node);
    // A movie has nothing to list, so its containing folder is refreshed. Each step climbs one
    // level, and the climb ends at the pane's folder at the latest.
    return RefreshNode(Tree, ParentRow(Tree, Node), Keep);
}

void TMovieManagerForm::RefreshTree(TVirtualList* Tree, bool Keep) {
    // The top level comes first, because it decides which folder rows still exist for the walk
    // below.
    if (!RefreshNode(Tree, nullptr, Keep)) return;
    for (TVirtualNode* node = Tree->GetFirst(); node; node = Tree->GetNext(node)) {
        const TMovieData* data = GetMovieData(Tree, node);
        // Refreshing a folder changes the rows under it but not its own row, so the walk can go on
        // from node into the new children. A failure has emptied the tree and node is gone, so the
        // walk has to stop at once.
        if (data && data->IsFolder && Tree->Expanded(node) && !RefreshNode(Tree, node, Keep)) return;
    }
}

void TMovieManagerForm::RefreshPane(int Index) {
    if (Index == 0 || Index == 1) RefreshTree(TreeOf(Index), true);
}

void TMovieManagerForm::RefreshSelectedFolders(TVirtualList* Tree, bool Keep) {
    // Collected before anything is listed, since refreshing deletes rows and would break the walk
    // over the selection. Three movies selected in one folder lead to a single listing, and null
    // stands for the pane's folder.
    std::vector<TVirtualNode*> folders;
    for (TVirtualNode* node = Tree->GetFirstSelected(); node; node = Tree->GetNextSelected(node)) {
        TVirtualNode* folder = GetFolderNode(Tree, node);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    // A listing may remove rows of later folders, or all of them when it fails.
    for (TVirtualNode* folder : folders) {
        if (!folder || Contains(Tree, folder)) RefreshNode(Tree, folder, Keep);
    }
}

bool TMovieManagerForm::Contains(TVirtualList* Tree, const TVirtualNode* Node) const {
    // Node is compared by address and not looked into, so a pointer to a row already deleted may
    // be passed in.
    for (TVirtualNode* node = Tree->GetFirst(); node; node = Tree->GetNext(node)) {
        if (node == Node) return true;
    }
    return false;
}

// --- Folder watching ----------------------------------------------------------------------------

void TMovieManagerForm::WatchFolder(int Index, const std::wstring& Folder) {
    auto& watch = FolderWatches.at(static_cast<std::size_t>(Index));
    // Assigning the new watch destroys the one for the previous folder.
    watch = Folder.empty() ? std::make_unique<platform::FolderWatch>()
                           : std::make_unique<platform::FolderWatch>(Narrow(Folder));
}

void TMovieManagerForm::tmFolderChangeNotifyTimer(QObject*) {
    for (int index : {0, 1}) {
        platform::FolderWatch* watch = FolderWatches[static_cast<std::size_t>(index)].get();
        // The watches are polled once per interval, so a copy that touches a folder many times
        // within a second does not list it for each change.
        if (!watch || !watch->Valid() || !watch->Signalled()) continue;
        // Goes through RefreshPane, which keeps the rows that still exist, so a change on disk
        // does not cost the user the selection or the open folders.
        RefreshPane(index);
        watch->Rearm();
    }
}

void TMovieManagerForm::tmTickTimer(QObject*) {
    RefreshDriveList();
    for (int index : {0, 1}) {
        const platform::FolderWatch* watch = FolderWatches[static_cast<std::size_t>(index)].get();
        const std::wstring& folder = PaneFolders[static_cast<std::size_t>(index)];
        // A folder may be missing when its watch is made, for instance on a drive just inserted.
        // The watch is tried again on each tick until the folder is there.
        if (watch && !watch->Valid() && DirectoryExistsW(folder)) WatchFolder(index, folder);
    }
}

void TMovieManagerForm::FormShow() { tmFolderChangeNotify->SetEnabled(true); }

void TMovieManagerForm::FormHide() { tmFolderChangeNotify->SetEnabled(false); }

// --- Selection ----------------------------------------------------------------------------------

TMovieData* TMovieManagerForm::GetMovieData(TVirtualList* Tree, TVirtualNode* Node) {
    // Null comes back for no row as well as for a placeholder row, so one check in the callers
    // covers both.
    return Node ? Tree->GetNodeData<TMovieNodeData>(Node)->Data : nullptr;
}

TVirtualNode* TMovieManagerForm::ParentRow(TVirtualList* Tree, TVirtualNode* Node) const {
    // A top-level row answers null instead of its Parent, so that callers climbing upwards stop
    // there and use the pane's own folder.
    return Node && Tree->GetNodeLevel(Node) > 0 ? Node->Parent : nullptr;
}

std::vector<TVirtualNode*> TMovieManagerForm::GetSelectedNodes(TVirtualList* Tree) {
    std::vector<TVirtualNode*> nodes;
    for (TVirtualNode* node = Tree->GetFirstSelected(); node; node = Tree->GetNextSelected(node)) {
        nodes.push_back(node);
        // A selected folder stands for everything in it. Without this, a movie inside would be
        // copied or deleted a second time: with folder A, A/x and y selected, the result is A and
        // y. The rows stay deselected in the tree afterwards.
        if (Tree->ChildCount(node) > 0) DeselectDescendants(Tree, node);
    }
    return nodes;
}

void TMovieManagerForm::DeselectDescendants(TVirtualList* Tree, TVirtualNode* Node) {
    const unsigned level = Tree->GetNodeLevel(Node);
    // In walking order the descendants follow their folder directly, each at a deeper level, so
    // the first row at the same level or above ends the run.
    for (TVirtualNode* node = Tree->GetNext(Node); node && Tree->GetNodeLevel(node) > level;
         node = Tree->GetNext(node)) {
        if (Tree->Selected(node)) Tree->SetSelected(node, false);
    }
}

std::vector<std::string> TMovieManagerForm::CollectSelectedFiles(TVirtualList* Tree) {
    std::vector<std::string> files;
    for (TVirtualNode* node : GetSelectedNodes(Tree)) {
        const TMovieData* data = GetMovieData(Tree, node);
        if (!data) continue;
        if (data->IsFolder) {
            // A folder goes in as one entry, and file operations get it without the slash that row
            // paths carry.
            files.push_back(platform::WithoutTrailingSlash(data->FileSystemPath));
            continue;
        }
        files.push_back(data->FileSystemPath);
        // The files belonging to a movie travel and are deleted with it, but just those that
        // exist, so an absent one cannot make the operation fail.
        for (const char* extension : {".jpg", ".xml"}) {
            const std::string companion = CompanionPath(data->FileSystemPath, extension);
            if (ExistsExactly(companion)) files.push_back(companion);
        }
    }
    return files;
}

// Answers where something aimed at this row should go: a folder row means that folder, a movie the
// folder it lies in, and no row the pane's folder. The result is empty while the pane has no
// folder, which callers have to check.
std::string TMovieManagerForm::GetNodeFolder(TVirtualList* Tree, TVirtualNode* Node) {
    const TMovieData* data = GetMovieData(Tree, Node);
    if (!data) return Narrow(PaneFolders[static_cast<std::size_t>(PaneOf(Tree))]);
    if (data->IsFolder) return data->FileSystemPath;
    return GetNodeFolder(Tree, ParentRow(Tree, Node));
}

TVirtualNode* TMovieManagerForm::GetFolderNode(TVirtualList* Tree, TVirtualNode* Node) {
    // Follows the same climb as GetNodeFolder but returns the row, with null meaning the pane's
    // own folder.
    for (TVirtualNode* node = Node; node; node = ParentRow(Tree, node)) {
        const TMovieData* data = GetMovieData(Tree, node);
        if (data && data->IsFolder) return node;
    }
    return nullptr;
}

std::string TMovieManagerForm::GetParentFolder(TVirtualList* Tree, TVirtualNode* Node) {
    // For a folder row this is the folder around it, where GetNodeFolder would give the row's own
    // path; the two agree for a movie.
    return Node ? GetNodeFolder(Tree, ParentRow(Tree, Node)) : std::string();
}

TVirtualNode* TMovieManagerForm::FindChildByPath(TVirtualList* Tree, TVirtualNode* Parent, const std::string& Path) {
    for (TVirtualNode* child = Tree->GetFirstChild(Parent); child; child = Tree->GetNextSibling(child)) {
        // Placeholder rows have no path to compare and are skipped. Paths are matched byte for
        // byte, so the case of letters counts.
        const TMovieData* data = GetMovieData(Tree, child);
        if (data && data->FileSystemPath == Path) return child;
    }
    return nullptr;
}

void TMovieManagerForm::UpdateTransferButtons() {
    // A transfer needs rows chosen on one side and a folder to receive them on the other.
    pbtnPspToLocal->setEnabled(vstPsp->SelectedCount() > 0 && !PaneFolders[0].empty());
    pbtnLocalToPsp->setEnabled(vstLocal->SelectedCount() > 0 && !PaneFolders[1].empty());
}

void TMovieManagerForm::vstBothChange(TVirtualList* Sender, TVirtualNode*) {
    UpdateTransferButtons();
    ShowSelectedPath(Sender);
}

void TMovieManagerForm::ShowSelectedPath(TVirtualList* Tree) {
    // With nothing selected the label keeps the path it showed last.
    if (const TMovieData* data = GetMovieData(Tree, Tree->GetFirstSelected())) {
        PathLabel(PaneOf(Tree))->SetCaption(Narrow(data->Path));
    }
}

void TMovieManagerForm::vstLocalMouseDown(QObject*, const QMouseEvent& Event) {
    TVirtualNode* last = vstLocal->GetLastVisible();
    // A press in the empty area below the last row, or in an empty list, drops the selection, so
    // that a transfer from the other pane then goes to the pane's own folder.
    if (!last || Event.position().y() > vstLocal->GetDisplayRect(last).bottom()) vstLocal->ClearSelection();
}

bool TMovieManagerForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == vstLocal->viewport() && event->type() == QEvent::MouseButtonPress) {
        CallHandler([&] { vstLocalMouseDown(vstLocal, static_cast<const QMouseEvent&>(*event)); });
    }
    // The press is not swallowed: the tree still handles it after the selection has been cleared.
    return TForm::eventFilter(watched, event);
}

// --- The trees' events --------------------------------------------------------------------------

void TMovieManagerForm::vstBothGetNodeDataSize(TVirtualList*, int& NodeDataSize) {
    NodeDataSize = sizeof(TMovieNodeData);
}

void TMovieManagerForm::vstBothFreeNode(TVirtualList* Sender, TVirtualNode* Node) {
    // Placeholder rows give a null key, which is not in the store, so the erase does nothing for
    // them.
    MovieDataStore.erase(GetMovieData(Sender, Node));
}

void TMovieManagerForm::vstBothGetText(TVirtualList* Sender, TVirtualNode* Node, int Column, TVSTTextType,
                                       std::wstring& CellText) {
    const TMovieData* data = GetMovieData(Sender, Node);
    if (!data) return;
    // Folders show their name in column 0 and movies in column 1, because a movie's column 0 holds
    // its picture. Renaming and focus follow the same split through NameColumn.
    switch (Column) {
    case 0:
        if (data->IsFolder) CellText = data->Name;
        break;
    case 1:
        if (!data->IsFolder) CellText = data->Name;
        break;
    case 2:
        if (data->IsFolder) break;
        if (!data->PspReady) CellText = L"未変換";
        else if (data->PlayingTime > 0) CellText = PlayingTimeText(data->PlayingTime);
        break;
    case 3:
        if (!data->IsFolder) CellText = Wide(FormatMegaBytes(data->Size));
        break;
    case 4:
        if (data->Modified != 0) CellText = Wide(DateTimeToStr(data->Modified));
        break;
    default: break;
    }
}

// The thumbnail lies from the tree's indentation on; Qt's cell of the first column begins there
// already, the column itself where the header places it.
void TMovieManagerForm::vstBothAfterCellPaint(TVirtualList* Sender, QPainter& TargetCanvas, TVirtualNode* Node,
                                              int Column, const QRect& CellRect) {
    const TMovieData* data = GetMovieData(Sender, Node);
    // Folder rows are given no picture, so they end here too.
    if (Column != 0 || !data || !data->Thumbnail || data->Thumbnail->Image.isNull()) return;
    const QImage& picture = data->Thumbnail->Image;
    // The horizontal extent comes from the header section, the vertical one from the cell. The
    // cell already begins after the indentation, and using its left edge would count the
    // indentation twice.
    const TThumbnailRect cell{Sender->Header()->sectionViewportPosition(0), CellRect.top(),
                              Sender->Header()->sectionSize(0), CellRect.height()};
    const TThumbnailRect at =
        ThumbnailRect(cell, Sender->GetNodeLevel(Node), Sender->Indent(), picture.width(), picture.height());
    // A column dragged very narrow leaves no room for the picture.
    if (at.Width <= 0 || at.Height <= 0) return;
    TargetCanvas.setRenderHint(QPainter::SmoothPixmapTransform);
    TargetCanvas.drawImage(QRect(at.Left, at.Top, at.Width, at.Height), picture);
}

void TMovieManagerForm::vstBothMeasureItem(TVirtualList* Sender, TVirtualNode* Node, int& NodeHeight) {
    if (const TMovieData* data = GetMovieData(Sender, Node)) {
        NodeHeight = data->IsFolder ? kFolderRowHeight : kMovieRowHeight;
    }
}

void TMovieManagerForm::vstBothGetImageIndex(TVirtualList* Sender, TVirtualNode* Node, TVTImageKind Kind, int Column,
                                             int& ImageIndex) {
    const TMovieData* data = GetMovieData(Sender, Node);
    // Leaving ImageIndex alone means no icon, which suits movies and the other columns.
    if (Column != 0 || !data || !data->IsFolder) return;
    ImageIndex = Kind == ikSelected ? kOpenFolderImage : kClosedFolderImage;
}

void TMovieManagerForm::vstBothCompareNodes(TVirtualList* Sender, TVirtualNode* Node1, TVirtualNode* Node2, int Column,
                                            int& Result) {
    const TMovieData* a = GetMovieData(Sender, Node1);
    const TMovieData* b = GetMovieData(Sender, Node2);
    if (!a || !b) return;
    const int d = Sender->Header()->SortDirection() == sdDescending ? -1 : 1;
    // Folders stay above movies in both directions.
    if (a->IsFolder != b->IsFolder) {
        // The factor d cancels the reversal that a descending sort applies: for a folder against a
        // movie the result is -1 ascending and 1 descending, and the latter is turned round to put
        // the folder first again.
        Result = a->IsFolder ? -d : d;
        return;
    }
    if (a->IsFolder) Result = platform::CompareTextIgnoreCaseW(a->Name, b->Name);
    switch (Column) {
    case 1: Result = platform::CompareTextIgnoreCaseW(a->Name, b->Name); break;
    case 2: Result = Compare(a->PlayingTime, b->PlayingTime); break;
    case 3: Result = Compare(a->Size, b->Size); break;
    // Compared in two steps because a difference of less than one day would be lost when turned
    // into an int.
    case 4: Result = a->Modified < b->Modified ? -1 : a->Modified > b->Modified ? 1 : 0; break;
    default: break;
    }
}

void TMovieManagerForm::vstBothHeaderClick(TVirtualList* Sender, const TVTHeaderHitInfo& HitInfo) {
    // Column 0 holds the pictures and is no sort key; a negative number means the click hit no
    // column.
    if (HitInfo.Button != Qt::LeftButton || HitInfo.Column <= 0) return;
    TVTHeader* header = Sender->Header();
    if (HitInfo.Column == header->SortColumn()) {
        header->SetSortDirection(header->SortDirection() == sdAscending ? sdDescending : sdAscending);
    } else {
        header->SetSortColumn(HitInfo.Column);
    }
}

void TMovieManagerForm::vstHeaderDrawQueryElements(TVirtualList*, THeaderPaintInfo&, THeaderPaintElements& Elements) {
    // The background alone is asked for, so the tree keeps drawing the captions and the sort mark
    // itself.
    Elements = hpeBackground;
}

void TMovieManagerForm::vstBothAdvancedHeaderDraw(TVirtualList* Sender, THeaderPaintInfo& PaintInfo,
                                                  THeaderPaintElements Elements) {
    DrawListHeaderBackground(Sender, PaintInfo, Elements);
}

void TMovieManagerForm::vstBothExpanding(TVirtualList* Sender, TVirtualNode* Node, bool& Allowed) {
    const TMovieData* data = GetMovieData(Sender, Node);
    if (!data || !data->IsFolder) return;
    Allowed = true;
    // The folder is read anew on each expansion, and with Keep false the placeholder or the rows
    // of an earlier look are replaced.
    EnumerateMovies(data->FileSystemPath, Sender, false, Node);
}

// --- Layout and painting ------------------------------------------------------------------------

void TMovieManagerForm::ArrangeControls() {
    const TSizingMargins& frame = SkinResource.GetMargins("Control_Frame");
    const TSizingMargins& edit = SkinResource.GetMargins("Edit_FrameLeft");
    const int top = static_cast<int>(ScaleForDpi(42));
    // The 16 is 3 + 5 + 5 + 3: the outer gaps and those beside the buttons. At width 760 with
    // buttons 34 wide and frame margins of 2, each tree gets (760 - 16 - 34 - 4) / 2 = 353.
    const int treeWidth = (width() - 16 - pbtnLocalToPsp->width() - frame.Left - frame.Right) / 2;
    const int treeHeight = height() - 3 - top - frame.Bottom;

    vstLocal->setGeometry(frame.Left + 3, top, treeWidth, treeHeight);
    // QRect::right() is the last pixel inside, so 1 is added before the gap of 5.
    const int buttonLeft = vstLocal->geometry().right() + 1 + 5;
    // Centres the two buttons and the 14 pixels between them: with trees 400 high and buttons 50
    // high, (400 - 100 - 14) / 2 = 143 below the trees' top.
    const int buttonTop = top + (treeHeight - 2 * pbtnPspToLocal->height() - 14) / 2;
    pbtnPspToLocal->move(buttonLeft, buttonTop);
    pbtnLocalToPsp->move(buttonLeft, pbtnPspToLocal->geometry().bottom() + 1 + 14);
    vstPsp->setGeometry(pbtnPspToLocal->geometry().right() + 1 + 5, top, treeWidth, treeHeight);

    const struct {
        TVirtualList* tree;
        QLabel* label;
        TKxUtf8Label* path;
        TKxDropDownEdit* edit;
        TKxPaintButton* button;
    } panes[] = {{vstLocal, lblLocalDisk, lblLocalPath, cmbLocalFolder, pbtnLocalDropDown},
                 {vstPsp, lblPsp, lblPspPath, cmbDrive, pbtnDropDown}};
    for (const auto& pane : panes) {
        const QRect tree = pane.tree->geometry();
        pane.label->adjustSize();
        pane.label->move(tree.left(), kLabelTop);
        pane.path->setGeometry(tree.left(), kPathTop, tree.width(), kPathHeight);
        // The skin's frame is drawn around the field, so its left margin is left free here and its
        // right margin, with the button, below.
        const int editLeft = pane.label->geometry().right() + 1 + kLabelToEdit + edit.Left;
        const int editRight = tree.right() + 1 - edit.Right - pane.button->width();
        // In a narrow window the ends can cross; the width then stays at zero instead of going
        // negative.
        pane.edit->setGeometry(editLeft, kEditTop, std::max(0, editRight - editLeft), kEditHeight);
        const QRect field = pane.edit->geometry();
        // The button covers the height of the framed field, so it starts above the field by the
        // frame's top margin.
        pane.button->setGeometry(field.right() + 1 + edit.Right, field.top() - edit.Top, pane.button->width(),
                                 edit.Top + field.height() + edit.Bottom);
    }
}

void TMovieManagerForm::FormResize() {
    ArrangeControls();
    update();
}

void TMovieManagerForm::FormPaint(QPainter& Canvas) {
    // The panel has to come first and fill everything, as the widget is marked opaque and Qt
    // erases nothing; the frames are drawn over it.
    DrawStripedPanel(Canvas, rect());
    for (const TVirtualList* tree : {vstLocal, vstPsp}) {
        DrawSkinFrameAround(Canvas, "Control_Frame", tree->geometry(), 0, 0, 1, 0);
    }
    for (const TKxDropDownEdit* edit : {cmbLocalFolder, cmbDrive}) {
        DrawSkinFrameAround(Canvas, "Edit_FrameLeft", edit->geometry(), 0, 0, 1, 0);
    }
}

void TMovieManagerForm::pbtnDropDownPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas) {
    DrawSkinImage(Canvas, "Button_DropDown", static_cast<QWidget*>(Sender)->rect(), 0, 0, 4, ButtonStateToIndex(State));
}

void TMovieManagerForm::pbtnPspToLocalPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas) {
    DrawSkinImage(Canvas, "Manager_LeftArrowButton", static_cast<QWidget*>(Sender)->rect(), 0, 0, 4,
                  ButtonStateToIndex(State));
}

void TMovieManagerForm::pbtnLocalToPspPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas) {
    DrawSkinImage(Canvas, "Manager_RightArrowButton", static_cast<QWidget*>(Sender)->rect(), 0, 0, 4,
                  ButtonStateToIndex(State));
}

void TMovieManagerForm::FormCloseQuery(bool& CanClose) {
    // Saved on the way out, to be read again by the constructor.
    SaveColumnLayout(kLocalViewKey, vstLocal);
    SaveColumnLayout(kPspViewKey, vstPsp);
    CanClose = true;
}

// --- Transfers ----------------------------------------------------------------------------------

void TMovieManagerForm::pbtnPspToLocalClick(QObject*) {
    // The target is the folder of the first row selected in the other pane, or that pane's own
    // folder when nothing is selected there.
    TransferSelection(vstLocal, vstLocal->GetFirstSelected(), false, vstPsp);
}

void TMovieManagerForm::pbtnLocalToPspClick(QObject*) {
    TransferSelection(vstPsp, vstPsp->GetFirstSelected(), false, vstLocal);
}

// Every path is taken before the first box: while one is open the watch may list the panes again
// and delete the rows.
void TMovieManagerForm::TransferSelection(TVirtualList* Target, TVirtualNode* TargetNode, bool Move,
                                          TVirtualList* Source) {
    // TargetNode is used here and not after, since a message box further down may let a refresh
    // delete it.
    const std::string folder = GetNodeFolder(Target, TargetNode);
    if (folder.empty()) return;
    std::vector<std::string> copies;
    if (Target == vstPsp) {
        std::vector<std::string> conversions;
        SplitSelectionForPsp(Source, copies, conversions);
        // Checked before any task or copy starts, so the user can choose a format and repeat the
        // same transfer without half of it being done.
        if (!conversions.empty() && !TranscodingForm->IsPspFormatSelected()) {
            ForceForegroundWindow(MainForm);
            platform::ShowMessageBox("PSP向けの変換フォーマットを選択してください。", "PSP用の変換が必要です",
                                     platform::MB_ICONINFORMATION | platform::MB_OK);
            return;
        }
        // A task takes its input by the UTF-8 reading of the path, which for a name that is no UTF-8
        // names another file or none.
        if (std::any_of(conversions.begin(), conversions.end(),
                        [](const std::string& path) { return Narrow(Wide(path)) != path; })) {
            ShowOperationFailed();
            return;
        }
        for (const std::string& path : conversions) {
            TTaskRequest request;
            request.InputFile = Wide(path);
            request.Title = ExtractFileBaseNameW(request.InputFile);
            request.LocalFile = true;
            request.OutputFolder = Wide(folder);
            request.UseWorkFolder = true;
            request.NoAutoCopy = true;
            // A refused request ends the whole transfer: tasks already added stay, and the files
            // meant for copying are not copied.
            if (!TranscodingForm->AddTaskRequest(request)) return;
        }
    } else {
        copies = CollectSelectedFiles(Source);
    }
    // When everything needs converting, the tasks do the work and nothing is left to copy.
    if (copies.empty()) return;
    // What waits to be painted (the menu, the drag's end) goes first; the user's input waits on.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    TransferMovies(folder, copies, Move);
}

void TMovieManagerForm::SplitSelectionForPsp(TVirtualList* Source, std::vector<std::string>& CopyList,
                                             std::vector<std::string>& ConvertList) {
    for (TVirtualNode* node : GetSelectedNodes(Source)) {
        const TMovieData* data = GetMovieData(Source, node);
        if (!data) continue;
        if (data->IsFolder) {
            // A folder is copied whole, without looking at whether the movies inside need
            // converting.
            CopyList.push_back(platform::WithoutTrailingSlash(data->FileSystemPath));
        } else if (!data->PspReady) {
            ConvertList.push_back(data->FileSystemPath);
        } else {
            CopyList.push_back(data->FileSystemPath);
            // Of the companion files only the picture goes to the device; CollectSelectedFiles,
            // used in the other direction, takes the ".xml" too.
            const std::string jpg = MovieThumbnailPath(data->FileSystemPath);
            if (ExistsExactly(jpg)) CopyList.push_back(jpg);
        }
    }
}

void TMovieManagerForm::TransferMovies(const std::string& TargetFolder, const std::vector<std::string>& Paths,
                                       bool Move) {
    const std::uint64_t total = SumFileSizes(Paths);
    // Missing folders are created first, as on a card that has none yet; a relative path is
    // refused because it would depend on the current directory.
    if (TargetFolder.empty() || TargetFolder[0] != '/' || !platform::MakeFolders(TargetFolder)) {
        platform::ShowMessageBox("転送先のフォルダを作成できません。", "フォルダを作成できません",
                                 platform::MB_ICONERROR | platform::MB_OK);
        return;
    }
    // When the free space cannot be found out it counts as zero, so the transfer is refused rather
    // than begun blindly.
    if (platform::FreeBytesForCaller(TargetFolder).value_or(0) < total) {
        platform::ShowMessageBox("転送先の空き容量が足りません。", "エラー",
                                 platform::MB_ICONWARNING | platform::MB_OK);
        return;
    }
    // The result follows the same rule as the other file operations here: anything but zero is a
    // failure.
    if (TTransferBusyWindow::RunFileOperation(this, Paths, platform::WithTrailingSlash(TargetFolder),
                                              Move ? FO_MOVE : FO_COPY, FOF_ALLOWUNDO) != 0) {
        ShowOperationFailed();
    }
}

void TMovieManagerForm::ShowOperationFailed() {
    platform::ShowMessageBox("ファイルの操作に失敗しました。", "エラー", platform::MB_ICONERROR | platform::MB_OK);
}

// --- Drag and drop ------------------------------------------------------------------------------

void TMovieManagerForm::vstBothGetUserClipboardFormats(TVirtualList*, std::vector<std::string>& Formats) {
    Formats.push_back(kDragFormat);
    Formats.push_back(kUriListFormat);
}

void TMovieManagerForm::vstBothRenderOLEData(TVirtualList* Sender, const std::string& Format, QByteArray& Data,
                                             bool& Rendered) {
    if (Format == kDragFormat) {
        // The private format just needs to be present: the drop handler takes the rows from the
        // source tree, not from these bytes.
        Data.clear();
        Rendered = true;
    } else if (Format == kUriListFormat) {
        const std::vector<std::string> files = CollectSelectedFiles(Sender);
        // Rendered is left untouched, so no empty list is offered as if it held files.
        if (files.empty()) return;
        Data.clear();
        // The text/uri-list format ends each line with a carriage return and a line feed.
        for (const std::string& file : files) Data += FileUrl(file) + "\r\n";
        Rendered = true;
    }
}

void TMovieManagerForm::vstBothDragOver(TVirtualList* Sender, QObject* Source, const QMimeData&,
                                        Qt::KeyboardModifiers Shift, TVirtualNode* DropTarget, Qt::DropAction& Effect,
                                        bool& Accept) {
    // Refused unless the end is reached, so each early return below turns the drop down.
    Accept = false;
    if (PaneFolders[static_cast<std::size_t>(PaneOf(Sender))].empty()) return;
    if (Source == Sender) {
        // Within a pane the rows move, but not into the folder they lie in.
        TVirtualNode* first = Sender->GetFirstSelected();
        const std::string dropFolder = GetNodeFolder(Sender, DropTarget);
        // Two cases would move something onto its own place. With folder "/v/a/" selected,
        // GetNodeFolder gives "/v/a/", the folder itself, and GetParentFolder gives "/v/", where
        // it already lies. The first selected row stands for the whole selection here.
        if (dropFolder == GetNodeFolder(Sender, first) || dropFolder == GetParentFolder(Sender, first)) {
            Effect = Qt::IgnoreAction;
            return;
        }
        Effect = Qt::MoveAction;
    } else {
        // Between panes the default is to copy; holding Shift moves.
        Effect = (Shift & Qt::ShiftModifier) ? Qt::MoveAction : Qt::CopyAction;
    }
    Accept = true;
}

void TMovieManagerForm::vstBothDragDrop(TVirtualList* Sender, QObject* Source, const QMimeData& Data,
                                        Qt::KeyboardModifiers, TVirtualNode* DropTarget, Qt::DropAction& Effect) {
    // Tested first, because a drag from one of the two trees carries both formats.
    if (Data.hasFormat(kDragFormat)) {
        ProcessInternalDragDrop(Sender, Source, DropTarget, Effect);
    } else if (Data.hasFormat(kUriListFormat)) {
        // Nothing was taken: a program that moves what it drags must keep its files.
        Effect = Qt::IgnoreAction;
        ProcessHDROPDragDrop(Sender, Data, DropTarget);
    }
}

void TMovieManagerForm::ProcessInternalDragDrop(TVirtualList* Target, QObject* Source, TVirtualNode* DropTarget,
                                                Qt::DropAction Effect) {
    // The private format names no files, so a source that is neither tree gives nothing to work
    // with.
    if (Source != vstLocal && Source != vstPsp) return;
    // Any effect other than a copy is carried out as a move, which includes drags within one pane.
    TransferSelection(Target, DropTarget, Effect != Qt::CopyAction, Source == vstPsp ? vstPsp : vstLocal);
}

void TMovieManagerForm::ProcessHDROPDragDrop(TVirtualList*, const QMimeData&, TVirtualNode*) {}

// --- Row commands -------------------------------------------------------------------------------

TVirtualList* TMovieManagerForm::PopupTree() const {
    // Comparing with the two known trees gives a typed pointer without a cast, and null for
    // anything else.
    if (PopupComponent == vstLocal) return vstLocal;
    if (PopupComponent == vstPsp) return vstPsp;
    return nullptr;
}

void TMovieManagerForm::pmMenuPopup(QObject*) {
    TVirtualList* tree = PopupTree();
    if (!tree) return;
    // Creating a folder needs a place but no selection; the other commands act on selected rows.
    miCreateNewFolder->setEnabled(!PaneFolders[static_cast<std::size_t>(PaneOf(tree))].empty());
    const bool selected = tree->SelectedCount() > 0;
    for (QAction* item : {miDelete, miRename, miCut, miCopy, miPaste, miPlay}) item->setEnabled(selected);
}

void TMovieManagerForm::miCreateNewFolderClick(QObject*) {
    TVirtualList* tree = PopupTree();
    if (!tree) return;
    TVirtualNode* node = tree->GetFirstSelected();
    // With a movie selected the new folder lands beside it, with a folder selected inside it, and
    // with nothing selected in the pane's folder.
    const std::string parent = GetNodeFolder(tree, node);
    if (parent.empty()) return;
    // The folder shows up through the watch; a failure is not told.
    CreateNewFolder(parent);
    // Opens the selected folder so that the new one can be seen in it; a row without children has
    // nothing to open.
    if (node && tree->ChildCount(node) > 0) tree->SetExpanded(node, true);
}

void TMovieManagerForm::miDeleteClick(QObject*) {
    TVirtualList* tree = PopupTree();
    if (!tree) return;
    // Taken before the question is shown, because the rows may be listed again while it waits for
    // an answer.
    const std::vector<std::string> files = CollectSelectedFiles(tree);
    if (files.empty()) return;
    if (platform::ShowMessageBox("選択されたフォルダまたは動画を削除しますか？", "削除の確認",
                                 platform::MB_ICONQUESTION | platform::MB_YESNO) != platform::IDYES) {
        return;
    }
    // The question above has been answered already, hence no second confirmation.
    if (platform::ShellFileOperation(FO_DELETE, files, std::string(), FOF_ALLOWUNDO | FOF_NOCONFIRMATION) != 0) {
        ShowOperationFailed();
    }
    // Done after a failure as well, since part of the files may have been deleted before it.
    RefreshSelectedFolders(tree, true);
}

void TMovieManagerForm::miRenameClick(QObject*) {
    TVirtualList* tree = PopupTree();
    if (!tree) return;
    TVirtualNode* node = tree->GetFirstSelected();
    // Opens the editor in the column that vstLocalEditing allows; the typed name arrives in
    // vstBothNewText.
    if (const TMovieData* data = GetMovieData(tree, node)) tree->EditNode(node, NameColumn(*data));
}

void TMovieManagerForm::miPlayClick(QObject*) {
    TVirtualList* tree = PopupTree();
    if (!tree) return;
    const TMovieData* data = GetMovieData(tree, tree->GetFirstSelected());
    if (!data || data->IsFolder) return;
    const std::string movie = data->FileSystemPath;
    const AnsiString& player = GetConfigManager()->Config.Play.Player;
    // Without a player the desktop's choice plays it.
    if (player.IsEmpty() || !ExistsExactly(player)) {
        OpenWithDesktop(movie);
        return;
    }
    // The movie is one argument, whatever it holds.
    const int error = platform::StartDetached(player, {player, movie}, "");
    if (error != 0) platform::DebugTrace(platform::Format("playing %s failed (errno %d)", movie.c_str(), error));
}

void TMovieManagerForm::vstBothDblClick(QObject* Sender) {
    // miPlayClick asks PopupTree for its tree, so the double-clicked one has to be recorded first.
    // It ignores folders, which the tree's own option opens or closes on a double click.
    PopupComponent = Sender;
    miPlayClick(miPlay);
}

void TMovieManagerForm::vstPspFocusChanged(TVirtualList* Sender, TVirtualNode* Node, int Column) {
    const TMovieData* data = GetMovieData(Sender, Node);
    // Moves the focus to the column that can be edited, so that renaming works wherever the row
    // was clicked. The test also ends the recursion, as the new focus column then equals
    // NameColumn.
    if (data && Column != NameColumn(*data)) Sender->SetFocusedColumn(NameColumn(*data));
}

void TMovieManagerForm::vstLocalEditing(TVirtualList* Sender, TVirtualNode* Node, int Column, bool& Allowed) {
    const TMovieData* data = GetMovieData(Sender, Node);
    Allowed = data && Column == NameColumn(*data);
}

// The row is read before the first box and found again by its path after the renames: while a box
// is open the watch may list the pane again and delete it.
void TMovieManagerForm::vstBothNewText(TVirtualList* Sender, TVirtualNode* Node, int, const std::wstring& NewText) {
    const TMovieData* data = GetMovieData(Sender, Node);
    if (NewText.empty() || !data) return;
    const std::string rowPath = data->FileSystemPath;
    // The ".jpg" on disk, whether or not its picture is shown: one not read yet or over the cap
    // would be left behind under the old name.
    std::string thumbnail;
    if (!data->IsFolder) {
        thumbnail = MovieThumbnailPath(rowPath);
        const auto found = platform::FindFile(thumbnail);
        if (!found || found->IsDirectory) thumbnail.clear();
    }
    // The plan holds copies of its paths, so it stays usable after a message box has let the row
    // disappear.
    const TRowRename rename = PlanRowRename(rowPath, thumbnail, NewText);
    if (HoldsForbiddenNameCharacter(NewText)) {
        platform::ShowMessageBox("次の文字は使えません。\n\\ / : * ? \" < > |", "使用できない文字が含まれています",
                                 platform::MB_ICONERROR | platform::MB_OK);
        return;
    }
    // The last use of data before a box can open: the extension test runs before the question is
    // shown, and from then on just rowPath and rename are used.
    if (ChangesExtension(data->Path, NewText) &&
        platform::ShowMessageBox("拡張子を変更すると、ファイルが使えなくなる可能性があります。\n"
                                 "また、この一覧にも表示されなくなる可能性があります。\n\n変更しますか？",
                                 "拡張子が変更されています",
                                 platform::MB_ICONWARNING | platform::MB_YESNO) != platform::IDYES) {
        return;
    }
    if (RenamePath(rename.OldPath, rename.NewPath) != 0) {
        ShowOperationFailed();
        return;
    }
    if (!rename.OldThumbnail.empty() && rename.OldThumbnail != rename.NewThumbnail &&
        RenamePath(rename.OldThumbnail, rename.NewThumbnail) != 0) {
        // The movie gets its old name back, because a picture is found by the movie's name and the
        // pair would otherwise come apart.
        RenamePath(rename.NewPath, rename.OldPath);
        ShowOperationFailed();
        return;
    }
    // The row still carries the old path unless a refresh came in between. In that case the old
    // row is gone, nothing is found, and the refreshed listing stands.
    TVirtualNode* node = FindRowByPath(Sender, rowPath);
    TMovieData* renamed = GetMovieData(Sender, node);
    if (!renamed) return;
    renamed->FileSystemPath = rename.NewPath;
    renamed->Path = platform::Utf8ToWideShowingBytes(rename.NewPath);
    renamed->Name = platform::Utf8ToWideShowingBytes(platform::PathName(rename.NewPath));
    // Empty means the row shows the placeholder picture and has no path to carry over.
    if (!renamed->ThumbnailPath.empty()) renamed->ThumbnailPath = rename.NewThumbnail;
    Sender->InvalidateNode(node);
    // The label still shows the old path, and a rename is no change of selection that would update
    // it.
    ShowSelectedPath(Sender);
}

TVirtualNode* TMovieManagerForm::FindRowByPath(TVirtualList* Tree, const std::string& Path) {
    // Searches rows at all levels, where FindChildByPath looks at the direct children of one row.
    for (TVirtualNode* node = Tree->GetFirst(); node; node = Tree->GetNext(node)) {
        const TMovieData* data = GetMovieData(Tree, node);
        if (data && data->FileSystemPath == Path) return node;
    }
    return nullptr;
}
