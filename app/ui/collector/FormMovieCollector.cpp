/*
 * Runs the collector tab: it searches video sites through collector threads, lists what they find,
 * and turns checked rows into download tasks or the search itself into a saved schedule.
 * pbtnSearchClick hands a configured thread to StartCollector; OnMovieFound then appends the
 * finds, and OnCollectorTerminate gives the controls back. rows_ and the list's nodes belong
 * together by index, so they must be added to, deleted from and cleared in step. currentPanel_
 * tells which search page's inputs count, and collector_ is set while a search is current. The
 * thread has to be detached before the form goes.
 */
#include "app/ui/collector/FormMovieCollector.h"

#include <algorithm>
#include <array>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/collector/CollectorFactory.h"
#include "app/collector/ThreadNicoCollector.h"
#include "app/collector/ThreadYoutubeCollector.h"
#include "app/foundation/ConfigManager.h"
#include "app/foundation/UrlEncoding.h"
#include "app/foundation/Utility.h"
#include "app/schedule/DownloadHistory.h"
#include "app/schedule/ScheduleDB.h"
#include "app/tasks/Task.h"
#include "app/ui/FormMain.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/LayoutPersistence.h"
#include "app/ui/NoGrabberDockTree.h"
#include "app/ui/SkinDraw.h"
#include "app/ui/SkinResource.h"
#include "app/ui/WindowHelpers.h"
#include "app/ui/collector/FormAddSchedule.h"
#include "app/ui/collector/FormScheduleDownload.h"
#include "app/ui/controls/KxDropDownEdit.h"
#include "app/ui/controls/KxPaintButton.h"
#include "app/ui/controls/KxPaintPanel.h"
#include "platform/gui/LabeledEdit.h"
#include "platform/text/Encoding.h"
#include "platform/text/Format.h"
#include "platform/text/Number.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/SysUtils.h"

TMovieCollectorForm* MovieCollectorForm = nullptr;

namespace {

constexpr QSize kDesignClient(776, 764);

constexpr const char* kSettingsKey = "MovieCollector";
constexpr const char* kColumnLayoutKey = "MovieCollector\\MovieList";
// Serves twice: when no maximum has been saved yet, and when the edit holds no number at closing
// time.
constexpr int kDefaultMaxCount = 20;

constexpr const char* kMissingInputCaption = "未入力項目があります";
constexpr unsigned kInformation = platform::MB_ICONINFORMATION | platform::MB_OK;

// The designer's placement: the page buttons, the panels below them, the controls in the panels.
constexpr int kPageButtonTop = 6;
constexpr int kEdge = 6;
constexpr int kMargin = 5;
constexpr int kLabelTop = 4;
constexpr int kEditTop = 21;
constexpr int kEditHeight = 15;
constexpr int kButtonTop = 18;

// Indexed by a button's Tag: 0 to 3 are the page buttons from left to right, 4 to 7 the control
// panel's. A new image in the middle would shift the pictures of the buttons after it.
constexpr std::array<const char*, 8> kPaintButtonImages{
    "Button_YouTubeSearch", "Button_YouTubeCategory", "Button_NicoSearch", "Button_ScheduleDownload",
    "Button_Search",        "Button_CancelSearch",    "Button_AddTask",    "Button_AddToSchedule"};

struct ColumnEntry {
    const char* caption;
    int width;
    TAlignment alignment;
};

// The order fixes the column numbers that vstMovieListGetText switches on: 0 is the title, 4 the
// remark.
constexpr std::array<ColumnEntry, 5> kColumns{{
    {"タイトル", 200, taLeftJustify},
    {"再生時間", 100, taRightJustify},
    {"詳細", 150, taLeftJustify},
    {"URL", 150, taLeftJustify},
    {"備考", 150, taLeftJustify},
}};

const QColor kUncheckedText(192, 192, 192);

std::wstring Wide(const QString& text) { return text.toStdWString(); }
AnsiString Ansi(const QString& text) { return AnsiString(text.toStdString()); }

// The buddy must exist already, since the caption's shortcut letter moves the focus to it; that is
// why the drop-downs are made before their labels. The translucent background lets the panel's
// stripes show through, and adjustSize is needed because no layout sizes the label.
QLabel* Label(const char* name, const char* caption, QWidget* buddy, QWidget* parent, QPoint at) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->adjustSize();
    label->move(at);
    return label;
}

// The user can pick an entry but not type one, so the searches and the saved schedules read a
// label of the table. The first entry is selected from the start, which leaves no drop-down blank.
TKxDropDownEdit* DropDown(const char* name, const TLabelValue* table, QWidget* parent, QRect rect) {
    auto* edit = new TKxDropDownEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setFrame(false);
    edit->setGeometry(rect);
    std::vector<AnsiString> labels;
    TMovieCollectorBaseThread::LoadStringList(table, labels);
    for (const AnsiString& label : labels) edit->GetItems().Add(label);
    edit->SetItemIndex(0);
    return edit;
}

// The edit with its caption above it, the pair in a host of its own whose edit lies at `editRect`
// of the parent. The caption sits 2 pixels closer than the designer's, as on Vista and later.
TLabeledEdit* LabeledEdit(const char* name, const char* caption, QWidget* parent, QRect editRect) {
    auto* host = new QWidget(parent);
    auto* edit = new TLabeledEdit(name, caption, host);
    edit->setFrame(false);
    edit->setFixedSize(editRect.size());
    if (IsVistaOrLater()) edit->SetLabelSpacing(edit->LabelSpacing() - 2);
    // In a host widened for a long caption the layout would centre the fixed-size edit and move it
    // off `editRect`.
    edit->Layout()->setAlignment(edit, Qt::AlignLeft);
    host->setLayout(edit->Layout());
    // A caption wider than its edit reaches beyond it.
    const QSize label = edit->EditLabel->sizeHint();
    // Worked back from the edit: with its top at 21, a caption 12 high and a spacing of 3, the
    // host starts at 6 and is 12+3+15 = 30 high, which puts the edit at 21 again.
    host->setGeometry(editRect.left(), editRect.top() - edit->LabelSpacing() - label.height(),
                      std::max(editRect.width(), label.width()),
                      label.height() + edit->LabelSpacing() + editRect.height());
    return edit;
}

// The Tag is what the paint and click handlers tell the buttons apart by, so its meaning depends
// on the handlers the caller sets.
TKxPaintButton* PaintButton(const char* name, int tag, QWidget* parent, QRect rect) {
    auto* button = new TKxPaintButton(parent);
    button->setObjectName(name);
    button->Tag = tag;
    button->setGeometry(rect);
    return button;
}

}  // namespace

