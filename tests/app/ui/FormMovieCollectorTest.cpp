/*
 * Drives the movie collector window through its controls and checks the effects on its list, the
 * scripted collectors, the task list, the databases and the scheduler. One fixture sets up a
 * program folder with fresh settings, creates the windows and shuts them down; its helpers click,
 * search and read rows back, and a second fixture adds the saving of favourite searches. A search
 * runs beside the test, so a test scripts the collector first, clicks, and waits for the search
 * button to be enabled again before it reads the results. Message boxes and dialogs are likewise
 * announced before the click that raises them. Writes to the databases are settled before a file
 * is queried.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include "app/foundation/ConfigManager.h"
#include "app/schedule/DownloadHistory.h"
#include "app/tasks/Task.h"
#include "app/ui/FormMain.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/ProgramEntry.h"
#include "app/ui/browser/FormBrowser.h"
#include "app/ui/collector/FormAddSchedule.h"
#include "app/ui/collector/FormMovieCollector.h"
#include "app/ui/collector/FormScheduleDownload.h"
#include "app/ui/controls/KxDropDownEdit.h"
#include "app/ui/controls/KxPaintButton.h"
#include "app/ui/controls/KxPaintPanel.h"
#include "common/SettingsFolder.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/LabeledEdit.h"
#include "platform/gui/Timer.h"
#include "platform/process/ProgramPath.h"
#include "platform/registry/Registry.h"
#include "platform/text/Encoding.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/ParamStr.h"
#include "tests/app/ui/TestFormats.h"
#include "tests/app/ui/TestVideos.h"
#include "tests/support/BriefSqliteLockWait.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/KxWebBrowserStandIn.h"
#include "tests/support/ModalScripts.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedCollectors.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "tests/support/SettledWrites.h"
#include "tests/support/SqliteTestConnection.h"

namespace {

using Rows = std::vector<std::string>;

// Shared by the boxes for a missing query, maximum count and format, which differ in their text
// alone.
constexpr const char* kMissingCaption = "未入力項目があります";
constexpr unsigned kInformation = platform::MB_ICONINFORMATION | platform::MB_OK;
constexpr unsigned kErrorBox = platform::MB_ICONERROR | platform::MB_OK;
// Raised when a schedule that runs by itself is saved; the test answers it with Cancel and still
// expects the scheduler to start.
constexpr const char* kStartupQuestion =
    "予約機能を有効にするために、「orbitClip スケジューラー」をスタートアップに登録します。\n"
    "必要がなくなれば、設定画面にてスタートアップ登録を解除することができます。";

// UTF-8, because list cells and SQL output are compared as narrow strings.
std::string Url(int n) { return platform::WideToUtf8(Video(n).Url); }

// The program's windows as the entry makes them, on a program folder holding kFormats, with fresh
// settings and databases; collectors follow the test's scripts and the task list starts nothing.
class MovieCollectorTest : public testing::Test {
protected:
    // Whatever the windows read while being made has to be in place before CreateProgramWindows:
    // the emptied settings folder, the program folder with its format file, and the command line.
    // The format drop-down, for one, is already filled when the first test line runs.
    MovieCollectorTest() {
        const std::wstring folder = GetSettingsFolder().Text();
        // Files left by an earlier test would bring their history and schedules along. With new
        // files the row ids start over too, which lets a test look up its second schedule as id 2.
        for (const wchar_t* file : {L"Downloads.db", L"Schedules.db", L"LiveSchedules.db"}) {
            std::filesystem::remove(platform::WideToUtf8(folder + file));
        }
        platform::SetProgramFolderForTesting(program.path());
        WriteTextFile(program / "Transcoding.ini", kFormats);
        platform::SetCommandLineForTesting({"orbitClip3", "/nosplash"});
        GetConfigManager()->Config.Accounts.clear();
        CreateProgramWindows(application);
        // Tasks added by a test must stay as they are, so neither the automatic start nor the
        // timer may pick them up. The timer belongs to a window and can be stopped just after the
        // windows exist.
        GetConfigManager()->Config.Download.AutoStartTask = false;
        TranscodingForm->tmTick->SetEnabled(false);
        form = MovieCollectorForm;
    }
    // The application shuts down first, while the program folder and command line it ran with
    // still hold; they are reset afterwards so that the next test begins without them.
    ~MovieCollectorTest() override {
        application.Shutdown();
        platform::SetCommandLineForTesting({});
        platform::SetProgramFolderForTesting("");
        GetConfigManager()->Config.Accounts.clear();
    }

    // Calls the handler directly, with the button as its own sender. No mouse event is involved
    // and the enabled state is not consulted, so tests check that state separately.
    static void Click(TKxPaintButton* button) { button->OnClick(button); }
    // The window shown by itself, undocked, so that it gets the sizes a test gives it.
    void ShowAlone() {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }
    // Prepares the menu as opening it would, since that step sets the items' enabled states from
    // the present list and selection. Qt ignores a trigger on a disabled action, so the assertion
    // turns what would be a silent no-op into a failure.
    static void Trigger(QAction* item) {
        MovieCollectorForm->pmMovieListPopup(MovieCollectorForm->pmMovieList);
        ASSERT_TRUE(item->isEnabled()) << item->text().toStdString();
        item->trigger();
    }
    static std::wstring Settings(const char* file) { return GetSettingsFolder().Text() + platform::Utf8ToWide(file); }
    // The answer comes back as text, so counts are compared as "0" or "1". Call SettleWrites
    // first, or a row still on its way may be missing from the answer.
    static std::string Sql(const char* file, const std::string& sql) {
        return SqliteCli(platform::WideToUtf8(Settings(file)), sql);
    }

    // Matches the exact title, so a heading line such as the PSP one can be chosen as well, which
    // a test uses to have it refused. The function must stay void, because FAIL returns without a
    // value.
    void SelectFormat(const char* title) {
        const TStringList& items = form->cmbFormat->GetItems();
        for (int i = 0; i < items.Count(); ++i) {
            if (items[i] == title) return form->cmbFormat->SetItemIndex(i);
        }
        FAIL() << "no format " << title;
    }
    // Searches on the current page with a collector that reports `videos`, and waits for its end.
    void Search(std::vector<TMovieEntry> videos, const char* query = "cat") {
        // The script has to be set before the click that starts the collector. The query goes into
        // the YouTube edit whichever page is open; the Niconico edit mirrors it.
        collectors.Script({.Entries = std::move(videos)});
        form->edtYtSearchQuery->setText(query);
        Click(form->pbtnSearch);
        WaitForTheEnd();
    }
    void WaitForTheEnd() {
        // Works because a started search disables the button within the click itself; the button
        // comes back with the end event. The wait handles events, so the collector's reports reach
        // the window meanwhile. After a refused search it returns at once, since the button was
        // not disabled.
        ASSERT_TRUE(QTest::qWaitFor([this] { return form->pbtnSearch->isEnabled(); }, 30000));
    }
    TCollectorRun LastRun() {
        const std::vector<TCollectorRun> runs = collectors.Runs();
        // ASSERT macros need a void function, so a missing run is thrown instead; googletest
        // reports the exception as a failure of the test.
        if (runs.empty()) throw std::runtime_error("no collector ran");
        return runs.back();
    }

    // Walks the tree in display order, so a position in the result is the row number that the
    // other helpers take.
    std::vector<TVirtualNode*> Nodes() {
        std::vector<TVirtualNode*> nodes;
        for (TVirtualNode* node = form->vstMovieList->GetFirst(); node; node = form->vstMovieList->GetNext(node)) {
            nodes.push_back(node);
        }
        return nodes;
    }
    // Looks the row up anew at each call, because deletions and new searches replace nodes. A row
    // that is not there throws from at() and fails the test.
    TVirtualNode* Node(std::size_t row) { return Nodes().at(row); }
    // Goes through the model's display text, so it sees what the user sees. Columns are 0 title, 1
    // playing time, 2 description, 3 URL and 4 note.
    std::string Cell(int row, int column) {
        QAbstractItemModel* model = form->vstMovieList->model();
        return model->data(model->index(row, column), Qt::DisplayRole).toString().toStdString();
    }
    // Each row's title, URL and note, with "+" for a checked row and "-" for an unchecked one.
    Rows Listed() {
        // A checked first video without a note reads "+動画1 " followed by its URL. The note, with a
        // space before it, is appended for rows that have one, so plain rows carry no trailing
        // blank.
        Rows rows;
        for (TVirtualNode* node : Nodes()) {
            const int row = static_cast<int>(node->Index);
            const bool checked = form->vstMovieList->CheckState(node) == csCheckedNormal;
            rows.push_back(std::string(checked ? "+" : "-") + Cell(row, 0) + " " + Cell(row, 3) +
                           (Cell(row, 4).empty() ? "" : " " + Cell(row, 4)));
        }
        return rows;
    }
    void Check(std::size_t row, bool checked) {
        form->vstMovieList->SetCheckState(Node(row), checked ? csCheckedNormal : csUncheckedNormal);
    }
    // Replaces the selection rather than adding to it. Row numbers count from the list as it
    // stands now, so after a deletion they mean other videos.
    void Select(const std::vector<std::size_t>& rows) {
        form->vstMovieList->ClearSelection();
        for (std::size_t row : rows) form->vstMovieList->SetSelected(Node(row), true);
    }
    // The enabled state of the menu's items after it prepared to open, in menu order.
    std::vector<bool> MenuState() {
        form->pmMovieListPopup(form->pmMovieList);
        std::vector<bool> state;
        for (QAction* item : form->pmMovieList->actions()) {
            // Separators are skipped so that the result has one entry for each of the seven
            // commands.
            if (!item->isSeparator()) state.push_back(item->isEnabled());
        }
        return state;
    }
    // Returns a copy of the shared pointers, which keeps the tasks alive for the test even if the
    // list changes.
    static std::vector<std::shared_ptr<TTask>> Tasks() { return TranscodingForm->GetTaskManager().Tasks; }

    // Members are built in this order and destroyed in reverse, so the application goes before the
    // collectors, the program folder and the registry that it worked with. All of them exist
    // before the constructor's body runs.
    BriefSqliteLockWait briefLockWait;
    FreshRegistry registry;
    HostOverrideScope noHosts{{}};
    ScratchFolder program;
    ScriptedCollectors collectors;
    TGuiApplication application;
    // Points at the program's own window and does not own it; not to be used after the application
    // has shut down.
    TMovieCollectorForm* form = nullptr;
};

// --- The window ---------------------------------------------------------------------------------

TEST_F(MovieCollectorTest, HasTheDesignersControlsAndStartsOnTheYouTubeSearchPage) {
    EXPECT_EQ(form->Caption(), "MovieCollectorForm");
    EXPECT_EQ(form->objectName(), "MovieCollectorForm");
    // The names are looked up as Qt object names, so a control that is renamed or not made a
    // descendant of the window is reported here by name.
    for (const char* name : {"pbtnYtSearch",
                             "pbtnYtCategory",
                             "pbtnNicoSearch",
                             "pbtnSchedule",
                             "pnlYtSearch",
                             "edtYtSearchQuery",
                             "cmbYtSearchCategory",
                             "cmbYtSearchDuration",
                             "cmbYtSearchUploaded",
                             "cmbYtSearchLanguage",
                             "cmbYtSearchSort",
                             "pbtnCheckBoxYtSearchHD",
                             "pnlYtCategory",
                             "cmbYtCategory",
                             "lblYtCategorySort",
                             "cmbYtCategorySort",
                             "lblYtCategoryTime",
                             "cmbYtCategoryTime",
                             "pnlNicoSearch",
                             "pbtnNicoKeyword",
                             "pbtnNicoTag",
                             "edtNicoQuery",
                             "cmbNicoSort",
                             "pnlControl",
                             "cmbFormat",
                             "edtMaxCount",
                             "pbtnSearch",
                             "pbtnCancel",
                             "pbtnAddTask",
                             "pbtnAddToSchedule",
                             "pbtnCheckBoxPauseDownload",
                             "pnlScheduleDockSite",
                             "vstMovieList",
                             "pmMovieList"}) {
        EXPECT_NE(form->findChild<QObject*>(name), nullptr) << name;
    }
    EXPECT_EQ(form->pbtnYtSearch->geometry(), QRect(6, 6, 140, 25));
    EXPECT_EQ(form->pbtnSchedule->geometry(), QRect(426, 6, 140, 25));
    EXPECT_EQ(form->pbtnSchedule->Tag, 3);
    EXPECT_EQ(form->pbtnAddToSchedule->Tag, 7);
    // Two separate button groups, the pages and the Niconico search types, each start with their
    // first button down.
    EXPECT_TRUE(form->pbtnYtSearch->Down());
    EXPECT_TRUE(form->pbtnNicoKeyword->Down());
    // No search runs that could be cancelled, and no row is checked that could become a task.
    EXPECT_FALSE(form->pbtnCancel->isEnabled());
    EXPECT_FALSE(form->pbtnAddTask->isEnabled());
    EXPECT_FALSE(form->pnlYtSearch->isHidden());
    EXPECT_TRUE(form->pnlYtCategory->isHidden());
    EXPECT_TRUE(form->pnlNicoSearch->isHidden());
    EXPECT_TRUE(form->pnlScheduleDockSite->isHidden());
    EXPECT_TRUE(form->pbtnCheckBoxPauseDownload->isHidden());
    EXPECT_TRUE(form->cmbYtCategorySort->isHidden());
    EXPECT_TRUE(form->lblYtCategoryTime->isHidden());
    // Fresh settings hold no count, so this is the default.
    EXPECT_EQ(form->edtMaxCount->text(), "20");
    EXPECT_EQ(form->edtMaxCount->EditLabel->text(), "最大検索数(&M)");
    // With input methods off, composed text cannot enter the field past its key filter.
    EXPECT_FALSE(form->edtMaxCount->testAttribute(Qt::WA_InputMethodEnabled));

    // The drop-downs hold their tables' labels, the first chosen.
    const struct {
        TKxDropDownEdit* edit;
        int count;
        const char* first;
    } dropDowns[] = {
        {form->cmbYtCategory, 15, "すべてのカテゴリ"},
        {form->cmbYtCategorySort, 5, "話題の動画"},
        {form->cmbYtCategoryTime, 4, "すべての期間"},
        {form->cmbYtSearchCategory, 15, "すべてのカテゴリ"},
        {form->cmbYtSearchSort, 4, "最新"},
        {form->cmbYtSearchDuration, 4, "すべての長さ"},
        {form->cmbYtSearchUploaded, 4, "すべての期間"},
        {form->cmbYtSearchLanguage, 4, "日本語"},
        {form->cmbNicoSort, 12, "投稿が新しい順"},
    };
    for (const auto& d : dropDowns) {
        EXPECT_EQ(d.edit->GetItems().Count(), d.count) << d.first;
        EXPECT_EQ(d.edit->text().toStdString(), d.first);
        EXPECT_TRUE(d.edit->isReadOnly());
    }
    EXPECT_EQ(form->cmbFormat->GetItems().Count(), 4);
    EXPECT_EQ(form->cmbFormat->GetItems()[0], "ダウンロードのみ");
    // Fresh settings name no format, so nothing is chosen, and adding tasks is refused until the
    // user picks one.
    EXPECT_EQ(form->cmbFormat->GetItemIndex(), -1);

    TVTHeader* header = form->vstMovieList->Header();
    ASSERT_EQ(header->ColumnCount(), 5);
    const char* titles[] = {"タイトル", "再生時間", "詳細", "URL", "備考"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(header->Column(i)->Text(), titles[i]);
    EXPECT_EQ(header->Column(0)->Width(), 200);
    EXPECT_EQ(header->Column(1)->Alignment(), taRightJustify);
    EXPECT_EQ(header->Height(), 20);
}

TEST_F(MovieCollectorTest, ThePanelsLieBelowOneAnotherAndFollowTheWindowsSize) {
    ShowAlone();
    // One size keeps the window tall, the other makes it wider and lower, so both directions are
    // followed. At a width of 776 the panels must be 764 wide, 6 pixels being left on either side.
    for (const QSize size : {QSize(776, 764), QSize(900, 500)}) {
        form->resize(size);
        for (TKxPaintPanel* panel : {form->pnlYtSearch, form->pnlControl}) {
            EXPECT_EQ(panel->x(), 6);
            EXPECT_EQ(panel->width(), size.width() - 12);
        }
        // Top margin 6, page buttons 25 high and a gap of 5 put the first panel at 36.
        EXPECT_EQ(form->pnlYtSearch->y(), 6 + 25 + 5);
        // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the first
        // free row before the gap of 5.
        EXPECT_EQ(form->pnlControl->y(), form->pnlYtSearch->geometry().bottom() + 1 + 5);
        EXPECT_EQ(form->vstMovieList->y(), form->pnlControl->geometry().bottom() + 1 + 5);
        // The list takes the height that is left: at 764 it ends at 759, at 500 it ends at 495.
        EXPECT_EQ(form->vstMovieList->geometry().bottom() + 1, size.height() - 5);
    }
    // The control panel hangs below whichever page panel is shown, so changing the page has to lay
    // it out again.
    Click(form->pbtnNicoSearch);
    EXPECT_EQ(form->pnlControl->y(), form->pnlNicoSearch->geometry().bottom() + 1 + 5);
}

TEST_F(MovieCollectorTest, TheSchedulePageDocksTheFavouriteSearchWindowOverThePages) {
    ShowAlone();
    form->ShowSchedulePage();
    EXPECT_TRUE(form->pbtnSchedule->Down());
    EXPECT_FALSE(form->pbtnYtSearch->Down());
    // The window is not copied into the page: the program's one favourite search window becomes a
    // child of the dock site.
    EXPECT_EQ(ScheduleDownloadForm->parentWidget(), form->pnlScheduleDockSite);
    EXPECT_TRUE(form->pnlScheduleDockSite->isVisibleTo(form));
    EXPECT_TRUE(ScheduleDownloadForm->isVisibleTo(form));
    // isHidden reads the control's own flag, so it tells that these were hidden themselves and not
    // merely covered by the dock site.
    for (QWidget* hidden : std::initializer_list<QWidget*>{form->vstMovieList, form->pnlControl, form->pnlYtSearch,
                                                           form->pnlYtCategory, form->pnlNicoSearch}) {
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    }
    form->resize(800, 600);
    // The site begins below the page buttons, at 6 + 25 + 5 = 36, and takes the full width and the
    // remaining 564 pixels of height.
    EXPECT_EQ(form->pnlScheduleDockSite->geometry(), QRect(0, 36, 800, 600 - 36));
    // The site is measured right after the resize, but the docked window just once events have
    // been handled, since its own resize may come through the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(ScheduleDownloadForm->geometry(), QRect(0, 0, 800, 600 - 36));

    // Leaving the page has to bring back the list and the control panel and show the chosen page's
    // panel alone.
    Click(form->pbtnYtCategory);
    EXPECT_TRUE(form->pnlScheduleDockSite->isHidden());
    EXPECT_FALSE(form->vstMovieList->isHidden());
    EXPECT_FALSE(form->pnlControl->isHidden());
    EXPECT_FALSE(form->pnlYtCategory->isHidden());
    EXPECT_TRUE(form->pnlYtSearch->isHidden());
    EXPECT_TRUE(form->pbtnYtCategory->Down());

    // Back on the page, which the window still fills while its site was hidden.
    form->ShowSchedulePage();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ScheduleDownloadForm->isVisible());
    EXPECT_EQ(ScheduleDownloadForm->geometry(), QRect(0, 0, 800, 600 - 36));
}

// The frames the window draws around its list and its panels follow the controls' own flags: the
// picture is the same while the window is off the screen.
TEST_F(MovieCollectorTest, EachPageDrawsTheSamePictureOnAndOffTheScreen) {
    ShowAlone();
    form->resize(800, 600);
    for (TKxPaintButton* page : {form->pbtnYtSearch, form->pbtnYtCategory, form->pbtnNicoSearch, form->pbtnSchedule}) {
        SCOPED_TRACE(page->objectName().toStdString());
        // The round before left the window hidden, so it is shown again for the reference picture.
        // The page is chosen while the window is visible, and hiding is the single change between
        // the two pictures.
        form->show();
        Click(page);
        QCoreApplication::processEvents();
        const QImage shown = form->grab().toImage();
        form->hide();
        EXPECT_TRUE(form->grab().toImage() == shown);
    }
}

// --- Searching ----------------------------------------------------------------------------------

TEST_F(MovieCollectorTest, VideosInTheHistoryAreListedUncheckedWithTheirTimeAndDoNotCount) {
    // A TDateTime is a day number plus a fraction of a day, so date and time are added. The note
    // prints a time for this entry, while the entry further down without one shows its date alone.
    const TDateTime downloaded = EncodeDate(2015, 2, 1) + EncodeTime(9, 5, 3, 0);
    ASSERT_TRUE(MainForm->GetDownloadHistory()->Add({Video(2).Url, downloaded}));
    SettleWrites();
    form->edtMaxCount->setText("3");
    Search(Videos(5));
    // Videos 1, 3 and 4 are new and video 2 is in the history, so with a maximum of 3 the
    // collector is told to stop at the fourth report, not the third.
    EXPECT_EQ(LastRun().StoppedAt, 4u) << "the third new video";
    EXPECT_EQ(Listed(), (Rows{"+動画1 " + Url(1), "-動画2 " + Url(2) + " 2015/02/01 9:05:03 にダウンロード済み",
                              "+動画3 " + Url(3), "+動画4 " + Url(4)}));
    EXPECT_EQ(Cell(0, 1), "1:01");
    EXPECT_EQ(Cell(0, 2), "説明1");

    form->edtMaxCount->setText("1");
    Search(Videos(5));
    EXPECT_EQ(LastRun().StoppedAt, 1u);
    EXPECT_EQ(Listed(), (Rows{"+動画1 " + Url(1)})) << "a new search starts a new list";

    ASSERT_TRUE(MainForm->GetDownloadHistory()->Add({Video(1).Url, EncodeDate(2015, 2, 2)}));
    SettleWrites();
    Search(Videos(5));
    // Videos 1 and 2 are both in the history now, so with a maximum of 1 the first countable video
    // is the third.
    EXPECT_EQ(LastRun().StoppedAt, 3u);
    EXPECT_EQ(Listed(), (Rows{"-動画1 " + Url(1) + " 2015/02/02 にダウンロード済み",
                              "-動画2 " + Url(2) + " 2015/02/01 9:05:03 にダウンロード済み", "+動画3 " + Url(3)}));
}

TEST_F(MovieCollectorTest, AMaximumCountThatIsNoNumberStopsAtTheTenthVideo) {
    // 12 passes the check made at the click, and the script offers 12 videos, so a stop at the
    // tenth can come neither from the first count nor from the script running out.
    form->edtMaxCount->setText("12");
    collectors.Script({.Entries = Videos(12)});
    form->edtYtSearchQuery->setText("cat");
    Click(form->pbtnSearch);
    // The count is read again at each video; a text that is no number reads as 10.
    form->edtMaxCount->setText("x");
    WaitForTheEnd();
    EXPECT_EQ(LastRun().StoppedAt, 10u);
}

TEST_F(MovieCollectorTest, MissingInputIsRefusedBeforeAnyCollectorRuns) {
    struct Case {
        const char* query;
        const char* maxCount;
        const char* box;
    };
    // "1." can be typed, because the field accepts the full stop, but is refused as a count, as
    // are 0 and an empty field. A query of blanks counts as empty.
    const Case cases[] = {
        {"  ", "20", "検索語句を入力してください。"},    {"", "20", "検索語句を入力してください。"},
        {"cat", "1.", "最大検索数を設定してください。"}, {"cat", "0", "最大検索数を設定してください。"},
        {"cat", "", "最大検索数を設定してください。"},
    };
    for (const Case& c : cases) {
        form->edtYtSearchQuery->setText(c.query);
        form->edtMaxCount->setText(c.maxCount);
        // The box appears within the click, so its answer must be ready before. One box is
        // announced per case, for the one input that is missing.
        ExpectMessageBox(c.box, kMissingCaption, kInformation, platform::IDOK);
        Click(form->pbtnSearch);
        EXPECT_TRUE(form->pbtnSearch->isEnabled()) << c.query << "/" << c.maxCount;
    }
    // The category page needs no query.
    Click(form->pbtnYtCategory);
    form->edtMaxCount->setText("1.");
    ExpectMessageBox("最大検索数を設定してください。", kMissingCaption, kInformation, platform::IDOK);
    Click(form->pbtnSearch);
    // Gives a collector that was started after all the chance to appear before the runs are
    // counted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(collectors.Runs().empty());

    form->edtMaxCount->setText("20");
    Click(form->pbtnSearch);
    WaitForTheEnd();
    const TCollectorRun browse = LastRun();
    EXPECT_FALSE(browse.Niconico);
    EXPECT_EQ(browse.Category, "すべてのカテゴリ");
    EXPECT_EQ(browse.Sort, "話題の動画");
    EXPECT_EQ(browse.Uploaded, "すべての期間");
    // The query edit still holds "cat" from the last case, so an empty query here shows that the
    // category page does not pass it on.
    EXPECT_TRUE(browse.Query.empty());
}

TEST_F(MovieCollectorTest, TheYouTubeSearchTakesTheQueryAsTypedAndTheLabelsShown) {
    // Two drop-downs are moved off their first entry and the others left, so the recorded labels
    // show that each one reaches its own field.
    form->cmbYtSearchSort->SetItemIndex(3);
    form->cmbYtSearchLanguage->SetItemIndex(1);
    Click(form->pbtnCheckBoxYtSearchHD);
    // The blanks around the words must survive: a query of blanks alone is refused, but an
    // accepted one is handed on untrimmed.
    Search({}, " cat dog ");
    const TCollectorRun run = LastRun();
    EXPECT_EQ(run.Query, L" cat dog ");
    EXPECT_EQ(run.Sort, "関連度");
    EXPECT_EQ(run.Language, "英語");
    EXPECT_EQ(run.Duration, "すべての長さ");
    EXPECT_EQ(run.Category, "すべてのカテゴリ");
    EXPECT_EQ(run.Uploaded, "すべての期間");
    EXPECT_TRUE(run.HighDefinition);
    // A second click releases the button, and the next run must see the filter gone.
    Click(form->pbtnCheckBoxYtSearchHD);
    Search({});
    EXPECT_FALSE(LastRun().HighDefinition);
}

TEST_F(MovieCollectorTest, TheNiconicoPageChoosesTheSearchTypeAndLogsInWithAStoredAccount) {
    Click(form->pbtnNicoSearch);
    form->edtNicoQuery->setText("猫");
    Click(form->pbtnNicoTag);
    EXPECT_TRUE(form->pbtnNicoTag->Down());
    EXPECT_FALSE(form->pbtnNicoKeyword->Down());
    collectors.Script({});
    Click(form->pbtnSearch);
    WaitForTheEnd();
    TCollectorRun run = LastRun();
    EXPECT_TRUE(run.Niconico);
    // The tag search is type 1 and the keyword search type 0; the two buttons exclude each other.
    EXPECT_EQ(run.SearchType, 1);
    EXPECT_EQ(run.Keyword, L"猫");
    EXPECT_EQ(run.SortLabel, "投稿が新しい順");
    EXPECT_TRUE(run.User.empty()) << "no account: no log-in";
    EXPECT_TRUE(run.Password.empty());

    Click(form->pbtnNicoKeyword);
    EXPECT_TRUE(form->pbtnNicoKeyword->Down());
    EXPECT_FALSE(form->pbtnNicoTag->Down());
    form->cmbNicoSort->SetItemIndex(11);
    // Entered between two searches of the same window, so the second run shows that the account is
    // looked up when a search starts, not when the window is made.
    GetConfigManager()->Config.Accounts["Nicovideo"] = {false, "user@example.test", "secret"};
    Click(form->pbtnSearch);
    WaitForTheEnd();
    run = LastRun();
    EXPECT_EQ(run.SearchType, 0);
    EXPECT_EQ(run.SortLabel, "時間が短い順");
    EXPECT_EQ(run.User, "user@example.test");
    EXPECT_EQ(run.Password, "secret");
}

TEST_F(MovieCollectorTest, AltHTogglesTheHdFilterOnlyWhileTheTabShows) {
    MainForm->show();
    // The key is sent to the main window, which must be shown and active for it to reach the
    // focused edit.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));
    MainForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
    MainForm->SwitchTab(4);
    form->edtYtSearchQuery->setFocus();
    // Sent to the window's handle rather than to the edit, so that it takes the way of real input.
    // The edit staying empty shows that the shortcut consumed the key.
    QTest::keyClick(MainForm->windowHandle(), Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(form->pbtnCheckBoxYtSearchHD->Down());
    EXPECT_TRUE(form->edtYtSearchQuery->text().isEmpty()) << "the key is taken";
    QTest::keyClick(MainForm->windowHandle(), Qt::Key_H, Qt::AltModifier);
    EXPECT_FALSE(form->pbtnCheckBoxYtSearchHD->Down());
    // On another tab the same key must do nothing. The filter is off at this point, so a toggle
    // would show as a pressed button.
    MainForm->SwitchTab(3);
    QTest::keyClick(MainForm->windowHandle(), Qt::Key_H, Qt::AltModifier);
    EXPECT_FALSE(form->pbtnCheckBoxYtSearchHD->Down());
}

TEST_F(MovieCollectorTest, TheControlsFollowTheSearchAndItsCancel) {
    MovieCollectorTest::SelectFormat(kPcFormat);
    const auto gate = std::make_shared<TCollectorGate>();
    // The gate holds the reports back until the test has looked at the controls, and
    // HoldUntilTerminated keeps the collector running after its last video, so the search ends
    // through the cancel.
    collectors.Script({.Gate = gate, .Entries = {Video(1), Video(2)}, .HoldUntilTerminated = true});
    // Video 1 is listed unchecked because of the history, video 2 checked. That separates the
    // arrival of a row from the arrival of a row that can be added.
    ASSERT_TRUE(MainForm->GetDownloadHistory()->Add({Video(1).Url, EncodeDate(2015, 2, 1)}));
    SettleWrites();
    form->edtYtSearchQuery->setText("cat");
    Click(form->pbtnSearch);
    const auto searching = [this] {
        // In order: search, add task, maximum count, format, cancel.
        return std::vector<bool>{form->pbtnSearch->isEnabled(), form->pbtnAddTask->isEnabled(),
                                 form->edtMaxCount->isEnabled(), form->cmbFormat->isEnabled(),
                                 form->pbtnCancel->isEnabled()};
    };
    EXPECT_EQ(searching(), (std::vector<bool>{false, false, false, false, true}));
    gate->Open();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Nodes().size() == 1; }, 30000));
    EXPECT_FALSE(form->pbtnAddTask->isEnabled()) << "a video of the history only";
    ASSERT_TRUE(QTest::qWaitFor([this] { return Nodes().size() == 2; }, 30000));
    EXPECT_EQ(searching(), (std::vector<bool>{false, true, false, false, true})) << "the first new video";

    // Cancel takes effect in two steps: the button disables itself at once, while the other
    // controls wait for the collector's end event.
    Click(form->pbtnCancel);
    EXPECT_EQ(searching(), (std::vector<bool>{false, true, false, false, false})) << "until the end event";
    WaitForTheEnd();
    EXPECT_EQ(searching(), (std::vector<bool>{true, true, true, true, false}));
    EXPECT_TRUE(LastRun().Ended);
}

TEST_F(MovieCollectorTest, TheEndOfASearchEnablesAddingEvenWithoutACheckedRow) {
    ASSERT_TRUE(MainForm->GetDownloadHistory()->Add({Video(1).Url, EncodeDate(2015, 2, 1)}));
    SettleWrites();
    Search({Video(1)});
    EXPECT_EQ(Listed().size(), 1u);
    // The one row is in the history and therefore unchecked. During a search such a row leaves the
    // button disabled; the end event enables it without regard to the checks.
    EXPECT_TRUE(form->pbtnAddTask->isEnabled());
}

TEST_F(MovieCollectorTest, ACollectorErrorIsShownOnceAndTheSearchEnds) {
    collectors.Script({.Entries = {Video(1)}, .Error = L"ニコニコ動画にログインできません。"});
    form->edtYtSearchQuery->setText("cat");
    // A single box is announced for the error. The video reported before it stays listed, and the
    // end event still enables the search button.
    ExpectMessageBox("ニコニコ動画にログインできません。", "エラー", kErrorBox, platform::IDOK);
    Click(form->pbtnSearch);
    WaitForTheEnd();
    EXPECT_EQ(Listed().size(), 1u);
}

TEST_F(MovieCollectorTest, ReportsAfterTheWindowIsGoneReachNothing) {
    const auto gate = std::make_shared<TCollectorGate>();
    // The gate stays closed until the window is destroyed, so the videos and the error are
    // reported when their receiver no longer exists.
    collectors.Script({.Gate = gate, .Entries = Videos(3), .Error = L"遅れたエラー"});
    {
        FormPtr<TMovieCollectorForm> other(new TMovieCollectorForm(nullptr));
        other->edtYtSearchQuery->setText("cat");
        Click(other->pbtnSearch);
        // The collector must have started before the block ends and destroys the window; otherwise
        // nothing would be left to report.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !collectors.Runs().empty(); }, 30000));
    }
    gate->Open();
    ASSERT_TRUE(QTest::qWaitFor([this] { return LastRun().Ended; }, 30000));
    // The collector got through all its videos, and no answer asked it to stop. No box is
    // announced, since the error has no window left to show it.
    EXPECT_EQ(LastRun().Reported, 3u);
    EXPECT_EQ(LastRun().StoppedAt, 0u) << "nobody listened";
}

TEST_F(MovieCollectorTest, AClosedWindowDropsItsSearchButKeepsItsErrors) {
    const auto gate = std::make_shared<TCollectorGate>();
    collectors.Script({.Gate = gate, .Entries = Videos(2), .Error = L"接続できません。"});
    form->edtYtSearchQuery->setText("cat");
    Click(form->pbtnSearch);
    // Closing leaves the window object alive, unlike the destruction in the test before: videos
    // and the end event are dropped, but an error still raises its box.
    form->close();
    // Closing stores the maximum count. The fallback of -1 would show if nothing had been written.
    EXPECT_EQ(GetConfigManager()->ReadInteger("MovieCollector", "MaxCount", -1), 20);
    ExpectMessageBox("接続できません。", "エラー", kErrorBox, platform::IDOK);
    gate->Open();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !collectors.Runs().empty() && LastRun().Ended; }, 30000));
    EXPECT_TRUE(Listed().empty());
    EXPECT_FALSE(form->pbtnSearch->isEnabled()) << "the end event was dropped with the search";
}

// --- Editing ------------------------------------------------------------------------------------

TEST_F(MovieCollectorTest, TheQueryEditsAlwaysHoldTheSameText) {
    // Checked in both directions, with an empty text, and with typed keys as well as text set by
    // code.
    form->edtYtSearchQuery->setText("猫 dog");
    EXPECT_EQ(form->edtNicoQuery->text(), "猫 dog");
    form->edtNicoQuery->setText("");
    EXPECT_EQ(form->edtYtSearchQuery->text(), "");
    form->edtYtSearchQuery->setFocus();
    QTest::keyClicks(form->edtYtSearchQuery, "ab");
    EXPECT_EQ(form->edtNicoQuery->text(), "ab");
}

TEST_F(MovieCollectorTest, TheMaximumCountTakesDigitsBackspaceAndTheFullStopOnly) {
    form->edtMaxCount->clear();
    // The letter, the minus sign and the blank are refused, which leaves "12.3".
    QTest::keyClicks(form->edtMaxCount, "1a2-.3 ");
    EXPECT_EQ(form->edtMaxCount->text(), "12.3");
    // Backspace removes the 3 and gives "12."; Left puts the cursor before the full stop and
    // Delete removes it. The editing keys are thus not caught by the filter.
    QTest::keyClick(form->edtMaxCount, Qt::Key_Backspace);
    QTest::keyClick(form->edtMaxCount, Qt::Key_Left);
    QTest::keyClick(form->edtMaxCount, Qt::Key_Delete);
    EXPECT_EQ(form->edtMaxCount->text(), "12");
}

TEST_F(MovieCollectorTest, EnterSearchesWhileTheSearchButtonIsEnabled) {
    // The collector keeps running until it is cancelled, so the second key press surely falls into
    // a running search.
    collectors.Script({.HoldUntilTerminated = true});
    form->edtYtSearchQuery->setText("cat");
    QTest::keyClick(form->edtYtSearchQuery, Qt::Key_Return);
    EXPECT_TRUE(form->pbtnCancel->isEnabled()) << "the search started";
    ASSERT_TRUE(QTest::qWaitFor([this] { return collectors.Runs().size() == 1; }, 30000));
    // The keypad's Enter, and in the other query edit, must not start a search while the button is
    // disabled.
    QTest::keyClick(form->edtNicoQuery, Qt::Key_Enter);
    Click(form->pbtnCancel);
    WaitForTheEnd();
    EXPECT_EQ(collectors.Runs().size(), 1u) << "no second search while one runs";
}

TEST_F(MovieCollectorTest, TheChosenFormatIsStoredAtEachChangeAndReadAtCreation) {
    SelectFormat(kPspFormat);
    EXPECT_EQ(GetConfigManager()->ReadString("MovieCollector", "VideoFormat", ""), kPspFormat);
    // The count is written straight into the settings, past the first window, so the new window
    // can have it from nowhere else.
    GetConfigManager()->WriteInteger("MovieCollector", "MaxCount", 7);
    const FormPtr<TMovieCollectorForm> other(new TMovieCollectorForm(nullptr));
    EXPECT_EQ(other->cmbFormat->text().toStdString(), kPspFormat);
    EXPECT_EQ(other->edtMaxCount->text(), "7");
    // A stored title that is no longer in the list leaves the drop-down without a choice instead
    // of falling back to some format.
    GetConfigManager()->WriteString("MovieCollector", "VideoFormat", "gone");
    const FormPtr<TMovieCollectorForm> third(new TMovieCollectorForm(nullptr));
    EXPECT_EQ(third->cmbFormat->GetItemIndex(), -1);
}

// --- The list and its menu ----------------------------------------------------------------------

TEST_F(MovieCollectorTest, TheAddButtonFollowsTheChecks) {
    Search(Videos(3));
    // The three new videos arrive checked. After two are unchecked the third still holds the
    // button enabled.
    Check(0, false);
    Check(1, false);
    EXPECT_TRUE(form->pbtnAddTask->isEnabled());
    Check(2, false);
    EXPECT_FALSE(form->pbtnAddTask->isEnabled()) << "the last checked row";
    Check(1, true);
    EXPECT_TRUE(form->pbtnAddTask->isEnabled());
    Trigger(form->pmiUncheckAll);
    EXPECT_FALSE(form->pbtnAddTask->isEnabled());
    EXPECT_EQ(Listed(), (Rows{"-動画1 " + Url(1), "-動画2 " + Url(2), "-動画3 " + Url(3)}));
    Trigger(form->pmiCheckAll);
    EXPECT_TRUE(form->pbtnAddTask->isEnabled());
    // Rows 0 and 2 are unchecked and row 1 keeps its check, so the command works on the selection
    // alone and the button stays enabled.
    Select({0, 2});
    Trigger(form->pmiUncheckSelected);
    EXPECT_EQ(Listed(), (Rows{"-動画1 " + Url(1), "+動画2 " + Url(2), "-動画3 " + Url(3)}));
    EXPECT_TRUE(form->pbtnAddTask->isEnabled());
    // Row 1 is video 2, the last one checked. Deleting it has to update the button just as
    // unchecking would.
    Select({1});
    Trigger(form->pmiDeleteSelected);
    EXPECT_FALSE(form->pbtnAddTask->isEnabled()) << "the only checked row went";
    Select({0});
    Trigger(form->pmiCheckSelected);
    EXPECT_TRUE(form->pbtnAddTask->isEnabled());
    // Video 1 was checked again and video 3 was not, so video 3 goes.
    Trigger(form->pmiDeleteUnchecked);
    EXPECT_EQ(Listed(), (Rows{"+動画1 " + Url(1)}));
}

TEST_F(MovieCollectorTest, RowsAndTheirVideosStayAlignedAndCheckedRowsBecomeTasksInOrder) {
    Search(Videos(6));
    // Rows 1 and 3 are videos 2 and 4. Their removal must also drop the matching video data, or
    // later rows would show or queue the wrong video.
    Select({1, 3});
    Trigger(form->pmiDeleteSelected);
    EXPECT_EQ(Listed(), (Rows{"+動画1 " + Url(1), "+動画3 " + Url(3), "+動画5 " + Url(5), "+動画6 " + Url(6)}));
    Search(Videos(6));
    // Unchecks videos 2, 4 and 6, so the tasks have to come from rows 0, 2 and 4, with gaps in
    // between.
    for (std::size_t row : {1u, 3u, 5u}) Check(row, false);

    ExpectMessageBox("変換フォーマットを選択してください。", kMissingCaption, kInformation, platform::IDOK);
    Click(form->pbtnAddTask);
    // A heading of the format list can be chosen but is no format, so it is refused just like no
    // choice. Neither refusal may add a task or remove a row.
    SelectFormat("――― PSP ―――");
    ExpectMessageBox("変換フォーマットを選択してください。", kMissingCaption, kInformation, platform::IDOK);
    Click(form->pbtnAddTask);
    EXPECT_TRUE(Tasks().empty());

    SelectFormat(kPcFormat);
    Click(form->pbtnAddTask);
    // Rows that became tasks leave the list; the unchecked ones stay.
    EXPECT_EQ(Listed(), (Rows{"-動画2 " + Url(2), "-動画4 " + Url(4), "-動画6 " + Url(6)}));
    const auto tasks = Tasks();
    ASSERT_EQ(tasks.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const TTaskRequest& request = tasks[i]->Request;
        // Maps the task's position to its video: 0, 1 and 2 give videos 1, 3 and 5.
        const int n = static_cast<int>(2 * i + 1);
        EXPECT_EQ(request.Url, Url(n));
        EXPECT_EQ(request.Title, Video(n).Title);
        EXPECT_TRUE(request.FormatGiven);
        EXPECT_EQ(request.Format.Title, kPcFormat);
        EXPECT_EQ(request.Format.Type, ftPc);
        EXPECT_FALSE(request.AudioOnly);
        // Asserted because the handler is called below, and calling an empty std::function would
        // throw.
        ASSERT_TRUE(request.OnEvent);
    }

    // The tasks' events keep the history.
    TTask* task = tasks[0].get();
    // The task list starts nothing, so the events are sent by hand. Completion records the URL,
    // the start of a conversion changes nothing, and a failed conversion takes the record out so
    // that the video counts as new again.
    task->Request.OnEvent(task, teTaskCompleted);
    SettleWrites();
    EXPECT_EQ(Sql("Downloads.db", "SELECT source FROM downloads"), Url(1));
    task->Request.OnEvent(task, teConversionStarted);
    SettleWrites();
    EXPECT_EQ(Sql("Downloads.db", "SELECT count(*) FROM downloads"), "1");
    task->Request.OnEvent(task, teConversionFailed);
    SettleWrites();
    EXPECT_EQ(Sql("Downloads.db", "SELECT count(*) FROM downloads"), "0");
    for (const int failure : {teDownloadFailed, teFileNamingFailed}) {
        // The history is empty at this point, so completion puts the record back first; otherwise
        // the failure would have nothing to remove. Both writes are queued in this order before
        // they are settled.
        task->Request.OnEvent(task, teTaskCompleted);
        task->Request.OnEvent(task, failure);
        SettleWrites();
        EXPECT_EQ(Sql("Downloads.db", "SELECT count(*) FROM downloads"), "0") << failure;
    }
}

TEST_F(MovieCollectorTest, TheMenuOffersWhatTheListAndItsSelectionAllow) {
    using State = std::vector<bool>;
    EXPECT_EQ(MenuState(), State(7, false)) << "an empty list";
    Search(Videos(3));
    // With nothing selected and all rows checked, two of the seven commands are available.
    // Unchecking one row and selecting two others opens all seven.
    EXPECT_EQ(MenuState(), (State{false, false, false, false, true, true, false})) << "nothing selected, all checked";
    Check(0, false);
    Select({1, 2});
    EXPECT_EQ(MenuState(), State(7, true));

    Trigger(form->miViewByBrowser);
    EXPECT_EQ(MainForm->ActiveTab(), 0);
    // Two rows are selected, videos 2 and 3, but the browser is sent to the first of them alone.
    EXPECT_EQ(browserstandin::Calls(*BrowserForm->wbBrowser), std::vector<std::string>{"Navigate(" + Url(2) + ")"});
}

// --- Favourite searches -------------------------------------------------------------------------

class SaveScheduleTest : public MovieCollectorTest {
protected:
    SaveScheduleTest() {
        WriteTextFile(program / "Scheduler", "#!/bin/sh\necho started >> \"$PWD/started\"\n");
        std::filesystem::permissions(program / "Scheduler", std::filesystem::perms::owner_all);
        SelectFormat(kPcFormat);
        // The trailing blank is deliberate: the stored command must keep it.
        form->edtYtSearchQuery->setText("cat ");
        // The writer has made the file's tables before the test reads the file or takes its lock.
        SettleWrites();
    }

    // Saves with the dialog driven by `steps` after its checks; OK at the end.
    void Save(std::vector<ModalStep> steps) {
        // OK comes last, after the caller's steps have checked or filled the dialog. The dialog is
        // modal, so its steps must be announced before the click, which returns once the dialog
        // has closed.
        steps.push_back([](TDialogForm& dialog) { static_cast<TAddScheduleForm&>(dialog).btnOk->click(); });
        ExpectModal("AddScheduleForm", std::move(steps));
        Click(form->pbtnAddToSchedule);
        SettleWrites();
    }
    static ModalStep Expect(const std::wstring& name, bool autoCopyEnabled) {
        // The name is captured by value because the step runs later, when the argument may be
        // gone.
        return [name, autoCopyEnabled](TDialogForm& dialog) {
            auto& schedule = static_cast<TAddScheduleForm&>(dialog);
            EXPECT_EQ(schedule.GetScheduleName(), name);
            EXPECT_EQ(schedule.chbAutoCopyPSP->isEnabled(), autoCopyEnabled);
            EXPECT_EQ(dialog.parentWidget(), MovieCollectorForm);
        };
    }
    // Takes any SQL expression, such as count(*). It reads all rows, so it suits tests with a
    // single schedule; with two, a query by id is needed.
    std::string Column(const char* column) {
        return Sql("Schedules.db", std::string("SELECT ") + column + " FROM schedules");
    }
    // Whether the stub Scheduler started within `within`: a start awaited may take long on a busy
    // machine; one that must not come is given a while to show itself.
    bool SchedulerStarted(int within) {
        return QTest::qWaitFor([this] { return std::filesystem::exists(program / "started"); }, within);
    }
};

TEST_F(SaveScheduleTest, TheCategoryPageStoresItsLabelsTheHiddenOnesFirst) {
    Click(form->pbtnYtCategory);
    Save({Expect(L"YouTubeカテゴリダウンロード", false)});
    // The pairs are ordered by key and each ends with a semicolon. Sort and Time come from
    // drop-downs that this page starts with hidden, so their first labels are stored.
    EXPECT_EQ(Column("command"), "Category=すべてのカテゴリ;Method=YouTubeCategory;Sort=話題の動画;Time=すべての期間;");
    EXPECT_EQ(Column("name"), "YouTubeカテゴリダウンロード");
    EXPECT_EQ(Column("format_name"), kPcFormat);
    EXPECT_EQ(Column("max_count"), "20");
    // The dialog was confirmed unchanged: all seven days are set, and enabled is 0 because the
    // search does not run by itself.
    EXPECT_EQ(Column("week_flag"), "1111111");
    EXPECT_EQ(Column("enabled"), "0");
    EXPECT_EQ(Column("auto_copy_destination"), "");
    EXPECT_EQ(ScheduleDownloadForm->vstSchedules->RootNodeCount(), 1u) << "the favourite searches reloaded";
    EXPECT_FALSE(SchedulerStarted(2000)) << "a search that does not run by itself";
}

TEST_F(SaveScheduleTest, TheSearchPagesStoreTheQueryAsTypedAndTheirChoices) {
    Click(form->pbtnCheckBoxYtSearchHD);
    Save({Expect(L"YouTube検索ダウンロード", false)});
    EXPECT_EQ(Column("command"),
              "Category=すべてのカテゴリ;Duration=すべての長さ;HD=True;Language=日本語;Method=YouTubeSearch;"
              "Query=cat ;Sort=最新;Uploaded=すべての期間;");
    Click(form->pbtnNicoSearch);
    Click(form->pbtnNicoTag);
    Save({Expect(L"ニコニコ動画検索", false)});
    // The second schedule in a new file has id 2. The query, blank included, reached this page
    // through the mirrored edits, and Type follows the pressed tag button.
    EXPECT_EQ(Sql("Schedules.db", "SELECT command FROM schedules WHERE id = 2"),
              "Method=NicoSearch;Query=cat ;Sort=投稿が新しい順;Type=Tag;");
}

TEST_F(SaveScheduleTest, OnlyAPspFormatMayTransferAndARunningScheduleStartsTheScheduler) {
    SelectFormat(kPspFormat);
    form->edtMaxCount->setText("7");
    Save({Expect(L"YouTube検索ダウンロード", true), [](TDialogForm& dialog) {
              auto& schedule = static_cast<TAddScheduleForm&>(dialog);
              schedule.chbAutoCopyPSP->setChecked(true);
              schedule.SetAutoExecute(true);
              schedule.SetWeekFlags(L"0100000");
              schedule.dtpTime->setTime(QTime(7, 30));
              // Announced within the dialog's step, before OK is pressed, because the question is
              // raised by the save that follows.
              ExpectMessageBox(kStartupQuestion, "orbitClip3", platform::MB_OKCANCEL | platform::MB_ICONINFORMATION,
                               platform::IDCANCEL);
          }});
    EXPECT_EQ(Column("auto_copy_destination"), "PSP");
    EXPECT_EQ(Column("format_name"), kPspFormat);
    EXPECT_EQ(Column("max_count"), "7");
    EXPECT_EQ(Column("week_flag"), "0100000");
    EXPECT_EQ(Column("enabled"), "1");
    // SQLite's strftime reads a number as a Julian day, and 2415018.5 is the Julian day at which
    // TDateTime counts zero. 7:30 is stored as 7.5 / 24 = 0.3125, and the sum falls on 07:30.
    EXPECT_EQ(Column("strftime('%H:%M', start_time + 2415018.5)"), "07:30");
    // A value below 1 has no day part. The subtraction makes SQLite compare a number even if the
    // column should hold text.
    EXPECT_EQ(Column("start_time - 0 < 1"), "1") << "a time of day";
    EXPECT_TRUE(SchedulerStarted(60000));
    EXPECT_EQ(ScheduleDownloadForm->vstSchedules->RootNodeCount(), 1u) << "the favourite searches reloaded";
}

TEST_F(SaveScheduleTest, AFailedInsertIsShownAndNothingFollows) {
    // The tables exist before the other connection locks the file.
    SettleWrites();
    SqliteTestConnection other(platform::WideToUtf8(Settings("Schedules.db")));
    // An exclusive transaction keeps other connections from writing, so the window's insert fails
    // when its wait for the lock ends.
    other.Exec("BEGIN EXCLUSIVE");
    // The box comes once the insert has failed, after the dialog.
    ExpectMessageBox("スケジュールデータの追加に失敗しました。", "orbitClip3", kErrorBox, platform::IDOK);
    // Automatic running is switched on so that a successful save would go on to start the
    // scheduler; its absence then proves that the failure ended the work.
    Save({[](TDialogForm& dialog) { static_cast<TAddScheduleForm&>(dialog).SetAutoExecute(true); }});
    // The lock has to go before the table is read below.
    other.Exec("ROLLBACK");
    EXPECT_EQ(Column("count(*)"), "0");
    EXPECT_FALSE(SchedulerStarted(2000));
}

TEST_F(SaveScheduleTest, MissingInputAndACancelledDialogStoreNothing) {
    // Each part lacks one thing: first the query, then the format, and last the confirmation. The
    // format was chosen by the fixture, so the first box can concern the query alone.
    form->edtYtSearchQuery->setText(" ");
    ExpectMessageBox("検索語句を入力してください。", kMissingCaption, kInformation, platform::IDOK);
    Click(form->pbtnAddToSchedule);
    form->edtYtSearchQuery->setText("cat");
    form->cmbFormat->SetItemIndex(-1);
    ExpectMessageBox("変換フォーマットを選択してください。", kMissingCaption, kInformation, platform::IDOK);
    Click(form->pbtnAddToSchedule);
    SelectFormat(kPcFormat);
    // Announced directly instead of through Save, which would press OK at the end.
    ExpectModal("AddScheduleForm",
                {[](TDialogForm& dialog) { static_cast<TAddScheduleForm&>(dialog).btnCancel->click(); }});
    Click(form->pbtnAddToSchedule);
    SettleWrites();
    EXPECT_EQ(Column("count(*)"), "0");
}

}  // namespace
