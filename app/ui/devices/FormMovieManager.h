#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/devices/MovieFolder.h"
#include "app/ui/controls/KxButtonState.h"
#include "platform/gui/Form.h"
#include "platform/gui/VirtualList.h"
#include "platform/vcl/DateTime.h"

class QAction;
class QByteArray;
class QLabel;
class QMenu;
class QMimeData;
class QMouseEvent;
class TKxDropDownEdit;
class TKxPaintButton;
class TKxUtf8Label;
class TMemoryImage;
class TMovieFolderReadThread;
class TThread;
class TTimer;

namespace platform {
class FolderWatch;
}

// One listed folder or movie of a pane.
struct TMovieData {
    bool IsFolder = false;
    // An ".mp4" that a PSP plays unchanged, with the ".jpg" of its name beside it.
    bool PspReady = false;
    // The name for the eye: its UTF-8 reading, with each byte that is no character shown as "\xHH"
    // (platform::Utf8ToWideShowingBytes), so that a Latin-1 name and its UTF-8 twin read apart.
    std::wstring Name;
    // FileSystemPath read the same way, for the eye only. A folder's path ends with "/".
    std::wstring Path;
    // The path as the file system spells it, byte for byte: every action goes through it, so that
    // a name that is no UTF-8 reaches its own file and never a twin spelt as its reading.
    std::string FileSystemPath;
    // The ".jpg" beside a movie, as the file system spells it, when it was read and decoded; empty
    // otherwise.
    std::string ThumbnailPath;
    // The last write, local time.
    TDateTime Modified;
    // Whole seconds; 0 when the file gives none.
    std::uint64_t PlayingTime = 0;
    // Bytes; 0 for folders.
    std::uint64_t Size = 0;
    // Drawn in the first column; null for folders.
    std::shared_ptr<TMemoryImage> Thumbnail;
};

// The record of a row of both trees. A folder not listed yet has one placeholder row as its only
// child, which gives it its expand button; rows without movie data are passed over everywhere.
struct TMovieNodeData {
    // Deleted with the row (the form keeps it); null in a placeholder row.
    TMovieData* Data;
    std::uint8_t Seen;
    std::uint8_t Placeholder;
};

// The movie manager, the window of tab 2: a two-pane file manager for video files between a local
// folder (the PSP or the download folder of the settings) on the left and the "VIDEO/" folder of a
// removable FAT drive, a PSP or memory stick, on the right. Each pane is a tree of folders and
// ".mp4"/".flv" movies with thumbnail, playing time, size and modification time, and follows
// changes on disk by watching its folder while the window is shown. Main thread only.
class TMovieManagerForm : public TForm {
public:
    explicit TMovieManagerForm(QWidget* owner);
    ~TMovieManagerForm() override;

    QLabel* lblLocalDisk;
    QLabel* lblPsp;
    TKxUtf8Label* lblLocalPath;
    TKxUtf8Label* lblPspPath;
    TKxDropDownEdit* cmbLocalFolder;
    TKxPaintButton* pbtnLocalDropDown;
    TKxDropDownEdit* cmbDrive;
    TKxPaintButton* pbtnDropDown;
    TVirtualList* vstLocal;
    TVirtualList* vstPsp;
    TKxPaintButton* pbtnPspToLocal;
    TKxPaintButton* pbtnLocalToPsp;
    TTimer* tmTick;
    TTimer* tmFolderChangeNotify;
    QMenu* pmMenu;
    QAction* miCreateNewFolder;
    QAction* miCut;
    QAction* miCopy;
    QAction* miPaste;
    QAction* miDelete;
    QAction* miRename;
    QAction* miPlay;
    // The control pmMenu was last opened on (or double-clicked): its commands act on that tree, and
    // on nothing when it is none of the two.
    QObject* PopupComponent = nullptr;

    // Lists the folder of the settings that cmbLocalFolder chose into the local pane and watches it.
    // The folder is read on a worker; when it has been read its rows replace the pane's, made a
    // slice at a time between which the window answers.
    void RefreshLocalFolder();
    // Whether the local pane's folder is being read or its rows made.
    bool LocalFolderPending() const { return LocalFolderReader != nullptr || LocalRows != nullptr; }
    // Lists the removable FAT drives in cmbDrive, keeping the chosen one; a drive gone empties the
    // device pane, the first one found when none was chosen is chosen.
    void RefreshDriveList();