TMovieCollectorForm::TMovieCollectorForm(QWidget* owner)
    : TForm(owner, "MovieCollectorForm"),
      pnlScheduleDockSite(new QWidget(this)),
      vstMovieList(new TVirtualList(this, "vstMovieList")),
      pmMovieList(new QMenu(this)) {
    SetCaption("MovieCollectorForm");
    // FormPaint covers every pixel: nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kDesignClient);
    // Before the controls, whose captions are measured in it.
    ApplyVistaFont(this);

    BuildPageButtons();
    BuildSearchPanels();
    BuildControlPanel();
    BuildMovieList();
    BuildMovieMenu();

    pnlScheduleDockSite->setObjectName("pnlScheduleDockSite");
    pnlScheduleDockSite->hide();
    dockManager_ = std::make_shared<TNoGrabberDockTree>(pnlScheduleDockSite);

    // These four stay hidden, but the two drop-downs keep their first entry, and both the category
    // search and BuildScheduleParameters read it.
    lblYtCategorySort->hide();
    cmbYtCategorySort->hide();
    lblYtCategoryTime->hide();
    cmbYtCategoryTime->hide();
    // Has to be set before LayoutPanels, which places the control panel below it. It agrees with
    // the page button that BuildPageButtons left down.
    currentPanel_ = pnlYtSearch;
    pnlYtCategory->hide();
    pnlNicoSearch->hide();
    LayoutPanels();
    AddDropDownButtons();

    LoadTranscodingItems(formats_, true);
    // Each format adds one entry, caption rows included, so that an index in the drop-down is also
    // the index in formats_; SelectedFormat relies on it.
    for (const TFormatItem& format : formats_) cmbFormat->GetItems().Add(format.Title);
    LoadSettings();
    // Bound after LoadSettings, so that restoring the saved format cannot write the setting back.
    cmbFormat->OnChange = Bind(this, &TMovieCollectorForm::cmbFormatChange);

    // Alt+H toggles the HD filter wherever the focus is in the main window, while this tab shows.
    hdShortcut_ = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_H), this);
    hdShortcut_->setContext(Qt::WindowShortcut);
    connect(hdShortcut_, &QShortcut::activated, this,
            Bind(this, [this] { PaintButtonCheckBoxClick(pbtnCheckBoxYtSearchHD); }));
}

TMovieCollectorForm::~TMovieCollectorForm() {
    // Does nothing if FormCloseQuery has already detached the thread. Otherwise a find reported
    // later would call into a destroyed form.
    DetachCollector();
    // Released while the dock site it was made on still exists; the base class deletes that child
    // widget afterwards.
    dockManager_.reset();
}

// --- Building ---------------------------------------------------------------------------------

void TMovieCollectorForm::BuildPageButtons() {
    int left = kEdge;
    int tag = 0;
    // The Tags run from 0 to 3 in this order. They pick the image, and TabButtonClick takes 0 to 2
    // as the search panel's number and 3 as the schedule page.
    for (auto [button, name] : {std::pair{&pbtnYtSearch, "pbtnYtSearch"},
                                {&pbtnYtCategory, "pbtnYtCategory"},
                                {&pbtnNicoSearch, "pbtnNicoSearch"},
                                {&pbtnSchedule, "pbtnSchedule"}}) {
        *button = PaintButton(name, tag++, this, QRect(left, kPageButtonTop, 140, 25));
        (*button)->OnPaint = Bind(this, &TMovieCollectorForm::PaintButtonPaint);
        (*button)->OnClick = Bind(this, &TMovieCollectorForm::TabButtonClick);
        left += 140;
    }
    pbtnYtSearch->SetDown(true);
}

void TMovieCollectorForm::BuildSearchPanels() {
    pnlYtSearch = new TKxPaintPanel(this);
    pnlYtSearch->setObjectName("pnlYtSearch");
    pnlYtSearch->resize(kDesignClient.width() - 2 * kEdge, 70);
    edtYtSearchQuery =
        LabeledEdit("edtYtSearchQuery", "検索キーワード(&A)", pnlYtSearch, QRect(8, kEditTop, 500, kEditHeight));
    pbtnCheckBoxYtSearchHD = PaintButton("pbtnCheckBoxYtSearchHD", 0, pnlYtSearch, QRect(524, 19, 125, 18));
    const int dropDownTop = 48;
    int left = 8;
    // Each entry refers to the member pointer itself, so the loop below fills in the form's
    // fields.
    const struct {
        TKxDropDownEdit*& edit;
        const char* name;
        const TLabelValue* table;
    } searchDropDowns[] = {
        {cmbYtSearchCategory, "cmbYtSearchCategory", YoutubeSearchCategories},
        {cmbYtSearchDuration, "cmbYtSearchDuration", YoutubeSearchDurations},
        {cmbYtSearchUploaded, "cmbYtSearchUploaded", YoutubeSearchUploadPeriods},
        {cmbYtSearchLanguage, "cmbYtSearchLanguage", YoutubeSearchLanguages},
        {cmbYtSearchSort, "cmbYtSearchSort", YoutubeSearchOrders},
    };
    // The drop-downs start at 8, 157, 306, 455 and 604; the last ends at 722, within the panel's
    // design width of 764. The 31 pixels between two of them leave room for the button that
    // AddDropDownButtons sets beside the edit.
    for (const auto& entry : searchDropDowns) {
        entry.edit = DropDown(entry.name, entry.table, pnlYtSearch, QRect(left, dropDownTop, 118, kEditHeight));
        left += 149;
    }

    pnlYtCategory = new TKxPaintPanel(this);
    pnlYtCategory->setObjectName("pnlYtCategory");
    pnlYtCategory->resize(pnlYtSearch->width(), 44);
    cmbYtCategory = DropDown("cmbYtCategory", YoutubeBrowseCategories, pnlYtCategory, QRect(8, kEditTop, 200, 15));
    lblYtCategory = Label("lblYtCategory", "カテゴリ(&C)", cmbYtCategory, pnlYtCategory, QPoint(8, kLabelTop));
    cmbYtCategorySort =
        DropDown("cmbYtCategorySort", YoutubeBrowseCharts, pnlYtCategory, QRect(250, kEditTop, 200, 15));
    lblYtCategorySort = Label("lblYtCategorySort", "分析(&A)", cmbYtCategorySort, pnlYtCategory, QPoint(250, 4));
    cmbYtCategoryTime =
        DropDown("cmbYtCategoryTime", YoutubeBrowsePeriods, pnlYtCategory, QRect(492, kEditTop, 150, 15));
    lblYtCategoryTime = Label("lblYtCategoryTime", "期間(&T)", cmbYtCategoryTime, pnlYtCategory, QPoint(492, 4));

    pnlNicoSearch = new TKxPaintPanel(this);
    pnlNicoSearch->setObjectName("pnlNicoSearch");
    pnlNicoSearch->resize(pnlYtSearch->width(), 44);
    pbtnNicoKeyword = PaintButton("pbtnNicoKeyword", 0, pnlNicoSearch, QRect(8, kButtonTop, 100, 22));
    pbtnNicoTag = PaintButton("pbtnNicoTag", 1, pnlNicoSearch, QRect(110, kButtonTop, 100, 22));
    // The two buttons work as a pair of which one is down; starting with the keyword button gives
    // a search by keyword.
    pbtnNicoKeyword->SetDown(true);
    for (TKxPaintButton* button : {pbtnNicoKeyword, pbtnNicoTag}) {
        button->OnPaint = Bind(this, &TMovieCollectorForm::pbtnNicoTagPaint);
        button->OnClick = Bind(this, &TMovieCollectorForm::pbtnNicoKeywordTagClick);
    }
    edtNicoQuery = LabeledEdit("edtNicoQuery", "検索キーワード(&A)", pnlNicoSearch, QRect(226, kEditTop, 330, 15));
    cmbNicoSort = DropDown("cmbNicoSort", NicoSortOrders, pnlNicoSearch, QRect(574, kEditTop, 150, 15));
    lblNicoSort = Label("lblNicoSort", "ソート(&S)", cmbNicoSort, pnlNicoSearch, QPoint(574, kLabelTop));

    for (TKxPaintPanel* panel : {pnlYtSearch, pnlYtCategory, pnlNicoSearch}) {
        panel->OnPaint = Bind(this, &TMovieCollectorForm::PanelPaint);
    }
    pbtnCheckBoxYtSearchHD->OnPaint = Bind(this, &TMovieCollectorForm::PaintButtonCheckBoxPaint);
    pbtnCheckBoxYtSearchHD->OnClick = Bind(this, &TMovieCollectorForm::PaintButtonCheckBoxClick);

    // The two query edits mirror each other, so a query typed on one page is there on the other.
    connect(edtYtSearchQuery, &QLineEdit::textChanged, this,
            Bind(this, [this] { edtYtSearchQueryChange(edtYtSearchQuery); }));
    connect(edtNicoQuery, &QLineEdit::textChanged, this, Bind(this, [this] { edtNicoQueryChange(edtNicoQuery); }));
    // The filter is what turns key presses in these edits into calls of the KeyPress handlers.
    edtYtSearchQuery->installEventFilter(this);
    edtNicoQuery->installEventFilter(this);
}

