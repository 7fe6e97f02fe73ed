#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/collector/MovieCollectorBaseThread.h"
#include "app/foundation/TranscodingFormats.h"
#include "app/schedule/ScheduleCommand.h"
#include "app/ui/controls/KxButtonState.h"
#include "platform/gui/Form.h"
#include "platform/gui/VirtualList.h"

class QAction;
class QLabel;
class QMenu;
class QShortcut;
class TKxDropDownEdit;
class TKxPaintButton;
class TKxPaintPanel;
class TLabeledEdit;
class TNoGrabberDockTree;
class TTask;

// One row of the result list: the video the collector reported, and "… にダウンロード済み" when
// the download history already holds it. Whether the row is checked is its list node's state.
struct TMovieEntryUI {
    TMovieEntry Entry;
    std::wstring Note;
};

// The movie collector, the window of tab 4. Its first three pages search YouTube by keyword,
// browse a YouTube category or search niconico by keyword or tag, one collector at a time; the
// videos found are listed with a check box each (those the download history holds unchecked), the
// checked ones become tasks with the chosen format, and the search can be saved as a favourite
// search. Its fourth page holds the favourite-search window, docked.
class TMovieCollectorForm : public TForm {
public:
    explicit TMovieCollectorForm(QWidget* owner);
    ~TMovieCollectorForm() override;

    TKxPaintButton* pbtnYtSearch;
    TKxPaintButton* pbtnYtCategory;
    TKxPaintButton* pbtnNicoSearch;
    TKxPaintButton* pbtnSchedule;
    TKxPaintPanel* pnlYtSearch;
    TLabeledEdit* edtYtSearchQuery;
    TKxDropDownEdit* cmbYtSearchCategory;
    TKxDropDownEdit* cmbYtSearchDuration;
    TKxDropDownEdit* cmbYtSearchUploaded;
    TKxDropDownEdit* cmbYtSearchLanguage;
    TKxDropDownEdit* cmbYtSearchSort;
    TKxPaintButton* pbtnCheckBoxYtSearchHD;
    TKxPaintPanel* pnlYtCategory;
    QLabel* lblYtCategory;
    TKxDropDownEdit* cmbYtCategory;
    QLabel* lblYtCategorySort;
    TKxDropDownEdit* cmbYtCategorySort;
    QLabel* lblYtCategoryTime;
    TKxDropDownEdit* cmbYtCategoryTime;
    TKxPaintPanel* pnlNicoSearch;
    TKxPaintButton* pbtnNicoKeyword;
    TKxPaintButton* pbtnNicoTag;
    TLabeledEdit* edtNicoQuery;
    QLabel* lblNicoSort;
    TKxDropDownEdit* cmbNicoSort;
    TKxPaintPanel* pnlControl;
    QLabel* lblFormat;
    TKxDropDownEdit* cmbFormat;
    TLabeledEdit* edtMaxCount;
    TKxPaintButton* pbtnSearch;
    TKxPaintButton* pbtnCancel;
    TKxPaintButton* pbtnAddTask;
    TKxPaintButton* pbtnAddToSchedule;
    TKxPaintButton* pbtnCheckBoxPauseDownload;
    QWidget* pnlScheduleDockSite;
    TVirtualList* vstMovieList;
    QMenu* pmMovieList;
    QAction* pmiCheckSelected;
    QAction* pmiUncheckSelected;
    QAction* pmiDeleteSelected;
    QAction* pmiDeleteUnchecked;
    QAction* pmiCheckAll;
    QAction* pmiUncheckAll;
    QAction* miViewByBrowser;

    // The favourite-search page, as a click on pbtnSchedule; for the main window.
    void ShowSchedulePage();

    // Runs a collector created suspended: the controls go into the searching state, the list is
    // emptied, and the collector frees itself when it ends.
    void StartCollector(TMovieCollectorBaseThread* Thread);
    void OnMovieFound(TThread* Sender, const TMovieEntry& Entry, bool& Continue);
    void OnCollectorError(TThread* Sender, const std::wstring& Message);
    void OnCollectorTerminate(TThread* Sender);
    // The events of the tasks made here: a completed one enters the download history, a failed
    // one leaves it.
    void OnTaskEvent(TTask* Task, int Event);
    // The current page's search as favourite-search parameters.
    void BuildScheduleParameters(TScheduleCommandParams& Params);
    // Tell the user and answer false when the query, the maximum count or the format is missing.
    bool ValidateSearchInput();
    bool ValidateFormat();