    // Lists one folder (the file system's bytes) into the tree: under `Parent`, or the top level for
    // none. With `Keep` the rows of names still there are reused (expansion and selection stay) and
    // the others go; without, the rows are made anew. A folder that cannot be opened empties the
    // whole tree (false). The movies' ".jpg" are read on a worker: a new row shows the placeholder
    // picture, a kept row its picture, until they come (ThumbnailsPending).
    bool EnumerateMovies(const std::string& Folder, TVirtualList* Tree, bool Keep, TVirtualNode* Parent);
    // EnumerateMovies of a folder already read.
    bool ShowMovies(const TMovieFolderListing& Listing, TVirtualList* Tree, bool Keep, TVirtualNode* Parent);
    // Whether the thumbnails of a listing are still being read.
    bool ThumbnailsPending() const { return ThumbnailReaders > 0; }
    // Lists the folder of the row: the pane folder for none, the row's own for a folder, its
    // parent's for a movie. False when the listing failed (the tree is empty then).
    bool RefreshNode(TVirtualList* Tree, TVirtualNode* Node, bool Keep);
    // The pane folder, then every expanded folder row.
    void RefreshTree(TVirtualList* Tree, bool Keep);
    // RefreshTree with Keep of vstLocal (0) or vstPsp (1).
    void RefreshPane(int Index);
    // Lists again the folder of each selected row (GetFolderNode: the row itself, the folder above
    // it, or the pane folder at the top level), once each.
    void RefreshSelectedFolders(TVirtualList* Tree, bool Keep);
    // Watches the pane's folder from now on: none when it is empty or cannot be watched, which
    // tmTick tries again while the folder exists.
    void WatchFolder(int Index, const std::wstring& Folder);

    // The row's movie data; null for none and for a placeholder row.
    TMovieData* GetMovieData(TVirtualList* Tree, TVirtualNode* Node);
    // The selected rows in tree order, so that a folder comes before the rows inside it; those rows
    // are deselected and left out.
    std::vector<TVirtualNode*> GetSelectedNodes(TVirtualList* Tree);
    void DeselectDescendants(TVirtualList* Tree, TVirtualNode* Node);
    // The selected folders (without their trailing "/") and movies, each movie followed by its
    // ".jpg" and ".xml" where they exist; the file system's bytes.
    std::vector<std::string> CollectSelectedFiles(TVirtualList* Tree);
    // The folder a row stands for, as the file system spells it: the pane folder for none, a folder
    // row's path, a movie's folder.
    std::string GetNodeFolder(TVirtualList* Tree, TVirtualNode* Node);
    // The row itself when it is a folder, else its nearest folder above; none at the top level.
    TVirtualNode* GetFolderNode(TVirtualList* Tree, TVirtualNode* Node);
    // GetNodeFolder of the row's parent; empty for none.
    std::string GetParentFolder(TVirtualList* Tree, TVirtualNode* Node);
    // The child of `Parent` (none: the top level) whose FileSystemPath is exactly `Path`; names
    // differing only in case, or in bytes that read alike, are different files.
    TVirtualNode* FindChildByPath(TVirtualList* Tree, TVirtualNode* Parent, const std::string& Path);

    // An arrow is on when its source tree has a selected row and the other pane has a folder.
    void UpdateTransferButtons();

    // Copies (or moves) the selection of `Source` into the folder of `TargetNode` (the pane folder
    // for none). Into the device pane, movies a PSP cannot play become conversion tasks with that
    // output folder instead; the rest, with the ".jpg" of PSP-ready movies, is copied.
    void TransferSelection(TVirtualList* Target, TVirtualNode* TargetNode, bool Move, TVirtualList* Source);
    // The selected folders and PSP-ready movies with their ".jpg" (to copy), and the movies a PSP
    // cannot play (to convert); the file system's bytes.
    void SplitSelectionForPsp(TVirtualList* Source, std::vector<std::string>& CopyList,
                              std::vector<std::string>& ConvertList);
    // Copies or moves the paths into the folder, made first, when its file system has room for
    // them all; tells the user what failed. The file system's bytes.
    void TransferMovies(const std::string& TargetFolder, const std::vector<std::string>& Paths, bool Move);
    // A drop of rows dragged from one of the two trees.
    void ProcessInternalDragDrop(TVirtualList* Target, QObject* Source, TVirtualNode* DropTarget,
                                 Qt::DropAction Effect);
    // A drop of files from another program: taken nowhere.
    void ProcessHDROPDragDrop(TVirtualList* Target, const QMimeData& Data, TVirtualNode* DropTarget);
    void ArrangeControls();

    // [0] the local pane's folder, [1] the device pane's ("<drive>/VIDEO/", empty without a drive).
    const std::wstring& PaneFolder(int Index) const { return PaneFolders.at(static_cast<std::size_t>(Index)); }