void TMovieCollectorForm::BuildControlPanel() {
    pnlControl = new TKxPaintPanel(this);
    pnlControl->setObjectName("pnlControl");
    pnlControl->resize(pnlYtSearch->width(), 44);
    pnlControl->OnPaint = Bind(this, &TMovieCollectorForm::PanelPaint);
    // Not made by DropDown, because its entries are the formats, which the constructor adds later,
    // and not a label table.
    cmbFormat = new TKxDropDownEdit(pnlControl);
    cmbFormat->setObjectName("cmbFormat");
    cmbFormat->setReadOnly(true);
    cmbFormat->setFrame(false);
    cmbFormat->setGeometry(8, kEditTop, 250, kEditHeight);
    lblFormat = Label("lblFormat", "変換フォーマット(&F)", cmbFormat, pnlControl, QPoint(8, kLabelTop));
    edtMaxCount = LabeledEdit("edtMaxCount", "最大検索数(&M)", pnlControl, QRect(292, kEditTop, 72, kEditHeight));
    edtMaxCount->setText("20");
    // Keeps an input method from composing the digits, so that they arrive as plain key presses
    // for edtMaxCountKeyPress to judge.
    edtMaxCount->setAttribute(Qt::WA_InputMethodEnabled, false);
    edtMaxCount->installEventFilter(this);

    // The Tags 4 to 7 continue those of the page buttons in kPaintButtonImages.
    pbtnSearch = PaintButton("pbtnSearch", 4, pnlControl, QRect(392, kButtonTop, 60, 22));
    pbtnCancel = PaintButton("pbtnCancel", 5, pnlControl, QRect(456, kButtonTop, 60, 22));
    pbtnAddTask = PaintButton("pbtnAddTask", 6, pnlControl, QRect(520, kButtonTop, 100, 22));
    pbtnAddToSchedule = PaintButton("pbtnAddToSchedule", 7, pnlControl, QRect(622, kButtonTop, 140, 22));
    for (TKxPaintButton* button : {pbtnSearch, pbtnCancel, pbtnAddTask, pbtnAddToSchedule}) {
        button->OnPaint = Bind(this, &TMovieCollectorForm::PaintButtonPaint);
    }
    pbtnSearch->OnClick = Bind(this, &TMovieCollectorForm::pbtnSearchClick);
    pbtnCancel->OnClick = Bind(this, &TMovieCollectorForm::pbtnCancelClick);
    pbtnAddTask->OnClick = Bind(this, &TMovieCollectorForm::pbtnAddTaskClick);
    pbtnAddToSchedule->OnClick = Bind(this, &TMovieCollectorForm::pbtnAddToScheduleClick);
    // Cancelling makes sense during a search and adding tasks once there is a checked row;
    // SetSearching and the list's handlers switch the two from here on.
    pbtnCancel->setEnabled(false);
    pbtnAddTask->setEnabled(false);

    pbtnCheckBoxPauseDownload = PaintButton("pbtnCheckBoxPauseDownload", 1, pnlControl, QRect(392, 0, 90, 18));
    pbtnCheckBoxPauseDownload->OnPaint = Bind(this, &TMovieCollectorForm::PaintButtonCheckBoxPaint);
    pbtnCheckBoxPauseDownload->hide();
}

void TMovieCollectorForm::BuildMovieList() {
    vstMovieList->setFrameShape(QFrame::NoFrame);
    vstMovieList->SetIndent(0);
    TVirtualTreeOptions options;
    options.MiscOptions = toCheckSupport | toFullRepaintOnResize | toReportMode;
    options.PaintOptions = toHideFocusRect | toShowDropmark;
    options.SelectionOptions = toFullRowSelect | toMultiSelect | toRightClickSelect;
    vstMovieList->SetTreeOptions(options);

    TVTHeader* header = vstMovieList->Header();
    header->SetHeight(20);
    header->SetOptions(hoColumnResize | hoDrag | hoOwnerDraw | hoShowHint | hoVisible);
    for (const ColumnEntry& entry : kColumns) {
        TVirtualTreeColumn* column = header->AddColumn();
        column->SetText(entry.caption);
        column->SetWidth(entry.width);
        column->SetAlignment(entry.alignment);
    }

    // The nodes hold no texts: the list asks for a cell's text, and the answer comes from rows_.
    vstMovieList->OnGetText = Bind(this, &TMovieCollectorForm::vstMovieListGetText);
    vstMovieList->OnPaintText = Bind(this, &TMovieCollectorForm::vstMovieListPaintText);
    vstMovieList->OnChecked = Bind(this, &TMovieCollectorForm::vstMovieListChecked);
    vstMovieList->OnHeaderDrawQueryElements = Bind(this, &TMovieCollectorForm::vstMovieListHeaderDrawQueryElements);
    vstMovieList->OnAdvancedHeaderDraw = Bind(this, &TMovieCollectorForm::vstMovieListAdvancedHeaderDraw);

    vstMovieList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(vstMovieList, &QWidget::customContextMenuRequested, this,
            Bind(this, [this](const QPoint& at) { vstMovieList->PopupMenuAt(*pmMovieList, at); }));
}