    void TabButtonClick(QObject* Sender);
    void PanelPaint(QObject* Sender, QPainter& Canvas);
    void PaintButtonPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas);
    void PaintButtonCheckBoxPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas);
    void PaintButtonCheckBoxClick(QObject* Sender);
    void pbtnNicoKeywordTagClick(QObject* Sender);
    void pbtnNicoTagPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas);
    void DropDownButtonPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas);
    void pbtnSearchClick(QObject* Sender);
    void pbtnCancelClick(QObject* Sender);
    void pbtnAddTaskClick(QObject* Sender);
    void pbtnAddToScheduleClick(QObject* Sender);
    void cmbFormatChange(QObject* Sender);
    void edtYtSearchQueryChange(QObject* Sender);
    void edtNicoQueryChange(QObject* Sender);
    // Key handlers: clearing Key drops the key.
    void edtYtSearchQueryKeyPress(QObject* Sender, char16_t& Key);
    void edtNicoQueryKeyPress(QObject* Sender, char16_t& Key);
    void edtMaxCountKeyPress(QObject* Sender, char16_t& Key);
    void vstMovieListGetText(TVirtualList* Sender, TVirtualNode* Node, int Column, TVSTTextType TextType,
                             std::wstring& CellText);
    void vstMovieListPaintText(TVirtualList* Sender, QPainter& TargetCanvas, TVirtualNode* Node, int Column,
                               TVSTTextType TextType);
    void vstMovieListChecked(TVirtualList* Sender, TVirtualNode* Node);
    void vstMovieListAdvancedHeaderDraw(TVirtualList* Sender, THeaderPaintInfo& PaintInfo,
                                        THeaderPaintElements Elements);
    void vstMovieListHeaderDrawQueryElements(TVirtualList* Sender, THeaderPaintInfo& PaintInfo,
                                             THeaderPaintElements& Elements);
    void pmMovieListPopup(QObject* Sender);
    void pmiCheckSelectedClick(QObject* Sender);
    void pmiUncheckSelectedClick(QObject* Sender);
    void pmiDeleteSelectedClick(QObject* Sender);
    void pmiDeleteUncheckedClick(QObject* Sender);
    void pmiCheckAllClick(QObject* Sender);
    void pmiUncheckAllClick(QObject* Sender);
    void miViewByBrowserClick(QObject* Sender);

protected:
    // Detaches a running collector and saves the maximum count and the list's columns; always
    // allowed.
    void FormCloseQuery(bool& CanClose) override;
    void FormPaint(QPainter& Canvas) override;
    void FormResize() override;

    // The key handlers of the edits.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPageButtons();
    void BuildSearchPanels();
    void BuildControlPanel();
    void BuildMovieList();
    void BuildMovieMenu();
    // A square drop-down button against the right edge of each visible drop-down.
    void AddDropDownButtons();
    void LoadSettings();
    // The current panel, pnlControl and the list below one another; the dock site over the pages.
    void LayoutPanels();
    void LayoutDockSite();
    void SetSearching(bool Searching);
    void UpdateAddTaskButton();
    // Sets every node's check state, or the selected ones'.
    void SetCheckStates(bool SelectedOnly, TCheckState State);
    // Removes the node and its row.
    void DeleteRow(TVirtualNode* Node);
    std::vector<TVirtualNode*> Nodes() const;
    std::vector<TVirtualNode*> SelectedNodes() const;
    bool AnyChecked() const;
    // Lets a running collector go on alone: its events cleared, terminated, forgotten.
    void DetachCollector();
    // edtMaxCount as a number; `noNumber` for text that is none.
    int MaxCount(int noNumber) const;
    // The selected format; nullptr when none (or a caption row) is selected.
    const TFormatItem* SelectedFormat() const;

    TMovieCollectorBaseThread* collector_ = nullptr;
    std::vector<TMovieEntryUI> rows_;
    TKxPaintPanel* currentPanel_ = nullptr;
    TFormatItemContainer formats_;
    std::uint32_t foundCount_ = 0;
    std::shared_ptr<TNoGrabberDockTree> dockManager_;
    std::vector<TKxPaintButton*> dropDownButtons_;
    QShortcut* hdShortcut_ = nullptr;
};

extern TMovieCollectorForm* MovieCollectorForm;