    void cmbLocalFolderChange(QObject* Sender);
    void cmbDriveChange(QObject* Sender);
    void pbtnDropDownClick(QObject* Sender);
    void pbtnLocalDropDownClick(QObject* Sender);
    void pbtnDropDownPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas);
    void pbtnPspToLocalPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas);
    void pbtnLocalToPspPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas);
    void pbtnPspToLocalClick(QObject* Sender);
    void pbtnLocalToPspClick(QObject* Sender);
    void tmTickTimer(QObject* Sender);
    void tmFolderChangeNotifyTimer(QObject* Sender);

    void vstBothGetText(TVirtualList* Sender, TVirtualNode* Node, int Column, TVSTTextType TextType,
                        std::wstring& CellText);
    void vstBothAfterCellPaint(TVirtualList* Sender, QPainter& TargetCanvas, TVirtualNode* Node, int Column,
                               const QRect& CellRect);
    void vstBothMeasureItem(TVirtualList* Sender, TVirtualNode* Node, int& NodeHeight);
    void vstBothGetImageIndex(TVirtualList* Sender, TVirtualNode* Node, TVTImageKind Kind, int Column, int& ImageIndex);
    void vstBothGetNodeDataSize(TVirtualList* Sender, int& NodeDataSize);
    void vstBothFreeNode(TVirtualList* Sender, TVirtualNode* Node);
    void vstBothCompareNodes(TVirtualList* Sender, TVirtualNode* Node1, TVirtualNode* Node2, int Column, int& Result);
    void vstBothHeaderClick(TVirtualList* Sender, const TVTHeaderHitInfo& HitInfo);
    void vstBothAdvancedHeaderDraw(TVirtualList* Sender, THeaderPaintInfo& PaintInfo, THeaderPaintElements Elements);
    void vstHeaderDrawQueryElements(TVirtualList* Sender, THeaderPaintInfo& PaintInfo, THeaderPaintElements& Elements);
    void vstBothExpanding(TVirtualList* Sender, TVirtualNode* Node, bool& Allowed);
    void vstBothChange(TVirtualList* Sender, TVirtualNode* Node);
    void vstLocalMouseDown(QObject* Sender, const QMouseEvent& Event);

    void vstBothGetUserClipboardFormats(TVirtualList* Sender, std::vector<std::string>& Formats);
    void vstBothRenderOLEData(TVirtualList* Sender, const std::string& Format, QByteArray& Data, bool& Rendered);
    void vstBothDragOver(TVirtualList* Sender, QObject* Source, const QMimeData& Data, Qt::KeyboardModifiers Shift,
                         TVirtualNode* DropTarget, Qt::DropAction& Effect, bool& Accept);
    void vstBothDragDrop(TVirtualList* Sender, QObject* Source, const QMimeData& Data, Qt::KeyboardModifiers Shift,
                         TVirtualNode* DropTarget, Qt::DropAction& Effect);

    void pmMenuPopup(QObject* Sender);
    void miCreateNewFolderClick(QObject* Sender);
    void miDeleteClick(QObject* Sender);
    void miRenameClick(QObject* Sender);
    void miPlayClick(QObject* Sender);
    void vstBothDblClick(QObject* Sender);
    void vstPspFocusChanged(TVirtualList* Sender, TVirtualNode* Node, int Column);
    void vstLocalEditing(TVirtualList* Sender, TVirtualNode* Node, int Column, bool& Allowed);
    void vstBothNewText(TVirtualList* Sender, TVirtualNode* Node, int Column, const std::wstring& NewText);