void TMovieCollectorForm::BuildMovieMenu() {
    pmMovieList->setObjectName("pmMovieList");
    const struct {
        QAction*& item;
        const char* name;
        const char* caption;
        void (TMovieCollectorForm::*click)(QObject*);
        bool separatorAfter;
    } items[] = {
        {pmiCheckSelected, "pmiCheckSelected", "選択項目をチェック(&H)", &TMovieCollectorForm::pmiCheckSelectedClick,
         false},
        {pmiUncheckSelected, "pmiUncheckSelected", "選択項目のチェックを外す(&N)",
         &TMovieCollectorForm::pmiUncheckSelectedClick, true},
        {pmiDeleteSelected, "pmiDeleteSelected", "選択項目を削除(&D)", &TMovieCollectorForm::pmiDeleteSelectedClick,
         false},
        {pmiDeleteUnchecked, "pmiDeleteUnchecked", "未チェック項目を削除(&E)",
         &TMovieCollectorForm::pmiDeleteUncheckedClick, true},
        {pmiCheckAll, "pmiCheckAll", "すべてチェック(&C)", &TMovieCollectorForm::pmiCheckAllClick, false},
        {pmiUncheckAll, "pmiUncheckAll", "すべてチェックを外す(&U)", &TMovieCollectorForm::pmiUncheckAllClick, true},
        {miViewByBrowser, "miViewByBrowser", "動画をブラウザで見る(&V)", &TMovieCollectorForm::miViewByBrowserClick,
         false},
    };
    for (const auto& entry : items) {
        entry.item = pmMovieList->addAction(entry.caption);
        entry.item->setObjectName(entry.name);
        // Copied out of the table, since the connection outlives `items`, which is gone when this
        // method returns.
        QAction* item = entry.item;
        connect(item, &QAction::triggered, this,
                Bind(this, [this, item, click = entry.click] { (this->*click)(item); }));
        if (entry.separatorAfter) pmMovieList->addSeparator();
    }
    // The items are enabled or disabled at the moment of opening, so changes of the list need not
    // keep the menu up to date.
    connect(pmMovieList, &QMenu::aboutToShow, this, Bind(this, [this] { pmMovieListPopup(pmMovieList); }));
}

void TMovieCollectorForm::AddDropDownButtons() {
    const TSizingMargins& frame = SkinResource.GetMargins("Edit_FrameLeft");
    for (TKxDropDownEdit* edit : {cmbYtSearchCategory, cmbYtCategory, cmbYtSearchDuration, cmbYtSearchLanguage,
                                  cmbYtSearchSort, cmbYtSearchUploaded, cmbFormat, cmbNicoSort}) {
        auto* button = new TKxPaintButton(edit->parentWidget());
        button->setObjectName(edit->objectName() + "DropDown");
        // The button is as tall as the edit with its frame: an edit 15 high with margins of 2
        // above and below gives a side of 19, starting 2 pixels above the edit.
        const int side = edit->height() + frame.Top + frame.Bottom;
        // QRect's right() is the last column inside the rectangle, so one more puts the button
        // directly beside the edit.
        button->setGeometry(edit->geometry().right() + 1, edit->y() - frame.Top, side, side);
        button->OnPaint = Bind(this, &TMovieCollectorForm::DropDownButtonPaint);
        button->OnMouseDown = Bind(this, [edit](QObject*, const QMouseEvent&) {
            // SetSearching disables the format's edit but not this button, so a press during a
            // search has to be refused here.
            if (!edit->isEnabled()) return;
            edit->setFocus();
            edit->DropDown();
        });
        dropDownButtons_.push_back(button);
    }
}

void TMovieCollectorForm::LoadSettings() {
    TConfigManager* config = GetConfigManager();
    const AnsiString format = config->ReadString(kSettingsKey, "VideoFormat", "");
    const TStringList& titles = cmbFormat->GetItems();
    for (int i = 0; i < titles.Count(); ++i) {
        // Compared by title, not by position, so a saved format is found again after the list's
        // order has changed. The first match wins; a title that is gone leaves the selection as it
        // was.
        if (titles[i] == format) {
            cmbFormat->SetItemIndex(i);
            break;
        }
    }
    edtMaxCount->setText(QString::number(config->ReadInteger(kSettingsKey, "MaxCount", kDefaultMaxCount)));
    LoadColumnLayout(kColumnLayoutKey, vstMovieList);
}

// --- Layout and painting ----------------------------------------------------------------------

void TMovieCollectorForm::LayoutPanels() {
    // At the design size of 776 by 764, with the keyword page 70 high: the width is 764, the
    // panels start at 36, the control panel at 36+70+5 = 111 and the list at 111+44+5 = 160, with
    // 599 left for its height.
    const int width = this->width() - 2 * kEdge;
    const int panelTop = pbtnYtSearch->geometry().bottom() + 1 + kMargin;
    // The hidden panels are placed too: each keeps its own height, and the dock site takes its top
    // from pnlYtSearch whichever page shows.
    for (TKxPaintPanel* panel : {pnlYtSearch, pnlYtCategory, pnlNicoSearch}) {
        panel->setGeometry(kEdge, panelTop, width, panel->height());
    }
    // The search panels differ in height, 70 against 44, so what lies below depends on the current
    // one. The 1 is added because QRect's bottom() is the last row inside the rectangle.
    pnlControl->setGeometry(kEdge, currentPanel_->geometry().bottom() + 1 + kMargin, width, pnlControl->height());
    const int listTop = pnlControl->geometry().bottom() + 1 + kMargin;
    vstMovieList->setGeometry(kEdge, listTop, width, height() - kMargin - listTop);
    LayoutDockSite();
}

void TMovieCollectorForm::LayoutDockSite() {
    pnlScheduleDockSite->setGeometry(0, pnlYtSearch->y(), width(), height() - pnlYtSearch->y());
}

void TMovieCollectorForm::FormResize() {
    LayoutPanels();
    // The frames around the panels and the list are painted on the form itself, so moving those
    // children calls for a repaint of the form.
    update();
}

void TMovieCollectorForm::FormPaint(QPainter& Canvas) {
    DrawStripedPanel(Canvas, rect());
    // Asks whether the list would show with the form, so the frame goes with it on the schedule
    // page, where the list is hidden.
    if (vstMovieList->isVisibleTo(this)) {
        DrawSkinFrameAround(Canvas, "Control_Frame", vstMovieList->geometry(), 0, 0, 1, 0);
    }
    if (currentPanel_->isVisibleTo(this) && pnlControl->isVisibleTo(this)) {
        // One frame encloses the search panel and the control panel together, including the gap
        // between them.
        const QRect panels(currentPanel_->geometry().topLeft(),
                           QPoint(currentPanel_->geometry().right(), pnlControl->geometry().bottom()));
        DrawSkinFrameAround(Canvas, "Control_Frame", panels, 0, 0, 1, 0);
    }
}

void TMovieCollectorForm::PanelPaint(QObject* Sender, QPainter& Canvas) {
    auto* panel = static_cast<QWidget*>(Sender);
    // The form's stripes start at its top: the panel's continue them.
    const int shift = panel->y() % 4;
    // A control panel at 111 has a shift of 3: the stripes are drawn from -3 and 47 high for a
    // panel of 44, so that they cover it to its lower edge.
    DrawStripedPanel(Canvas, QRectF(0, -shift, panel->width(), panel->height() + shift));
    // The search is recursive, which is needed because a captioned edit sits in a host widget of
    // its own; for the same reason its position has to be mapped to the panel.
    for (QLineEdit* edit : panel->findChildren<QLineEdit*>()) {
        // Keeps frames from being drawn around the category page's hidden drop-downs.
        if (!edit->isVisibleTo(panel)) continue;
        const QRect rect(edit->mapTo(panel, QPoint(0, 0)), edit->size());
        const char* frame = dynamic_cast<TKxDropDownEdit*>(edit) ? "Edit_FrameLeft" : "Edit_Frame";
        DrawSkinFrameAround(Canvas, frame, rect, 0, 0, 1, 0);
    }
}

