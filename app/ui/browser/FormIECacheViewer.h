#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <vector>

#include "app/browser/CacheItem.h"
#include "app/ui/controls/KxButtonState.h"
#include "platform/gui/Form.h"
#include "platform/gui/VirtualList.h"

class QAction;
class QMenu;
class QShortcut;
class TEnumIECacheThread;
class TImage;
class TKxPaintButton;
class TMakePreviewThread;
class TThread;
struct TUrlCacheEntry;

// The browser-cache viewer, the window of tab 3: lists the videos of the embedded browser's disk
// cache (TEnumIECacheThread, one walk per refresh), sorts them by any column, shows a still
// picture of the focused one (TMakePreviewThread, one per address and run), plays it, saves it
// under a name of its own and hands it to the task list as a local file to convert. Row i of the
// list shows item i; sorting reorders the items, not the rows. A walk reports its entries a batch
// at a time with their items made on its own thread; their rows are added once per batch, in a
// queued call of its own, and at the walk's end. It writes nothing to the settings and keeps no
// column layout. Main thread only.
class TIECacheViewerForm : public TForm {
public:
    explicit TIECacheViewerForm(QWidget* owner);
    ~TIECacheViewerForm() override;

    TKxPaintButton* pbtnRefresh;
    TKxPaintButton* pbtnCancel;
    TKxPaintButton* pbtnShowPreview;
    TVirtualList* vstListView;
    TImage* imgPreview;
    QMenu* pmCacheView;
    QAction* miPlay;
    QAction* miSaveToDownloadFolder;
    QAction* miSaveAs;
    QAction* miCopyToPSP;

    // The first selected row becomes a task converting its copy as a local file; `Sender` is the
    // pressed button.
    void AddTasks(QObject* Sender, bool Audio);
    // The host of the address, made a valid file name; "IECache" without one.
    static AnsiString SaveNameForUrl(const AnsiString& Url);

    const std::vector<TCacheItem>& CacheItems() const { return Items; }
    // Whether a walk is under way; once it is not, every item it reported has its row.
    bool Walking() const { return EnumThread != nullptr; }
    std::size_t RunningPreviews() const { return PreviewThreads.size(); }

    void btnRefresh_Click(QObject* Sender);
    void btnCancel_Click(QObject* Sender);
    void pbtnShowPreviewClick(QObject* Sender);
    void pbtnRefreshPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas);
    void pbtnCancelPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas);
    void pbtnShowPreviewPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas);
    // Takes the item; its row is queued.
    void CacheEntryFound(const TUrlCacheEntry& Entry, TCacheItem& Item);
    void EnumTerminate(TThread* Sender);
    // The preview of the address is ready: the file, or the empty text when none was made.
    void PreviewDone(const AnsiString& PreviewFile, const AnsiString& Url);
    // A preview thread ended; one that reported nothing clears its address's "being made" mark.
    void PreviewThreadTerminate(TThread* Sender);
    // Draws the picture into imgPreview; "プレビューを取得できません。" when it cannot be loaded.
    void ShowPreview(const AnsiString& FileName);
    void ShowPreviewPending();
    void DeletePreviewFiles();
    void vstListViewGetText(TVirtualList* Sender, TVirtualNode* Node, int Column, TVSTTextType TextType,
                            std::wstring& CellText);
    void vstListViewHeaderClick(TVirtualList* Sender, const TVTHeaderHitInfo& HitInfo);
    void vstListViewFocusChanged(TVirtualList* Sender, TVirtualNode* Node, int Column);
    void vstListViewDblClick(QObject* Sender);
    void vstListViewAdvancedHeaderDraw(TVirtualList* Sender, THeaderPaintInfo& PaintInfo,
                                       THeaderPaintElements Elements);
    void vstListViewHeaderDrawQueryElements(TVirtualList* Sender, THeaderPaintInfo& PaintInfo,
                                            THeaderPaintElements& Elements);
    void pmCacheViewPopup(QObject* Sender);
    // The player of the settings when it exists, else the desktop's handler for a video file.
    void miPlayClick(QObject* Sender);
    void miSaveToDownloadFolderClick(QObject* Sender);
    void miSaveAsClick(QObject* Sender);

protected:
    void FormShow() override;
    // Lets the walk and the previews end alone, their events cleared, and deletes the preview
    // pictures of this run; always allowed.
    void FormCloseQuery(bool& CanClose) override;
    void FormPaint(QPainter& Canvas) override;
    void FormResize() override;

private:
    void BuildButtons();
    void BuildListView();
    void BuildMenu();
    void ArrangeControls();
    void DetachThreads();
    // Gives the items that have none a row each.
    void AddPendingRows();
    // Refresh enabled, Cancel disabled.
    void ShowIdle();
    // The item of the first selected row; null for none.
    const TCacheItem* FirstSelectedItem() const;
    // A black picture of imgPreview's size with the text in white at its centre.
    void ShowPreviewText(const char* Text);

    int SortKey = 0;
    bool Descending = false;
    TEnumIECacheThread* EnumThread = nullptr;
    std::vector<AnsiString> PreviewFiles;
    std::set<TMakePreviewThread*> PreviewThreads;
    std::vector<TCacheItem> Items;
    // An AddPendingRows call is queued.
    bool RowsQueued = false;
    // By address: "" none yet (or the last one failed), "..." being made, else the picture.
    std::map<AnsiString, AnsiString> PreviewMap;
    QShortcut* previewShortcut_ = nullptr;
};

extern TIECacheViewerForm* IECacheViewerForm;