protected:
    // Polls the folder watches while shown.
    void FormShow() override;
    void FormHide() override;
    // Saves the column layouts; the close is always allowed.
    void FormCloseQuery(bool& CanClose) override;
    void FormPaint(QPainter& Canvas) override;
    void FormResize() override;
    // vstLocal's mouse presses.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildTree(TVirtualList* Tree);
    void BuildMenu();
    int PaneOf(const TVirtualList* Tree) const { return Tree == vstPsp ? 1 : 0; }
    TVirtualList* TreeOf(int Index) const { return Index == 1 ? vstPsp : vstLocal; }
    TKxUtf8Label* PathLabel(int Index) const { return Index == 1 ? lblPspPath : lblLocalPath; }
    // The path of the tree's first selected row in its pane's label; the label stays without one.
    void ShowSelectedPath(TVirtualList* Tree);
    // The row's parent; none for a row at the top level.
    TVirtualNode* ParentRow(TVirtualList* Tree, TVirtualNode* Node) const;
    // The row of the path under the parent, reused with `Keep` when it exists, else added.
    TMovieData* ListedRow(TVirtualList* Tree, TVirtualNode* Parent, const std::string& Path, bool Keep,
                          TVirtualNode*& Node);
    // The row of one entry of the listing, added or (with `Keep`) reused, marked as seen.
    void MakeRow(const TMovieFolderListing& Listing, const TMovieFolderEntry& Read, TVirtualList* Tree, bool Keep,
                 TVirtualNode* Parent);
    void AddPlaceholder(TVirtualList* Tree, TVirtualNode* Parent);
    // The entry's thumbnail when the listing read it, else the row's own until the worker's comes.
    void ShowThumbnail(TMovieData& Data, const TMovieFolderEntry& Entry, bool Read);
    void SetThumbnail(TMovieData& Data, const std::string& Path, std::shared_ptr<TMemoryImage> Picture);
    // Reads the ".jpg" of the listing's movies on a worker; ThumbnailsRead takes what it found.
    void ReadThumbnailsLater(TVirtualList* Tree, const TMovieFolderListing& Listing);
    // Marks the listing (ThumbnailListings) of the tree's folder as the one whose pictures show;
    // false, changing nothing, when a later listing of that folder already does: the worker of an
    // older listing may end last and would put back what the folder held before.
    bool ShownThumbnailListing(const TVirtualList* Tree, const std::string& Folder, unsigned Listing);
    // The pictures (null: none) by ".jpg" path, for every row of the tree whose movie has one of them.
    void ThumbnailsRead(TVirtualList* Tree,
                        const std::vector<std::pair<std::string, std::shared_ptr<TMemoryImage>>>& Pictures);
    // Drops the local pane's read under way and the rows still to be made of it.
    void DropLocalFolderRead();
    // The local pane's folder has been read (OnTerminate of LocalFolderReader).
    void LocalFolderRead(TThread* Sender);
    // Makes rows of LocalRows for one slice of time and queues the next slice; `Generation` tells
    // a slice of a listing since replaced.
    void MakeLocalRows(unsigned Generation);
    // Whether the row is still in the tree (a refresh may have removed it).
    bool Contains(TVirtualList* Tree, const TVirtualNode* Node) const;
    // The first row anywhere in the tree whose path is exactly `Path`; none when it is gone.
    TVirtualNode* FindRowByPath(TVirtualList* Tree, const std::string& Path);
    // PopupComponent when it is one of the trees.
    TVirtualList* PopupTree() const;
    // What a row's name is edited in: column 0 for a folder, 1 for a movie.
    static int NameColumn(const TMovieData& Data) { return Data.IsFolder ? 0 : 1; }
    // The one box for a copy, move, rename or delete that failed.
    void ShowOperationFailed();

    // The local folder choice: 0 the PSP folder of the settings, 1 the download folder.
    int LocalFolderChoice = 0;
    std::array<std::wstring, 2> PaneFolders;
    // By pane: null before the first watch; invalid after a failed or empty one.
    std::array<std::unique_ptr<platform::FolderWatch>, 2> FolderWatches;
    // Every row's movie data, owned here: a row's record holds plain bytes.
    std::unordered_map<const TMovieData*, std::unique_ptr<TMovieData>> MovieDataStore;
    // The reading of the local pane's folder under way; it frees itself.
    TMovieFolderReadThread* LocalFolderReader = nullptr;
    // The local pane's listing whose rows are still being made, from entry LocalRowsMade on; null
    // when none is.
    std::unique_ptr<TMovieFolderListing> LocalRows;
    std::size_t LocalRowsMade = 0;
    // Whether the pane's rows before LocalRows have all been deleted, which comes first.
    bool LocalOldRowsGone = false;
    unsigned LocalRowsGeneration = 0;
    // The thumbnail readers under way; they free themselves and reach the form through Bind.
    int ThumbnailReaders = 0;
    // Numbers the listings whose pictures are read, in the order they were begun.
    unsigned ThumbnailListings = 0;
    // By tree and listed folder (its bytes, with "/"): the latest listing whose pictures show.
    std::map<std::pair<const TVirtualList*, std::string>, unsigned> ThumbnailListingShown;
    // The listing number of the local pane's read under way.
    unsigned LocalFolderListing = 0;
    // The one "Manager_NoThumbnail" picture every row without a thumbnail shows.
    std::shared_ptr<TMemoryImage> NoThumbnail;
};

extern TMovieManagerForm* MovieManagerForm;