void TMovieCollectorForm::PaintButtonPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas) {
    auto* button = static_cast<TKxPaintButton*>(Sender);
    // at() throws for a Tag outside the table instead of reading beyond it, so a button given this
    // painter needs a Tag from 0 to 7.
    DrawSkinImage(Canvas, kPaintButtonImages.at(static_cast<std::size_t>(button->Tag)), button->rect(), 0, 0, 4, State);
}

void TMovieCollectorForm::PaintButtonCheckBoxPaint(QObject* Sender, TKxButtonState, QPainter& Canvas) {
    auto* button = static_cast<TKxPaintButton*>(Sender);
    // The state handed in is ignored: the picture follows Down(), which PaintButtonCheckBoxClick
    // toggles, so that the check mark shows the setting and not the mouse. Tag 0 is the HD box.
    DrawSkinImage(Canvas, button->Tag == 0 ? "CheckBox_HD" : "CheckBox_Pause", button->rect(), 0, 0, 2,
                  button->Down() ? 1 : 0);
}

void TMovieCollectorForm::pbtnNicoTagPaint(QObject* Sender, TKxButtonState, QPainter& Canvas) {
    auto* button = static_cast<TKxPaintButton*>(Sender);
    DrawSkinImage(Canvas, button->Tag == 0 ? "Button_KeywordSearch" : "Button_TagSearch", button->rect(), 0, 0, 4,
                  button->Down() ? 1 : 0);
}

void TMovieCollectorForm::DropDownButtonPaint(QObject* Sender, TKxButtonState State, QPainter& Canvas) {
    DrawSkinImage(Canvas, "Button_DropDown", static_cast<QWidget*>(Sender)->rect(), 0, 0, 4, State);
}

// --- Pages ------------------------------------------------------------------------------------

void TMovieCollectorForm::ShowSchedulePage() { TabButtonClick(pbtnSchedule); }

// `Sender` must be one of the four page buttons, as it is cast unchecked and its Tag chooses the
// page. ShowSchedulePage comes through here as well, so that the buttons and the page agree.
void TMovieCollectorForm::TabButtonClick(QObject* Sender) {
    auto* clicked = static_cast<TKxPaintButton*>(Sender);
    for (TKxPaintButton* button : {pbtnYtSearch, pbtnYtCategory, pbtnNicoSearch, pbtnSchedule}) {
        button->SetDown(button == clicked);
    }
    if (clicked->Tag == 3) {
        // The window's own flag: while another page shows, the hidden dock site hides it as well.
        if (ScheduleDownloadForm->isHidden()) {
            ScheduleDownloadForm->setGeometry(0, 0, 0, 0);
            // The schedule form is docked when the page is first opened; on later visits its own
            // flag still says shown and this block is passed over.
            dockManager_->InsertControl(ScheduleDownloadForm);
            ScheduleDownloadForm->show();
            // Pending events, and the handlers they call, run here, before the dock site is laid
            // out and shown.
            QCoreApplication::processEvents();
        }
        LayoutDockSite();
        pnlScheduleDockSite->show();
        // Hides the three search panels without asking which one shows. currentPanel_ is left as
        // it is, so it still points to a panel for LayoutPanels to work from when the form is
        // resized.
        for (QWidget* control :
             std::initializer_list<QWidget*>{pnlControl, pnlYtSearch, pnlYtCategory, pnlNicoSearch, vstMovieList}) {
            control->hide();
        }
    } else {
        pnlScheduleDockSite->hide();
        vstMovieList->show();
        pnlControl->show();
        // The old panel must be hidden before currentPanel_ is changed, or two panels would lie on
        // top of each other.
        currentPanel_->hide();
        // In the order of the page buttons' Tags 0 to 2.
        const std::array<TKxPaintPanel*, 3> panels{pnlYtSearch, pnlYtCategory, pnlNicoSearch};
        currentPanel_ = panels.at(static_cast<std::size_t>(clicked->Tag));
        currentPanel_->show();
        // The new panel may be higher or lower than the last one, so the control panel and the
        // list have to move.
        LayoutPanels();
    }
    update();
}

// Also the target of Alt+H, which passes the HD box as if it had been clicked.
void TMovieCollectorForm::PaintButtonCheckBoxClick(QObject* Sender) {
    auto* button = static_cast<TKxPaintButton*>(Sender);
    button->SetDown(!button->Down());
}

void TMovieCollectorForm::pbtnNicoKeywordTagClick(QObject* Sender) {
    pbtnNicoKeyword->SetDown(Sender == pbtnNicoKeyword);
    pbtnNicoTag->SetDown(Sender == pbtnNicoTag);
}

// --- Edits ------------------------------------------------------------------------------------

void TMovieCollectorForm::cmbFormatChange(QObject*) {
    // Saved at once and by title, the form in which LoadSettings looks for it.
    GetConfigManager()->WriteString(kSettingsKey, "VideoFormat", Ansi(cmbFormat->text()));
}

void TMovieCollectorForm::edtYtSearchQueryChange(QObject*) {
    // The comparison ends the echo: setText makes the other edit report a change too, whose
    // handler finds the texts equal and stops.
    if (edtNicoQuery->text() != edtYtSearchQuery->text()) edtNicoQuery->setText(edtYtSearchQuery->text());
}

void TMovieCollectorForm::edtNicoQueryChange(QObject*) {
    if (edtYtSearchQuery->text() != edtNicoQuery->text()) edtYtSearchQuery->setText(edtNicoQuery->text());
}

void TMovieCollectorForm::edtYtSearchQueryKeyPress(QObject*, char16_t& Key) {
    if (Key != u'\r') return;
    // While a search runs its button is disabled, and Return then starts nothing. The key is used
    // up in either case.
    if (pbtnSearch->isEnabled()) pbtnSearchClick(pbtnSearch);
    Key = 0;
}

void TMovieCollectorForm::edtNicoQueryKeyPress(QObject* Sender, char16_t& Key) {
    edtYtSearchQueryKeyPress(Sender, Key);
}

void TMovieCollectorForm::edtMaxCountKeyPress(QObject*, char16_t& Key) {
    // Judges typed characters alone. Text pasted from the edit's menu does not pass here, so
    // MaxCount still has to cope with something that is no number.
    if ((Key >= u'0' && Key <= u'9') || Key == u'\b' || Key == u'.') return;
    Key = 0;
}

bool TMovieCollectorForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress ||
        (watched != edtYtSearchQuery && watched != edtNicoQuery && watched != edtMaxCount)) {
        return TForm::eventFilter(watched, event);
    }
    const auto* press = static_cast<QKeyEvent*>(event);
    const QString text = press->text();
    // As the keyboard's characters came: keys without one (arrows, Delete) and Tab are the edit's.
    if (text.size() != 1 || press->key() == Qt::Key_Tab || press->key() == Qt::Key_Backtab) {
        return TForm::eventFilter(watched, event);
    }
    char16_t key = text.at(0).unicode();
    // Return and the keypad's Enter are brought to one character, the one that the query's handler
    // compares with.
    if (press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter) key = u'\r';
    CallHandler([&] {
        if (watched == edtMaxCount) {
            edtMaxCountKeyPress(watched, key);
        } else if (watched == edtYtSearchQuery) {
            edtYtSearchQueryKeyPress(watched, key);
        } else {
            edtNicoQueryKeyPress(watched, key);
        }
    });
    // A handler refuses or uses up a key by setting it to 0, and true then keeps the event from
    // the edit: an "a" in the maximum's edit is swallowed, a "5" goes on.
    return key == 0;
}

// --- Searching --------------------------------------------------------------------------------

int TMovieCollectorForm::MaxCount(int noNumber) const {
    // The caller says what a text that is no number stands for: -1 makes the validation refuse it,
    // 10 applies during a search, 0 in a schedule row and 20 when the setting is saved.
    return platform::ParseNumber<int>(edtMaxCount->text().toStdString()).value_or(noNumber);
}

bool TMovieCollectorForm::ValidateSearchInput() {
    // The category page has no query to check; there the drop-downs hold the whole search.
    if (currentPanel_ != pnlYtCategory) {
        const QString query = currentPanel_ == pnlYtSearch ? edtYtSearchQuery->text() : edtNicoQuery->text();
        if (Trim(query.toStdString()).empty()) {
            platform::ShowMessageBox("検索語句を入力してください。", kMissingInputCaption, kInformation);
            return false;
        }
    }
    // The fallback of -1 lets an empty or unreadable maximum fail the same test as a 0.
    if (MaxCount(-1) <= 0) {
        platform::ShowMessageBox("最大検索数を設定してください。", kMissingInputCaption, kInformation);
        return false;
    }
    return true;
}

// Returns nullptr when nothing usable is selected. Otherwise the pointer leads into formats_ and
// holds as long as that vector is unchanged.
const TFormatItem* TMovieCollectorForm::SelectedFormat() const {
    const int index = cmbFormat->GetItemIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= formats_.size()) return nullptr;
    const TFormatItem& format = formats_[static_cast<std::size_t>(index)];
    // A caption row of the list names no format.
    return format.Type == ftLabel ? nullptr : &format;
}

bool TMovieCollectorForm::ValidateFormat() {
    if (SelectedFormat()) return true;
    platform::ShowMessageBox("変換フォーマットを選択してください。", kMissingInputCaption, kInformation);
    return false;
}

// Each branch makes the collector for its page, gives it the inputs and passes it to
// StartCollector last, since that call sets it running. The drop-downs hand over their visible
// labels.
void TMovieCollectorForm::pbtnSearchClick(QObject*) {
    if (!ValidateSearchInput()) return;
    if (currentPanel_ == pnlYtCategory) {
        TYoutubeCollectorThread* thread = CollectorFactory().NewYoutubeCollector();
        thread->SetCategoryParameters(Ansi(cmbYtCategory->text()), Ansi(cmbYtCategorySort->text()),
                                      Ansi(cmbYtCategoryTime->text()));
        StartCollector(thread);
    } else if (currentPanel_ == pnlYtSearch) {
        const QString query = edtYtSearchQuery->text();
        if (Trim(query.toStdString()).empty()) return;
        TYoutubeCollectorThread* thread = CollectorFactory().NewYoutubeCollector();
        thread->SetSearchParameters(WideString(Wide(query)), WideString(), WideString(), WideString(),
                                    Ansi(cmbYtSearchSort->text()), Ansi(cmbYtSearchDuration->text()),
                                    Ansi(cmbYtSearchLanguage->text()), Ansi(cmbYtSearchCategory->text()),
                                    Ansi(cmbYtSearchUploaded->text()), pbtnCheckBoxYtSearchHD->Down());
        StartCollector(thread);
    } else {
        const QString query = edtNicoQuery->text();
        if (Trim(query.toStdString()).empty()) return;
        TNicoCollectorThread* thread = CollectorFactory().NewNicoCollector();
        AnsiString user;
        AnsiString password;
        // Without a stored account the search goes ahead and the thread is given none.
        if (GetConfigManager()->GetAccount("Nicovideo", user, password)) thread->SetAccount(user, password);
        thread->SetQuery(WideString(Wide(query)));
        // The same numbers as the buttons' Tags: 0 searches by keyword, 1 by tag.
        thread->SearchType = pbtnNicoKeyword->Down() ? 0 : 1;
        thread->SetSort(Ansi(cmbNicoSort->text()));
        StartCollector(thread);
    }
}

void TMovieCollectorForm::SetSearching(bool Searching) {
    pbtnSearch->setEnabled(!Searching);
    pbtnAddTask->setEnabled(!Searching);
    // Locked because OnMovieFound reads the maximum anew at each find; an edit in the middle of a
    // search would move its end.
    edtMaxCount->setEnabled(!Searching);
    cmbFormat->setEnabled(!Searching);
    pbtnCancel->setEnabled(Searching);
}

// Expects a thread that has not been started and no other search running; the disabled search
// button sees to the latter.
void TMovieCollectorForm::StartCollector(TMovieCollectorBaseThread* Thread) {
    SetSearching(true);
    // Both go together: a row left without its node, or the reverse, would shift the pairing for
    // the new search's finds.
    rows_.clear();
    vstMovieList->Clear();
    foundCount_ = 0;
    // Set before the thread runs, because OnCollectorTerminate compares its sender with it.
    collector_ = Thread;
    // The thread frees itself at its end, so the form must not use collector_ after
    // OnCollectorTerminate has cleared it.
    Thread->FreeOnTerminate = true;
    Thread->OnError = Bind(this, &TMovieCollectorForm::OnCollectorError);
    Thread->OnMovieFound = Bind(this, &TMovieCollectorForm::OnMovieFound);
    Thread->OnTerminate = Bind(this, &TMovieCollectorForm::OnCollectorTerminate);
    // Comes last, so that no find or error can occur before its handler is in place.
    Thread->Resume();
}

void TMovieCollectorForm::OnMovieFound(TThread*, const TMovieEntry& Entry, bool& Continue) {
    TMovieEntryUI row{Entry, std::wstring()};
    bool checked = true;
    // Looked up by the address; the time of the earlier download is read from the record
    // afterwards.
    TDownloadHistory::Record record{Entry.Url, TDateTime()};
    if (MainForm->GetDownloadHistory()->Find(&record)) {
        row.Note = platform::Utf8ToWide(platform::Format("%s にダウンロード済み", DateTimeToStr(record.datetime)));
        // A video downloaded before is still listed, but unchecked and with a note, so it is not
        // fetched again unless the user checks it.
        checked = false;
    }
    // The row goes in before its node, so that the list finds the text when it asks for the new
    // node's cells. Both are appended, which gives them the same index.
    rows_.push_back(std::move(row));
    TVirtualNode* node = vstMovieList->AddChild(nullptr);
    vstMovieList->SetCheckType(node, ctCheckBox);
    vstMovieList->SetCheckState(node, checked ? csCheckedNormal : csUncheckedNormal);
    if (checked) {
        // With a maximum of 20 and 5 finds that were downloaded before, the search stops when 25
        // rows are listed. Unchecking or deleting rows meanwhile does not lower the count.
        ++foundCount_;
        // SetSearching switched the button off; the first checked row brings it back, so tasks can
        // be added while the search goes on.
        if (!pbtnAddTask->isEnabled()) pbtnAddTask->setEnabled(true);
    }
    // Videos already downloaded do not count towards the maximum.
    if (static_cast<std::int64_t>(MaxCount(10)) <= static_cast<std::int64_t>(foundCount_)) Continue = false;
}

void TMovieCollectorForm::OnCollectorError(TThread*, const std::wstring& Message) {
    // Shows the message and leaves the controls alone; they are given back when the thread ends
    // and OnCollectorTerminate runs.
    platform::ShowMessageBox(platform::WideToUtf8(Message), "エラー", platform::MB_ICONERROR | platform::MB_OK);
}

void TMovieCollectorForm::OnCollectorTerminate(TThread* Sender) {
    // The end of a thread that is no longer the current one must not release the controls.
    if (Sender != collector_) return;
    collector_ = nullptr;
    SetSearching(false);
}

void TMovieCollectorForm::pbtnCancelClick(QObject*) {
    // Asks the thread to stop and does not wait. The other controls come back with
    // OnCollectorTerminate, and rows found so far stay in the list.
    if (collector_) collector_->Terminate();
    pbtnCancel->setEnabled(false);
}

// Cuts the tie between a running thread and the form: the function given to Detach empties the
// handler that leads into this form, and collector_ is cleared so that the form no longer touches
// the thread. A second call finds nothing to do.
void TMovieCollectorForm::DetachCollector() {
    if (!collector_) return;
    TMovieCollectorBaseThread* collector = collector_;
    collector->Detach([collector] { collector->OnMovieFound = nullptr; });
    collector_ = nullptr;
}

// --- Tasks and favourite searches -------------------------------------------------------------

void TMovieCollectorForm::pbtnAddTaskClick(QObject*) {
    if (!ValidateFormat()) return;
    // A copy, so that the requests made in the loop do not depend on formats_ or on the selection.
    const TFormatItem format = *SelectedFormat();
    TVirtualNode* node = vstMovieList->GetFirst();
    while (node) {
        // Fetched before the row may be deleted, as a deleted node can no longer lead to the next
        // one.
        TVirtualNode* next = vstMovieList->GetNext(node);
        if (vstMovieList->CheckState(node) == csCheckedNormal) {
            // The index is read afresh for each node, because a deletion moves the later rows up:
            // with rows 0 and 2 checked, the second is at index 1 once the first has gone. The
            // reference ends with DeleteRow.
            const TMovieEntry& entry = rows_.at(node->Index).Entry;
            TTaskRequest request;
            request.Title = entry.Title;
            request.Url = ToAnsiString(entry.Url);
            request.Format = format;
            request.FormatGiven = true;
            request.OnEvent = Bind(this, &TMovieCollectorForm::OnTaskEvent);
            // The row goes whatever the task list answered.
            TranscodingForm->AddTaskRequest(request);
            DeleteRow(node);
        }
        node = next;
    }
}

// Keeps the download history that OnMovieFound consults. A completed task enters its address with
// the present time; a failure takes the address out, so that a later search lists the video as
// checked again.
void TMovieCollectorForm::OnTaskEvent(TTask* Task, int Event) {
    const std::wstring url = platform::Utf8ToWide(Task->GetUrl());
    switch (Event) {
    case teTaskCompleted: MainForm->GetDownloadHistory()->Add({url, Now()}); break;
    case teDownloadFailed:
    case teConversionFailed:
    case teFileNamingFailed: MainForm->GetDownloadHistory()->Remove(url); break;
    default: break;
    }
}

// Saves the inputs that pbtnSearchClick would give to a thread for the same page. The values are
// the labels as shown, so a change to a label's text also changes what newly saved schedules hold.
void TMovieCollectorForm::BuildScheduleParameters(TScheduleCommandParams& Params) {
    if (currentPanel_ == pnlYtCategory) {
        Params[L"Method"] = L"YouTubeCategory";
        Params[L"Category"] = Wide(cmbYtCategory->text());
        Params[L"Sort"] = Wide(cmbYtCategorySort->text());
        Params[L"Time"] = Wide(cmbYtCategoryTime->text());
    } else if (currentPanel_ == pnlYtSearch) {
        Params[L"Method"] = L"YouTubeSearch";
        Params[L"Query"] = Wide(edtYtSearchQuery->text());
        Params[L"Sort"] = Wide(cmbYtSearchSort->text());
        Params[L"Duration"] = Wide(cmbYtSearchDuration->text());
        Params[L"Language"] = Wide(cmbYtSearchLanguage->text());
        Params[L"Category"] = Wide(cmbYtSearchCategory->text());
        Params[L"Uploaded"] = Wide(cmbYtSearchUploaded->text());
        // The values are texts, so the state of the box is stored as a word.
        Params[L"HD"] = pbtnCheckBoxYtSearchHD->Down() ? L"True" : L"False";
    } else {
        Params[L"Method"] = L"NicoSearch";
        Params[L"Query"] = Wide(edtNicoQuery->text());
        Params[L"Type"] = pbtnNicoKeyword->Down() ? L"Keyword" : L"Tag";
        Params[L"Sort"] = Wide(cmbNicoSort->text());
    }
}

void TMovieCollectorForm::pbtnAddToScheduleClick(QObject*) {
    // Both checks come before the dialog, one message at a time. They also make sure that
    // SelectedFormat below is not null and that the maximum is above 0.
    if (!ValidateSearchInput() || !ValidateFormat()) return;
    const FormPtr<TAddScheduleForm> dialog(new TAddScheduleForm(this));
    if (currentPanel_ == pnlYtSearch) {
        dialog->SetScheduleName(L"YouTube検索ダウンロード");
    } else if (currentPanel_ == pnlYtCategory) {
        dialog->SetScheduleName(L"YouTubeカテゴリダウンロード");
    } else {
        dialog->SetScheduleName(L"ニコニコ動画検索");
    }
    if (SelectedFormat()->Type == ftPsp) dialog->EnableAutoCopy();
    // Leaving the dialog by anything but OK writes nothing.
    if (dialog->ShowModal() != mrOk) return;

    TScheduleCommandParams params;
    BuildScheduleParameters(params);
    TScheduleTableRow row;
    row.name = dialog->GetScheduleName();
    row.command = EncodeScheduleCommand(params);
    // The format is stored by its title, as in the settings.
    row.format_name = Wide(cmbFormat->text());
    row.week_flag = dialog->GetWeekFlags();
    row.auto_copy_destination = dialog->GetAutoCopyDestination();
    row.max_count = MaxCount(0);
    row.enabled = dialog->chbAutoExecute->isChecked();
    row.start_time = dialog->GetStartTime();
    // Called after the days, the start time and the enabled flag have been filled in, since the
    // row is all it is given to work from.
    CalcNextExecution(row);
    // Once written: a failure shows its error and nothing after it runs.
    const bool enabled = row.enabled;
    // The callback takes a copy of the flag alone, as the local row may be gone by the time it
    // runs.
    MainForm->GetScheduleDB()->AddSchedule(row, Bind(this, [enabled](const Exception* failure) {
                                               if (failure) {
                                                   Application->ShowException(*failure);
                                                   return;
                                               }
                                               MainForm->RefreshScheduleList();
                                               // A schedule saved without auto execute needs no
                                               // running scheduler.
                                               if (enabled) {
                                                   GetConfigManager()->EnsureSchedulerStartup();
                                                   MainForm->StartSchedulerIfNeeded();
                                               }
                                           }));
}

// --- The list ---------------------------------------------------------------------------------

std::vector<TVirtualNode*> TMovieCollectorForm::Nodes() const {
    // A snapshot, so that a caller can delete nodes while it goes through the result; walking the
    // list itself would then follow links of a deleted node.
    std::vector<TVirtualNode*> nodes;
    for (TVirtualNode* node = vstMovieList->GetFirst(); node; node = vstMovieList->GetNext(node)) {
        nodes.push_back(node);
    }
    return nodes;
}

std::vector<TVirtualNode*> TMovieCollectorForm::SelectedNodes() const {
    std::vector<TVirtualNode*> nodes;
    for (TVirtualNode* node = vstMovieList->GetFirstSelected(); node; node = vstMovieList->GetNextSelected(node)) {
        nodes.push_back(node);
    }
    return nodes;
}

bool TMovieCollectorForm::AnyChecked() const {
    const std::vector<TVirtualNode*> nodes = Nodes();
    return std::any_of(nodes.begin(), nodes.end(),
                       [this](TVirtualNode* node) { return vstMovieList->CheckState(node) == csCheckedNormal; });
}

// Looks through the whole list, so it is called once after a batch of changes and not for each
// row.
void TMovieCollectorForm::UpdateAddTaskButton() { pbtnAddTask->setEnabled(AnyChecked()); }

void TMovieCollectorForm::DeleteRow(TVirtualNode* Node) {
    // The row is erased first, because the node's index cannot be read once DeleteNode has run.
    rows_.erase(rows_.begin() + Node->Index);
    vstMovieList->DeleteNode(Node);
}

void TMovieCollectorForm::vstMovieListGetText(TVirtualList*, TVirtualNode* Node, int Column, TVSTTextType,
                                              std::wstring& CellText) {
    // DeleteRow and StartCollector shorten rows_ before the list, so a node may briefly have no
    // row; its cell is then left as it came.
    if (Node->Index >= rows_.size()) return;
    const TMovieEntryUI& row = rows_[Node->Index];
    switch (Column) {
    case 0: CellText = row.Entry.Title; break;
    case 1: CellText = row.Entry.Duration; break;
    case 2: CellText = row.Entry.Description; break;
    case 3: CellText = row.Entry.Url; break;
    case 4: CellText = row.Note; break;
    default: break;
    }
}

void TMovieCollectorForm::vstMovieListPaintText(TVirtualList* Sender, QPainter& TargetCanvas, TVirtualNode* Node, int,
                                                TVSTTextType) {
    if (Sender->CheckState(Node) != csCheckedNormal) TargetCanvas.setPen(kUncheckedText);
}

void TMovieCollectorForm::vstMovieListChecked(TVirtualList* Sender, TVirtualNode* Node) {
    // One checked row is enough for the button, so checking needs no search; after an uncheck the
    // others have to be looked at.
    if (Sender->CheckState(Node) == csCheckedNormal) {
        pbtnAddTask->setEnabled(true);
    } else {
        UpdateAddTaskButton();
    }
}

void TMovieCollectorForm::vstMovieListHeaderDrawQueryElements(TVirtualList*, THeaderPaintInfo&,
                                                              THeaderPaintElements& Elements) {
    // Claims the background alone for vstMovieListAdvancedHeaderDraw and leaves the captions to
    // the list.
    Elements = hpeBackground;
}

void TMovieCollectorForm::vstMovieListAdvancedHeaderDraw(TVirtualList* Sender, THeaderPaintInfo& PaintInfo,
                                                         THeaderPaintElements Elements) {
    DrawListHeaderBackground(Sender, PaintInfo, Elements);
}

void TMovieCollectorForm::pmMovieListPopup(QObject*) {
    // Starts from everything enabled, since the last opening may have switched items off; the
    // steps below only take away.
    for (QAction* item : pmMovieList->actions()) item->setEnabled(true);
    if (vstMovieList->SelectedCount() == 0) {
        for (QAction* item : {pmiCheckSelected, pmiUncheckSelected, pmiDeleteSelected, miViewByBrowser}) {
            item->setEnabled(false);
        }
    }
    if (vstMovieList->RootNodeCount() == 0) {
        for (QAction* item : pmMovieList->actions()) item->setEnabled(false);
    }
    const std::vector<TVirtualNode*> nodes = Nodes();
    // Deleting the unchecked rows needs at least one of them.
    if (std::none_of(nodes.begin(), nodes.end(),
                     [this](TVirtualNode* node) { return vstMovieList->CheckState(node) != csCheckedNormal; })) {
        pmiDeleteUnchecked->setEnabled(false);
    }
}

void TMovieCollectorForm::SetCheckStates(bool SelectedOnly, TCheckState State) {
    for (TVirtualNode* node : SelectedOnly ? SelectedNodes() : Nodes()) {
        vstMovieList->SetCheckState(node, State);
        // The text's colour depends on the check state, so the row is painted anew along with its
        // box.
        vstMovieList->InvalidateNode(node);
    }
}

void TMovieCollectorForm::pmiCheckSelectedClick(QObject*) {
    SetCheckStates(true, csCheckedNormal);
    UpdateAddTaskButton();
}

void TMovieCollectorForm::pmiUncheckSelectedClick(QObject*) {
    SetCheckStates(true, csUncheckedNormal);
    UpdateAddTaskButton();
}

void TMovieCollectorForm::pmiCheckAllClick(QObject*) {
    SetCheckStates(false, csCheckedNormal);
    vstMovieList->Invalidate();
    UpdateAddTaskButton();
}

void TMovieCollectorForm::pmiUncheckAllClick(QObject*) {
    SetCheckStates(false, csUncheckedNormal);
    vstMovieList->Invalidate();
    UpdateAddTaskButton();
}

void TMovieCollectorForm::pmiDeleteSelectedClick(QObject*) {
    // SelectedNodes has finished its walk before the first deletion, and DeleteRow reads each
    // node's index at its turn, so rows that have moved up are still matched.
    for (TVirtualNode* node : SelectedNodes()) DeleteRow(node);
    UpdateAddTaskButton();
}

void TMovieCollectorForm::pmiDeleteUncheckedClick(QObject*) {
    for (TVirtualNode* node : Nodes()) {
        // Checked rows are untouched, so whether there is one to add as a task does not change
        // here.
        if (vstMovieList->CheckState(node) != csCheckedNormal) DeleteRow(node);
    }
}

void TMovieCollectorForm::miViewByBrowserClick(QObject*) {
    // With several rows selected, the first of them in the list's order is opened.
    TVirtualNode* node = vstMovieList->GetFirstSelected();
    if (!node) return;
    MainForm->OpenUrlInBrowserTab(platform::WideToUtf8(rows_.at(node->Index).Entry.Url));
}

// --- Closing ----------------------------------------------------------------------------------

void TMovieCollectorForm::FormCloseQuery(bool&) {
    // Detached first, so that no find is added while the settings are being saved. The close
    // itself is not refused: the flag is left alone.
    DetachCollector();
    // A maximum that is no number is saved as 20, so the next start does not begin with an
    // unusable one.
    GetConfigManager()->WriteInteger(kSettingsKey, "MaxCount", MaxCount(kDefaultMaxCount));
    SaveColumnLayout(kColumnLayoutKey, vstMovieList);
}
