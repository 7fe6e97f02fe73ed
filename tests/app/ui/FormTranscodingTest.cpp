#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/browser/BrowserCacheFolder.h"
#include "app/browser/MovieInfo.h"
#include "app/foundation/ConfigManager.h"
#include "app/foundation/GuidString.h"
#include "app/schedule/LiveScheduleDB.h"
#include "app/sites/SiteRegistrations.h"
#include "app/tasks/Task.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/SkinDraw.h"
#include "app/ui/SkinResource.h"
#include "app/ui/browser/FormBrowser.h"
#include "app/ui/browser/FormBrowserLink.h"
#include "app/ui/browser/FormIECacheViewer.h"
#include "app/ui/controls/KxDropDownEdit.h"
#include "app/ui/controls/KxPaintButton.h"
#include "app/ui/schedule/FormLiveRecordingOption.h"
#include "platform/gui/Timer.h"
#include "platform/process/ProgramPath.h"
#include "platform/registry/Registry.h"
#include "platform/text/Encoding.h"
#include "platform/ui/MessageBox.h"
#include "tests/app/tasks/StandInTaskThreads.h"
#include "tests/app/tasks/TaskTestAccess.h"
#include "tests/support/CacheEntryBytes.h"
#include "tests/support/FailingOpener.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ModalScripts.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace {

using platform::IDNO;
using platform::IDOK;
using platform::IDYES;

// A heading, a PSP, a PC and the MP3 format; in download mode "ダウンロードのみ" comes first.
const std::string kFormats =
    "[Item0]\nTitle=――― PSP ―――\nLabel=1\n"
    "[Item1]\nTitle=PSP 480x272 (H.264/AAC)\nType=psp\nCommand0=\"<%AppPath%>/ffmpeg/ffmpeg\" -i \"<%InputFile%>\" "
    "\"<%OutputFile%>.mp4\"\n"
    "[Item2]\nTitle=PC MP4 (H.264/AAC)\nType=pc\nCommand0=\"<%AppPath%>/ffmpeg/ffmpeg\" -i \"<%InputFile%>\" "
    "\"<%OutputFile%>.mp4\"\n"
    "[Item3]\nTitle=MP3 (音声のみ)\nType=audio\nCommand0=Custom:ConvertAudio\n";

const std::string kWatchUrl = "http://www.youtube.com/watch?v=Lh0use-_9Q";
const std::string kLiveUrl = "http://live.nicovideo.jp/watch/lv100";

constexpr const char* kNoFormatText = "変換フォーマットを選択して下さい。";
constexpr const char* kNoFormatCaption = "変換フォーマットが選択されていません";
constexpr unsigned kNoFormatStyle = platform::MB_ICONINFORMATION | platform::MB_OK;
// MB_DEFBUTTON2 makes No the default button, so a hasty Enter leaves the tasks alone.
constexpr unsigned kQuestionStyle = platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2;

// The manager is one global object, so changes made through this reference would reach the next
// test; the fixture's constructor loads the settings again for that reason.
TConfigManager& Config() { return *GetConfigManager(); }

// The task list window over a program folder holding kFormats, with fresh settings whose folders
// lie in a scratch folder and "AutoStartTask" off.
class TaskListWindowTest : public testing::Test {
protected:
    // The order matters: the program folder is set and the format file written before a window
    // reads them, and the settings are loaded before the folders are replaced, as loading later
    // would overwrite the scratch paths. No window is made yet, so a test can still change the
    // file or the settings before Create().
    TaskListWindowTest() {
        platform::SetProgramFolderForTesting(program.path());
        WriteTextFile(program / "Transcoding.ini", kFormats);
        SkinResource.Load();
        Config().LoadSettings();
        TAppConfig::TDirs& dirs = Config().Config.Dirs;
        dirs.Download = folders / "download/";
        dirs.iPod = folders / "ipod/";
        dirs.Pc = folders / "pc/";
        dirs.Psp = folders / "psp/";
        dirs.Music = folders / "music/";
        dirs.Wii = folders / "wii/";
        // Keeps an added task at tsNew until the test starts it, so its first state can be
        // checked.
        Config().Config.Download.AutoStartTask = false;
    }
    ~TaskListWindowTest() override {
        // The window goes first, while the scratch folders its workers may still use exist; then
        // the global is cleared so that it does not point at a destroyed window.
        form.reset();
        TranscodingForm = nullptr;
        platform::SetProgramFolderForTesting("");
    }

    // On the stand-in threads; a real download needs the real ones (`threads` null).
    TTranscodingForm& Create(bool standIns = true) {
        // The window takes ownership through the unique_ptr below; this raw pointer is kept so
        // that a test can script the workers, and it must not be used once the window is gone.
        threads = standIns ? new TStandInTaskThreads : nullptr;
        // The new window is built before reset() destroys the old one. A test that needs the old
        // one gone first, as when it checks what was saved, calls form.reset() before Create().
        form.reset(new TTranscodingForm(nullptr, std::unique_ptr<TTaskThreadFactory>(threads)));
        TranscodingForm = form.get();
        return *form;
    }
    // Scheduling ticks, with the workers' calls run between them, until `done`.
    void TickUntil(const std::function<bool()>& done) {
        // Calling the handler at each turn saves waiting for the 500 ms interval. ASSERT_TRUE in a
        // helper leaves just the helper, so after a timeout the calling test goes on with the
        // failure recorded.
        ASSERT_TRUE(PumpMainThreadUntil([&] {
            form->tmTickTimer(form->tmTick);
            return done();
        })) << TaskStates();
    }
    // Each task's state and log, for a failure message.
    std::string TaskStates() {
        std::string states;
        for (const auto& task : Manager().Tasks) {
            states += std::to_string(task->State) + ": " +
                      ReadTextFile(QString::fromStdWString(task->LogFileName).toStdString());
        }
        return states;
    }
    void Show() {
        form->show();
        // Painting and positions are settled once the window is exposed, so tests that grab pixels
        // or send events call this first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    TTaskManager& Manager() { return form->GetTaskManager(); }
    std::vector<TVirtualNode*> Rows() {
        std::vector<TVirtualNode*> rows;
        for (TVirtualNode* node = form->vstTask->GetFirst(); node; node = form->vstTask->GetNext(node))
            rows.push_back(node);
        return rows;
    }
    // A node stores the id and not the task. The id is returned as a copy, so it stays usable
    // after the row is deleted.
    TGuid RowId(TVirtualNode* node) { return form->vstTask->GetNodeData<TTranscodingForm::TNodeData>(node)->Id; }
    // The tasks of the rows, in order.
    std::vector<std::shared_ptr<TTask>> Tasks() {
        std::vector<std::shared_ptr<TTask>> tasks;
        for (TVirtualNode* node : Rows()) {
            const TGuid id = RowId(node);
            // The lookup goes through the manager and its result is kept even when null;
            // OnlyRequest() checks for that before using it.
            tasks.push_back(Manager().GetTask(&id));
        }
        return tasks;
    }
    // The reference points into a task the manager keeps alive, so it is good until that task is
    // removed. With no task there is nothing to refer to, and the exception ends the test; with
    // more than one the failure is recorded and the first is returned.
    const TTaskRequest& OnlyRequest() {
        const auto tasks = Tasks();
        EXPECT_EQ(tasks.size(), 1u);
        if (tasks.empty() || !tasks.front()) throw std::runtime_error("no task");
        return tasks.front()->Request;
    }
    // Looks for the exact title in the current list, so the choice depends on the mode: "ダウンロードのみ"
    // can be selected in download mode and fails outside it.
    void Select(const std::string& title) {
        const TStringList& items = form->cmbVideoFormat->GetItems();
        for (int i = 0; i < items.Count(); ++i) {
            if (items[i] == title) return form->cmbVideoFormat->SetItemIndex(i);
        }
        FAIL() << "no format " << title;
    }
    // Every task gone through the menu's delete and the next tick.
    void RemoveAll() {
        // StopTask with true just asks for the removal; the row stays until the next tick. Rows()
        // returns a copy and the id is copied too, so nothing here depends on a node that goes
        // away.
        for (const TVirtualNode* node : Rows()) {
            const TGuid id = RowId(const_cast<TVirtualNode*>(node));
            Manager().StopTask(&id, true);
        }
        form->tmTickTimer(form->tmTick);
        ASSERT_TRUE(Rows().empty());
    }
    // The enabled state of the menu's items after it prepared to open, in menu order.
    std::vector<bool> MenuState() {
        // Runs the handler that prepares the menu without opening it. Separators are skipped,
        // which leaves nine states, so position 7 is the forced conversion and position 8 the log.
        form->pmTaskPopup(form->pmTask);
        std::vector<bool> state;
        for (QAction* item : form->pmTask->actions()) {
            if (!item->isSeparator()) state.push_back(item->isEnabled());
        }
        return state;
    }
    // A drop as the list gets it after the platform's drop returned.
    void Drop(const std::vector<QUrl>& urls, Qt::MouseButtons buttons = Qt::LeftButton) {
        // Calls the list's drop handler directly, past Qt's drag events. The button stands for the
        // one held during the drag: the left asks for the video, the right for the audio.
        QMimeData data;
        data.setUrls(QList<QUrl>(urls.begin(), urls.end()));
        form->vstTaskDragDrop(data, {buttons, Qt::NoModifier});
    }
    static QUrl File(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }
    static std::wstring W(const std::string& text) { return QString::fromStdString(text).toStdWString(); }
    static std::wstring Folder(const AnsiString& folder) { return W(folder); }

    // The progress cell of a row as the list paints it.
    QImage ProgressCellOf(int row) {
        TVTHeader* header = form->vstTask->Header();
        // Column 3 holds the progress, and 20 is the row height. With the default widths the cell
        // of row 1 starts at x 200 + 200 + 100 = 500 and y 20 and is 110 by 20. The rows must not
        // be scrolled, as the y is counted from the top of the viewport.
        const QRect cell(header->sectionViewportPosition(3), row * 20, header->sectionSize(3), 20);
        return form->vstTask->viewport()->grab(cell).toImage();
    }
    QImage ProgressCell() { return ProgressCellOf(0); }
    // Full blue alone would also match white, so red must be below 200 as well.
    static bool IsBar(QColor color) { return color.blue() == 255 && color.red() < 200; }

    // Members are destroyed in reverse order, so the settings store outlasts the folders and the
    // window declared after it.
    FreshRegistry registry;
    ScratchFolder program;
    ScratchFolder folders;
    TStandInTaskThreads* threads = nullptr;  // owned by the form's manager
    FormPtr<TTranscodingForm> form;
};

// --- The window ---------------------------------------------------------------------------------

TEST_F(TaskListWindowTest, HasTheDesignersControlsColumnsMenuAndTimer) {
    Create();
    EXPECT_EQ(form->objectName(), "TranscodingForm");
    EXPECT_EQ(form->Caption(), "変換中");
    // Looks the controls up by object name, which is separate from the members used below; a
    // control created without its name fails here alone.
    for (const char* name : {"lblFormat", "cmbVideoFormat", "pbtnDropDown", "pbtnDownloadVideo", "pbtnDownloadAudio",
                             "pbtnAutoCopy", "vstTask", "pmTask"}) {
        EXPECT_NE(form->findChild<QObject*>(name), nullptr) << name;
    }
    EXPECT_EQ(form->lblFormat->text(), "動画変換フォーマット(&F)");
    EXPECT_EQ(form->lblFormat->buddy(), form->cmbVideoFormat);
    EXPECT_TRUE(form->cmbVideoFormat->isReadOnly());
    EXPECT_EQ(form->cmbVideoFormat->height(), 15);
    EXPECT_EQ(form->pbtnDropDown->width(), 22);
    EXPECT_EQ(form->pbtnDownloadVideo->size(), QSize(190, 33));
    EXPECT_EQ(form->pbtnDownloadAudio->size(), QSize(190, 33));
    EXPECT_EQ(form->pbtnDownloadVideo->Tag, 0);
    EXPECT_EQ(form->pbtnDownloadAudio->Tag, 1);
    EXPECT_EQ(form->pbtnAutoCopy->size(), QSize(106, 18));
    EXPECT_EQ(form->tmTick->Interval(), 500);
    EXPECT_TRUE(form->tmTick->Enabled());

    TVirtualList& list = *form->vstTask;
    EXPECT_EQ(list.DefaultNodeHeight(), 20);
    // The row data is a single TGuid: 4 + 2 + 2 + 8 = 16 bytes.
    EXPECT_EQ(list.NodeDataSize(), 16u);
    EXPECT_EQ(list.Header()->Height(), 20);
    // Compares the whole set of flags, so an option too many fails as well as a missing one. The
    // drop flag further down is tested with &, which leaves the other flags of its group open.
    EXPECT_EQ(list.Header()->Options(), unsigned(hoColumnResize | hoDrag | hoOwnerDraw | hoShowHint | hoVisible));
    EXPECT_EQ(list.TreeOptions().SelectionOptions, unsigned(toFullRowSelect | toMultiSelect | toRightClickSelect));
    EXPECT_EQ(list.TreeOptions().PaintOptions, unsigned(toHideFocusRect | toShowDropmark | toShowHorzGridLines));
    EXPECT_TRUE(list.TreeOptions().MiscOptions & toAcceptOLEDrop);
    // The position in this table is the column index used throughout the tests, such as 2 for the
    // state and 3 for the progress bar.
    const struct {
        const char* caption;
        int width;
        TAlignment alignment;
    } columns[] = {
        {"タイトル", 200, taLeftJustify}, {"変換フォーマット", 200, taLeftJustify}, {"状態", 100, taLeftJustify},
        {"進行状況", 110, taCenter},      {"サイズ", 50, taRightJustify},           {"速度", 50, taRightJustify},
        {"URL", 150, taLeftJustify},
    };
    // Asserted first, because the loop dereferences the columns 0 to 6 and would crash on a
    // missing one.
    ASSERT_EQ(list.Header()->ColumnCount(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(list.Header()->Column(i)->Text(), columns[i].caption) << i;
        EXPECT_EQ(list.Header()->Column(i)->Width(), columns[i].width) << i;
        EXPECT_EQ(list.Header()->Column(i)->Alignment(), columns[i].alignment) << i;
    }

    std::vector<std::string> menu;
    for (QAction* item : form->pmTask->actions()) {
        // One string per entry, "-" for a separator, so a single comparison fixes names, texts and
        // order. MenuState() relies on that order.
        menu.push_back(item->isSeparator() ? "-" : item->objectName().toStdString() + " " + item->text().toStdString());
    }
    EXPECT_EQ(menu,
              (std::vector<std::string>{
                  "miStartTask タスクを開始(&S)", "miCancelTask タスクを停止(&C)", "miDeleteTask タスクを削除(&D)", "-",
                  "miStartAllTask すべてのタスクを開始(&A)", "miCancelAllTask すべてのタスクを停止(&T)",
                  "miDeleteAllTask すべてのタスクを削除(&X)", "-", "miDeleteCompletedTasks 完了済みタスクを削除(&O)",
                  "-", "miForceEncode 強制変換(&F)", "-", "miShowLog ログの表示(&L)"}));
}

TEST_F(TaskListWindowTest, TheControlsLieWhereTheLayoutPutsThem) {
    Create();
    form->resize(716, 291);
    Show();
    // The selector's frame keeps 3 pixels around it, the list's frame 2 beside it.
    EXPECT_EQ(form->lblFormat->x(), 6);
    // The numbers fit together: the edit ends at 6 + 285 = 291, where the drop-down button starts,
    // and that button ends at 291 + 22 = 313, as the toggle does at 207 + 106. Between the two
    // download buttons 3 pixels remain, 319 + 190 = 509 against 512.
    EXPECT_EQ(form->cmbVideoFormat->geometry(), QRect(6, 21, 285, 15));
    EXPECT_EQ(form->pbtnDropDown->geometry(), QRect(291, 18, 22, 21));
    EXPECT_EQ(form->pbtnDownloadVideo->geometry(), QRect(319, 4, 190, 33));
    EXPECT_EQ(form->pbtnDownloadAudio->geometry(), QRect(512, 4, 190, 33));
    EXPECT_EQ(form->pbtnAutoCopy->geometry(), QRect(207, 0, 106, 18));
    EXPECT_EQ(form->vstTask->geometry(), QRect(5, 43, 707, 245));

    // The label and the toggle share the first line; the selector lies below them.
    EXPECT_LT(form->lblFormat->geometry().bottom(), form->pbtnDropDown->y());
    // QRect::bottom() is y + height - 1, so the toggle's last line is 17 and the selector starts
    // at 18.
    EXPECT_LE(form->pbtnAutoCopy->geometry().bottom(), form->pbtnDropDown->y());

    form->resize(900, 400);
    // The window grew by 184 and 109 pixels and the list by the same: 707 + 184 = 891 and 245 +
    // 109 = 354. The buttons keep their places.
    EXPECT_EQ(form->vstTask->geometry(), QRect(5, 43, 891, 354));
    EXPECT_EQ(form->pbtnDownloadAudio->geometry(), QRect(512, 4, 190, 33));
}

TEST_F(TaskListWindowTest, PaintsTheStripedPanelTheFramesAndAListHeaderOfItsOwn) {
    Create();
    form->resize(716, 291);
    Show();
    const QImage window = form->grab().toImage();
    // Around the list, the skin's control frame; beyond it the striped panel.
    const QImage frame = SkinResource.GetImage("Control_Frame").GetImage();
    // The list starts at x 5, so x 4 is the pixel column just beside it, and y 100 lies well
    // between its top and bottom edges.
    EXPECT_EQ(window.pixelColor(4, 100), frame.pixelColor(1, 30));

    const QImage header = form->vstTask->Header()->grab().toImage();
    // Three samples tell the header's parts apart: the middle of the first column for its fill,
    // the last line for the lower edge, and the column's last pixel for the divider.
    const int middle = form->vstTask->Header()->Column(0)->Width() / 2;
    EXPECT_EQ(header.pixelColor(middle, 3), QColor(235, 235, 235));
    EXPECT_EQ(header.pixelColor(middle, header.height() - 1), QColor(187, 187, 187));
    EXPECT_EQ(header.pixelColor(form->vstTask->Header()->Column(0)->Width() - 1, 3), QColor(187, 187, 187));
}

TEST_F(TaskListWindowTest, ClosingWritesTheColumnLayoutTheToggleAndTheChosenFormat) {
    Create();
    form->vstTask->Header()->Column(2)->SetWidth(123);
    // Moves the last column to the front. The saved names still use the column's own index, so the
    // entry is Column06 with position 0.
    form->vstTask->Header()->Column(6)->SetPosition(0);
    // The click handler flips the toggle, so this call turns it on and the same call in the second
    // window turns it off.
    form->pbtnAutoCopyClick(form->pbtnAutoCopy);
    Select("PC MP4 (H.264/AAC)");
    form->Close();

    // Reads the values straight from the registry first, to fix the key they lie under, and the
    // column layout through the settings manager.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kProductKey + "TaskView", false));
    EXPECT_EQ(reg.ReadInteger("AutoCopyPsp"), 1);
    EXPECT_EQ(reg.ReadString("VideoFormat"), "PC MP4 (H.264/AAC)");
    EXPECT_EQ(Config().ReadInteger("TaskView\\TaskList", "Column02_Width", 0), 123);
    EXPECT_EQ(Config().ReadInteger("TaskView\\TaskList", "Column06_Position", -1), 0);

    // The next window starts from what was saved.
    form.reset();
    Create();
    EXPECT_EQ(form->vstTask->Header()->Column(2)->Width(), 123);
    EXPECT_TRUE(form->pbtnAutoCopy->Down());
    // The saved toggle has to reach the manager too, not just the button's look, since the manager
    // is what the tasks belong to.
    EXPECT_TRUE(Manager().AutoCopy);
    EXPECT_EQ(form->cmbVideoFormat->text(), "PC MP4 (H.264/AAC)");

    // Without a chosen format the saved one stays; the toggle is written either way.
    form->pbtnAutoCopyClick(form->pbtnAutoCopy);
    EXPECT_FALSE(Manager().AutoCopy);
    // An index of -1 means nothing is chosen. Closing then leaves the stored title as it was
    // instead of writing an empty one.
    form->cmbVideoFormat->SetItemIndex(-1);
    form->Close();
    EXPECT_EQ(Config().ReadInteger("TaskView", "AutoCopyPsp", -1), 0);
    EXPECT_EQ(Config().ReadString("TaskView", "VideoFormat", ""), "PC MP4 (H.264/AAC)");
}

// --- The format selector ------------------------------------------------------------------------

TEST_F(TaskListWindowTest, WithoutASavedFormatTheFirstPspFormatIsChosen) {
    Create();
    EXPECT_EQ(form->cmbVideoFormat->GetItems().Strings(),
              (std::vector<AnsiString>{"ダウンロードのみ", "――― PSP ―――", "PSP 480x272 (H.264/AAC)",
                                       "PC MP4 (H.264/AAC)", "MP3 (音声のみ)"}));
    // The download-only entry is 0 and the heading 1, so the first entry of the PSP type is 2. The
    // heading is passed over although its title contains PSP, as it has no type.
    EXPECT_EQ(form->cmbVideoFormat->GetItemIndex(), 2);
    EXPECT_TRUE(form->IsPspFormatSelected());
    Select("PC MP4 (H.264/AAC)");
    EXPECT_FALSE(form->IsPspFormatSelected());
}

TEST_F(TaskListWindowTest, TheFirstItemNeverCountsAsAPspFormat) {
    // Replaces the fixture's file before the window is built, with a single PSP format in it.
    WriteTextFile(program / "Transcoding.ini", "[Item0]\nTitle=PSP only\nType=psp\nCommand0=x\n");
    Create();
    form->SetDownloadMode(false);
    EXPECT_EQ(form->cmbVideoFormat->GetItemIndex(), 0);
    // The chosen entry is of the PSP type, yet the answer is no because its index is 0. In
    // download mode the extra first entry moves it to 1 and the answer becomes yes.
    EXPECT_FALSE(form->IsPspFormatSelected());
    form->SetDownloadMode(true);
    EXPECT_EQ(form->cmbVideoFormat->GetItemIndex(), 1);
    EXPECT_TRUE(form->IsPspFormatSelected());
}

TEST_F(TaskListWindowTest, ASavedFormatMissingFromTheListIsChosenAgainWhenAListHoldsIt) {
    Config().WriteString("TaskView", "VideoFormat", "ダウンロードのみ");
    Create();
    EXPECT_EQ(form->cmbVideoFormat->GetItemIndex(), 0);

    form->SetDownloadMode(false);
    // Leaving download mode removes the saved entry from the list, so nothing is chosen and four
    // items remain. The saved title is still remembered, which brings the choice back once the
    // mode returns.
    EXPECT_EQ(form->cmbVideoFormat->GetItemIndex(), -1);
    EXPECT_EQ(form->cmbVideoFormat->text(), "");
    EXPECT_EQ(form->cmbVideoFormat->GetItems().Count(), 4);
    form->SetDownloadMode(false);
    EXPECT_EQ(form->cmbVideoFormat->GetItemIndex(), -1) << "an unchanged mode reloads nothing";

    form->SetDownloadMode(true);
    EXPECT_EQ(form->cmbVideoFormat->text(), "ダウンロードのみ");

    // A saved title no list holds leaves the selector empty from the start.
    form.reset();
    Config().WriteString("TaskView", "VideoFormat", "gone");
    Create();
    // A saved title that is not found gives no choice at all; the first PSP format is taken just
    // when no title was saved.
    EXPECT_EQ(form->cmbVideoFormat->GetItemIndex(), -1);
}

TEST_F(TaskListWindowTest, TabsFourAndFiveDisableTheSelectorAndTabThreeShowsTheConversionButtons) {
    Create();
    form->resize(716, 291);
    Show();
    for (int tab : {0, 1, 2, 3, 4, 5}) {
        form->SetActiveTab(tab);
        EXPECT_EQ(form->cmbVideoFormat->isEnabled(), tab < 4) << tab;
        EXPECT_EQ(form->pbtnDropDown->isEnabled(), tab < 4) << tab;
    }

    // Paints the first of the four cells of the skin image at the button's size and compares two
    // pixels with the real button, its centre and (20, 10). The painter is ended before the image
    // is read, so the drawing is complete.
    const auto looksLike = [&](TKxPaintButton* button, const char* key) {
        QImage expected(button->size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        DrawImageCell(painter, SkinResource.GetImage(key).GetImage(), QRectF(expected.rect()), 0, 4, kbsNormal);
        painter.end();
        const QImage shown = button->grab().toImage();
        const QPoint centre(button->width() / 2, button->height() / 2);
        return shown.pixelColor(centre) == expected.pixelColor(centre) &&
               shown.pixelColor(20, 10) == expected.pixelColor(20, 10);
    };
    form->SetActiveTab(3);
    EXPECT_TRUE(looksLike(form->pbtnDownloadVideo, "Button_ConvertVideo"));
    EXPECT_TRUE(looksLike(form->pbtnDownloadAudio, "Button_ConvertAudio"));
    // Going back to tab 0 checks that the pictures are exchanged in both directions.
    form->SetActiveTab(0);
    EXPECT_TRUE(looksLike(form->pbtnDownloadVideo, "Button_DownloadVideo"));
    EXPECT_TRUE(looksLike(form->pbtnDownloadAudio, "Button_DownloadAudio"));

    form->EnableDownloadButtons(false);
    EXPECT_FALSE(form->pbtnDownloadVideo->isEnabled());
    EXPECT_FALSE(form->pbtnDownloadAudio->isEnabled());
    form->EnableDownloadButtons(true);
    EXPECT_TRUE(form->pbtnDownloadVideo->isEnabled());
}

// A video in the browser's cache, listed by the viewer and selected there; answers its copy.
std::wstring SelectCachedVideo(TIECacheViewerForm& viewer) {
    CacheEntrySpec video;
    video.key = "1/0/http://v.example.test/clip.flv";
    video.headers = {"Content-Type: video/x-flv"};
    video.body = "FLV";
    WriteCacheEntry(BrowserCacheFolder(), video);
    // The refresh is still walking the cache when the click returns, so calls to the main thread
    // are pumped until the walk ends. Selecting a row or asking for the first item earlier could
    // find the list empty.
    viewer.btnRefresh_Click(viewer.pbtnRefresh);
    EXPECT_TRUE(PumpMainThreadUntil([&viewer] { return !viewer.Walking(); }));
    viewer.vstListView->SetSelected(viewer.vstListView->GetFirst(), true);
    return platform::Utf8ToWide(viewer.CacheItems().at(0).LocalPath);
}

TEST_F(TaskListWindowTest, TheDownloadButtonsHandTheSelectionOfTheActiveViewOver) {
    FormPtr<TBrowserForm> browser(new TBrowserForm(nullptr));
    FormPtr<TBrowserLinkForm> browserLink(new TBrowserLinkForm(nullptr));
    FormPtr<TIECacheViewerForm> cacheViewer(new TIECacheViewerForm(nullptr));
    // The button handlers reach the other windows through these globals, so they are set before
    // the first click.
    BrowserForm = browser.get();
    BrowserLinkForm = browserLink.get();
    IECacheViewerForm = cacheViewer.get();
    Create();
    // Lets the live broadcast take the stored options; otherwise each click on the browser link's
    // tab would open the option dialog.
    Config().Config.LiveRecording.AlwaysUseThisOption = true;
    // The browser tab has one video; the browser link lists a live broadcast and a video, both
    // selected; the cache viewer has one row selected.
    TMovieInfo video;
    video.title = L"夜の港と灯台";
    video.url = kWatchUrl;
    browser->AnalyzerMovieFound(video);
    TMovieInfo linkedLive;
    linkedLive.title = L"生放送";
    linkedLive.url = kLiveUrl;
    linkedLive.isLive = true;
    TMovieInfo linkedVideo;
    linkedVideo.title = L"夜の港";
    linkedVideo.url = kWatchUrl;
    browserLink->AnalyzerMovieFound(linkedLive);
    browserLink->AnalyzerMovieFound(linkedVideo);
    TVirtualList* rows = browserLink->vstMovieInfo;
    for (TVirtualNode* node = rows->GetFirst(); node; node = rows->GetNext(node)) rows->SetSelected(node, true);
    Select("PC MP4 (H.264/AAC)");
    const std::wstring cached = SelectCachedVideo(*cacheViewer);
    for (int tab : {0, 1, 2, 3, 4, 5}) {
        form->SetActiveTab(tab);
        for (const bool audio : {false, true}) {
            if (audio) {
                form->btnDownloadMusicClick(form->pbtnDownloadAudio);
            } else {
                form->btnDownloadClick(form->pbtnDownloadVideo);
            }
            // The tab 0 task is checked and removed at once, so that it does not mix with the
            // others. The tasks of the later tabs pile up: two browser link rows by two buttons
            // make 4, one cache row by two buttons makes 2, and the remaining tabs add none, which
            // gives the 6 counted below.
            if (tab != 0) continue;
            const TTaskRequest& added = OnlyRequest();
            EXPECT_EQ(added.Title, L"夜の港と灯台");
            EXPECT_EQ(added.Url, kWatchUrl);
            EXPECT_EQ(added.AudioOnly, audio);
            // The reference taken above is dead after this call, as the request goes with its
            // task.
            RemoveAll();
        }
    }
    const auto tasks = Tasks();
    ASSERT_EQ(tasks.size(), 6u) << "the browser link's two rows by each button, then the cache viewer's row";
    // The browser link's in the list's order, the live one as a recording whose options were asked for.
    std::vector<std::string> made;
    for (std::size_t i = 0; i < 4; ++i) {
        const TTaskRequest& request = tasks[i]->Request;
        // Folds address, kind and audio flag into one string, so one comparison checks the content
        // and the order of the four tasks.
        made.push_back(request.Url + (request.LiveRecording ? " live" : "") + (request.AudioOnly ? " audio" : ""));
    }
    EXPECT_EQ(made, (std::vector<std::string>{kLiveUrl + " live", kWatchUrl, kLiveUrl + " live audio",
                                              kWatchUrl + " audio"}));
    EXPECT_EQ(tasks[1]->Request.Title, L"夜の港");
    EXPECT_EQ(tasks[0]->Request.RetireMinutes, Config().Config.LiveRecording.RetireMinutes);
    // The cache viewer's row, converted from its copy by each button.
    for (const bool audio : {false, true}) {
        // The video button was clicked before the audio button, so index 4 is the video request
        // and 5 the audio one.
        const TTaskRequest& request = tasks[audio ? 5 : 4]->Request;
        EXPECT_EQ(request.InputFile, cached);
        EXPECT_EQ(request.Title, L"clip.flv");
        EXPECT_TRUE(request.LocalFile);
        EXPECT_TRUE(request.Url.empty());
        EXPECT_EQ(request.AudioOnly, audio);
    }

    // With nothing selected on the active tab the user gets a message, and the count stays at 6.
    rows->ClearSelection();
    form->SetActiveTab(1);
    ExpectMessageBox("ダウンロードする動画を選択してください。", "動画が選択されていません",
                     platform::MB_OK | platform::MB_ICONINFORMATION, IDOK);
    form->btnDownloadClick(form->pbtnDownloadVideo);
    EXPECT_EQ(Tasks().size(), 6u);
    BrowserForm = nullptr;
    BrowserLinkForm = nullptr;
    IECacheViewerForm = nullptr;
}

// --- Requests and their defaults ----------------------------------------------------------------

TEST_F(TaskListWindowTest, WithoutAUsableFormatTheUserIsToldAndNoTaskIsAdded) {
    Create();
    form->SetDownloadMode(false);
    form->cmbVideoFormat->SetItemIndex(-1);
    TTaskRequest request;
    request.Url = kWatchUrl;
    // Scripted ahead of the call, because the box opens and is answered inside AddTaskRequest.
    ExpectMessageBox(kNoFormatText, kNoFormatCaption, kNoFormatStyle, IDOK);
    EXPECT_FALSE(form->AddTaskRequest(request));

    // A heading can be picked in the selector but carries no commands or type, so it is refused
    // with the same message as an empty choice.
    Select("――― PSP ―――");
    ExpectMessageBox(kNoFormatText, kNoFormatCaption, kNoFormatStyle, IDOK);
    EXPECT_FALSE(form->AddTaskRequest(request)) << "a heading is no format";
    EXPECT_TRUE(Rows().empty());
}

TEST_F(TaskListWindowTest, ARequestTakesTheChosenFormatAndTheSettingsDefaults) {
    Create();
    Select("PC MP4 (H.264/AAC)");
    // The setting becomes DeleteInput of a downloaded request. For dropped local files it is
    // ignored, as another test checks.
    Config().Config.Download.RemoveFlv = true;
    TTaskRequest request;
    request.Title = L"動画";
    request.Url = kWatchUrl;
    ASSERT_TRUE(form->AddTaskRequest(request));
    const TTaskRequest& added = OnlyRequest();
    EXPECT_EQ(added.Format.Title, "PC MP4 (H.264/AAC)");
    EXPECT_EQ(added.Format.Type, ftPc);
    EXPECT_EQ(added.Format.Commands.size(), 1u);
    EXPECT_EQ(added.DownloadFolder, W(folders / "download/"));
    // The output folder follows the type of the format, here the PC one, while the download folder
    // is the same for any format.
    EXPECT_EQ(added.OutputFolder, W(folders / "pc/"));
    EXPECT_TRUE(added.DeleteInput);
    EXPECT_EQ(Tasks().front()->State, tsNew) << "not started with AutoStartTask off";
}

TEST_F(TaskListWindowTest, AudioRequestsBecomeTheMp3FormatWhateverIsChosen) {
    Create();
    Select("PSP 480x272 (H.264/AAC)");
    // The right button makes this an audio request. The chosen PSP format and its folder are then
    // replaced as a whole: title, type, command and output folder become those of the MP3
    // conversion.
    Drop({QUrl(QString::fromStdString(kWatchUrl))}, Qt::RightButton);
    const TTaskRequest& added = OnlyRequest();
    EXPECT_EQ(added.Title, L"動画ダウンロード");
    EXPECT_EQ(added.Url, kWatchUrl);
    EXPECT_TRUE(added.AudioOnly);
    EXPECT_EQ(added.Format.Title, "MP3に変換");
    EXPECT_EQ(added.Format.Type, ftAudio);
    // The 192k comes from the default settings; the next test changes it to 128k and sees that in
    // the command.
    EXPECT_EQ(added.Format.Commands, std::vector<AnsiString>{"Custom:ExtractMp3,192k,44100"});
    EXPECT_EQ(added.OutputFolder, W(folders / "music/"));
}

TEST_F(TaskListWindowTest, AlwaysEncodeMakesTheOnlyCommandAnEncoding) {
    Create();
    Config().Config.AudioEncode.AlwaysEncode = true;
    Config().Config.AudioEncode.Mp3Bitrate = "128k";
    TTaskRequest request;
    request.Url = kWatchUrl;
    request.AudioOnly = true;
    request.FormatGiven = true;
    // The request brings its own commands, and they are replaced too: an audio request ends up
    // with exactly one command, built from the settings.
    request.Format.Commands = {"earlier", "commands"};
    // A folder the request already names is kept; the music folder is a default for requests
    // without one.
    request.OutputFolder = L"/kept/";
    ASSERT_TRUE(form->AddTaskRequest(request));
    EXPECT_EQ(OnlyRequest().Format.Commands, std::vector<AnsiString>{"Custom:EncodeMp3,128k,44100"});
    EXPECT_EQ(OnlyRequest().OutputFolder, L"/kept/");
}

TEST_F(TaskListWindowTest, TheConvertAudioFormatBecomesTheMp3Format) {
    Create();
    Select("MP3 (音声のみ)");
    TTaskRequest request;
    request.Url = kWatchUrl;
    ASSERT_TRUE(form->AddTaskRequest(request));
    const TTaskRequest& added = OnlyRequest();
    // The format came from the selector and not from an audio request, so the flag stays off
    // although the conversion is the same.
    EXPECT_FALSE(added.AudioOnly);
    EXPECT_EQ(added.Format.Title, "MP3に変換");
    EXPECT_EQ(added.Format.Type, ftAudio);
    EXPECT_EQ(added.Format.Commands, std::vector<AnsiString>{"Custom:ExtractMp3,192k,44100"});
    EXPECT_EQ(added.OutputFolder, W(folders / "music/"));
}

TEST_F(TaskListWindowTest, LiveRecordingsTakeTheStoredOptionsOrThoseOfTheDialog) {
    Create();
    // This reference changes the global settings directly, so each later call in the test sees the
    // values set last.
    TAppConfig::TLiveRecording& live = Config().Config.LiveRecording;
    live.AlwaysUseThisOption = true;
    live.RetireMinutes = 30;
    live.RetryIntervalMinutes = 5;
    ASSERT_TRUE(form->AddLiveRecordingTask("http://www.lumicast.tv/top#/channel/abc", false, true));
    {
        // The block ends the reference before RemoveAll() destroys the task it points into.
        const TTaskRequest& added = OnlyRequest();
        EXPECT_EQ(added.Title, L"ライブストリーム録画");
        // The part after "#/" is moved into the path, so ".../top#/channel/abc" becomes
        // ".../channel/abc".
        EXPECT_EQ(added.Url, "http://www.lumicast.tv/channel/abc");
        EXPECT_TRUE(added.LiveRecording);
        // A recording asked for by hand follows the AutoStartTask setting; a reservation sets
        // StartNow instead.
        EXPECT_FALSE(added.StartNow);
        EXPECT_EQ(added.RetireMinutes, 30);
        EXPECT_EQ(added.RetryIntervalMinutes, 5);
    }
    RemoveAll();

    live.AlwaysUseThisOption = false;
    // The dialog is modal and blocks inside AddLiveRecordingTask, so its script has to be in place
    // before the call. The script sets the sliders and presses the button as a user would.
    ExpectModal("LiveRecordingOptionForm", {[](TDialogForm& dialog) {
                    auto& options = dynamic_cast<TLiveRecordingOptionForm&>(dialog);
                    options.tbRetireMinutes->setValue(20);
                    options.tbRetryIntervalMinutes->setValue(2);
                    options.btnDownload->click();
                }});
    ASSERT_TRUE(form->AddLiveRecordingTask(kLiveUrl, true, true));
    EXPECT_EQ(OnlyRequest().RetireMinutes, 20);
    EXPECT_EQ(OnlyRequest().RetryIntervalMinutes, 2);
    EXPECT_TRUE(OnlyRequest().AudioOnly);
    RemoveAll();

    ExpectModal("LiveRecordingOptionForm", {[](TDialogForm& dialog) { dialog.SetModalResult(mrCancel); }});
    // Cancelling the dialog drops the whole recording: the call answers false and no row appears.
    EXPECT_FALSE(form->AddLiveRecordingTask(kLiveUrl, false, true));
    EXPECT_TRUE(Rows().empty());

    // Without asking, no options at all.
    ASSERT_TRUE(form->AddLiveRecordingTask(kLiveUrl, false, false));
    // The third argument is false here, so neither the dialog nor stored options are used and both
    // values stay 0.
    EXPECT_EQ(OnlyRequest().RetireMinutes, 0);
    EXPECT_EQ(OnlyRequest().RetryIntervalMinutes, 0);
    RemoveAll();

    // Options the dialog was told to keep serve the next recording, which asks nothing.
    ExpectModal("LiveRecordingOptionForm", {[](TDialogForm& dialog) {
                    auto& options = dynamic_cast<TLiveRecordingOptionForm&>(dialog);
                    options.tbRetireMinutes->setValue(10);
                    options.tbRetryIntervalMinutes->setValue(4);
                    options.chbAlwaysUseThisOption->setChecked(true);
                    options.btnDownload->click();
                }});
    ASSERT_TRUE(form->AddLiveRecordingTask(kLiveUrl, false, true));
    RemoveAll();
    // No dialog is scripted for this call; the ticked box made the first answers the stored
    // options, and 10 and 4 come from there.
    ASSERT_TRUE(form->AddLiveRecordingTask(kLiveUrl, false, true));
    EXPECT_EQ(OnlyRequest().RetireMinutes, 10);
    EXPECT_EQ(OnlyRequest().RetryIntervalMinutes, 4);
}

TEST_F(TaskListWindowTest, AReservationRecordsWithItsFormatAtOnce) {
    Create();
    form->SetDownloadMode(false);
    TLiveScheduleDBRow row;
    row.title = L"予約";
    row.url = kLiveUrl;
    row.retire_minutes = 15;
    row.retry_interval_minutes = 3;
    row.format_name = L"消えた形式";
    // A try block is used because the message text is checked as well. FAIL() returns from the
    // test at once, so a missing exception is not mistaken for a caught one.
    try {
        form->RecordLiveNow(row);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "変換フォーマットが見つかりません。");
    }
    EXPECT_TRUE(Rows().empty());

    // "ダウンロードのみ" is found in either mode.
    row.format_name = L"ダウンロードのみ";
    // The selector has no such entry in this mode, so the name is looked up apart from the list on
    // show.
    form->RecordLiveNow(row);
    const TTaskRequest& added = OnlyRequest();
    EXPECT_EQ(added.Title, L"予約");
    EXPECT_EQ(added.Url, kLiveUrl);
    EXPECT_TRUE(added.StartNow);
    EXPECT_TRUE(added.LiveRecording);
    EXPECT_TRUE(added.FormatGiven);
    EXPECT_EQ(added.RetireMinutes, 15);
    EXPECT_EQ(added.RetryIntervalMinutes, 3);
    EXPECT_EQ(added.Format.Title, "ダウンロードのみ");
    EXPECT_TRUE(added.Format.Commands.empty());
    // Without commands nothing is converted, so the output goes to the download folder.
    EXPECT_EQ(added.OutputFolder, W(folders / "download/"));
    // Tests just that the state has left tsNew, since how far the start has come is no part of the
    // rule.
    EXPECT_NE(Tasks().front()->State, tsNew) << "started whatever AutoStartTask says";
}

// --- Drops -------------------------------------------------------------------------------------

TEST_F(TaskListWindowTest, DroppedFilesBecomeConversionsOfTheLocalFile) {
    Create();
    Select("PC MP4 (H.264/AAC)");
    Config().Config.Download.RemoveFlv = true;
    // Of five files two become tasks. The pictures are skipped whatever the case of their
    // extension, and so is the .xml file.
    Drop({File("/v/a.JPG"), File("/v/b.flv"), File("/v/x.xml"), File("/t/my.d/clip"), File("/v/c.Tiff")});
    const auto tasks = Tasks();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0]->Request.Title, L"b");
    EXPECT_EQ(tasks[0]->Request.InputFile, L"/v/b.flv");
    EXPECT_TRUE(tasks[0]->Request.LocalFile);
    EXPECT_FALSE(tasks[0]->Request.AudioOnly);
    EXPECT_FALSE(tasks[0]->Request.DeleteInput) << "a local file is never removed";
    // A dot in a folder name makes everything after it the extension, which is no picture's.
    EXPECT_EQ(tasks[1]->Request.InputFile, L"/t/my.d/clip");
    EXPECT_EQ(tasks[1]->Request.Title, L"clip");
}

TEST_F(TaskListWindowTest, ALongDroppedPathIsTakenWhole) {
    Create();
    Select("PC MP4 (H.264/AAC)");
    // The path has 3 + 600 + 1 + 6 = 610 characters, far more than a fixed buffer of a few hundred
    // would hold. The file need not exist, since a drop just makes a request.
    const std::string path = "/v/" + std::string(600, 'x') + "/動画.flv";
    Drop({File(path)});
    EXPECT_EQ(OnlyRequest().InputFile, W(path));
}

TEST_F(TaskListWindowTest, DroppedVideosWithoutAFormatAreReportedOnce) {
    Create();
    form->SetDownloadMode(false);
    form->cmbVideoFormat->SetItemIndex(-1);
    // One box is scripted for three files: the first refusal ends the work on the whole drop
    // instead of repeating the message.
    ExpectMessageBox(kNoFormatText, kNoFormatCaption, kNoFormatStyle, IDOK);
    Drop({File("/v/1.flv"), File("/v/2.flv"), File("/v/3.flv")});
    EXPECT_TRUE(Rows().empty());
}

TEST_F(TaskListWindowTest, ADroppedAddressWinsOverDroppedFilesAndPlainTextIsNoDrop) {
    Create();
    Select("ダウンロードのみ");
    // The first web address is taken; the file before it and the address after it are both
    // ignored.
    Drop({File("/v/b.flv"), QUrl(QString::fromStdString(kWatchUrl)), QUrl("http://second.example/")});
    EXPECT_EQ(OnlyRequest().Url, kWatchUrl);
    EXPECT_EQ(OnlyRequest().Title, L"動画ダウンロード");
    EXPECT_FALSE(OnlyRequest().LocalFile);

    // This data carries text but no URLs, so the handler adds nothing and the one row from before
    // remains.
    QMimeData text;
    text.setText("/v/c.flv");
    form->vstTaskDragDrop(text, {Qt::LeftButton, Qt::NoModifier});
    EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(TaskListWindowTest, ADroppedLivePageBecomesARecordingWithTheDialog) {
    Create();
    // Accepts the dialog without touching its controls. That it opens at all shows that the
    // dropped address was recognised as a live page.
    ExpectModal("LiveRecordingOptionForm", {[](TDialogForm& dialog) { dialog.SetModalResult(mrOk); }});
    Drop({QUrl("http://www.lumicast.tv/top#/channel/abc")});
    EXPECT_TRUE(OnlyRequest().LiveRecording);
    EXPECT_EQ(OnlyRequest().Url, "http://www.lumicast.tv/channel/abc");
}

TEST_F(TaskListWindowTest, TheDropItselfOnlyQueuesTheWorkAndTheButtonHeldAtTheDragsEntryDecides) {
    Create();
    Select("ダウンロードのみ");
    Show();
    QWidget* viewport = form->vstTask->viewport();
    QMimeData data;
    data.setUrls({QUrl(QString::fromStdString(kWatchUrl))});
    // Real Qt events are sent to the viewport here, unlike in Drop(). The entering drag holds the
    // right button, while the move and the drop report none, so the list has to remember the
    // button from the entry.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(QPoint(12, 12), Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(12, 12), Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The source offers copy and move; choosing copy keeps it from deleting what it dragged.
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction) << "the dragging program keeps what it dragged";
    EXPECT_TRUE(Rows().empty()) << "nothing happens inside the platform's drop";
    // Emptying the data before the queued work runs shows that the addresses were copied during
    // the drop, as the platform's data does not outlive it.
    data.clear();

    QCoreApplication::processEvents();
    EXPECT_TRUE(OnlyRequest().AudioOnly) << "the right button was held when the drag entered";
}

// --- The list and its menu ----------------------------------------------------------------------

TEST_F(TaskListWindowTest, TheMenuFollowsTheRowsAndTheirSelection) {
    Create();
    Show();
    // Menu order: start, stop, delete, start all, stop all, delete all, delete completed, force, log.
    EXPECT_EQ(MenuState(), std::vector<bool>(9, false)) << "an empty list";

    Select("ダウンロードのみ");
    Drop({QUrl(QString::fromStdString(kWatchUrl))});
    ASSERT_EQ(Rows().size(), 1u);
    // With a row but no selection the entries for single tasks stay off and those for the whole
    // list are on. Deleting completed tasks is offered even when none is completed.
    EXPECT_EQ(MenuState(), (std::vector<bool>{false, false, false, true, true, true, true, false, false}));
    form->vstTask->SetSelected(Rows().front(), true);
    // Selecting the row turns on start, stop, delete and log. The forced conversion stays off,
    // because the task is new and not a running download.
    EXPECT_EQ(MenuState(), (std::vector<bool>{true, true, true, true, true, true, true, false, true}));
}

TEST_F(TaskListWindowTest, ShowingALogWithoutAProgramOfTheDesktopForItSaysSo) {
    Create();
    threads->OpenOnTheDesktop = true;
    Select("ダウンロードのみ");
    Drop({QUrl(QString::fromStdString(kWatchUrl))});
    const std::shared_ptr<TTask> task = Tasks().front();
    Manager().StartTask(&task->Id);
    TickUntil([&] { return task->State == tsCompleted; });

    ScratchFolder bin;
    WriteFailingOpener(bin / "xdg-open");
    // The folder with the failing opener comes first and is found before a real one; the rest of
    // PATH stays for other programs. The old value returns when the object goes out of scope.
    const ScopedEnv path("PATH", bin.path() + ":" + std::getenv("PATH"));
    ExpectMessageBox("開くプログラムが見つかりません。\n'" + platform::WideToUtf8(task->LogFileName) + "'",
                     "orbitClip3", platform::MB_OK | platform::MB_ICONERROR, IDOK);
    form->vstTask->SetSelected(Rows().front(), true);
    form->miShowLog->trigger();
    // The message arrives after the menu action has returned, so the main thread is pumped until
    // the scripted box has been used.
    EXPECT_TRUE(PumpMainThreadUntil([] { return ExpectedMessageBoxesLeft() == 0; }));
    EXPECT_EQ(threads->OpenedDocuments, std::vector<std::wstring>{task->LogFileName});
}

TEST_F(TaskListWindowTest, DeletingEveryTaskAsksFirstAndTheRowsGoAtTheNextTick) {
    Create();
    Select("ダウンロードのみ");
    Drop({QUrl(QString::fromStdString(kWatchUrl))});
    Drop({QUrl("http://www.youtube.com/watch?v=second")});
    ASSERT_EQ(Rows().size(), 2u);

    ExpectMessageBox("登録されたタスクをすべて削除してもよろしいですか？", "確認", kQuestionStyle, IDNO);
    form->miDeleteAllTask->trigger();
    // The tick after the answer No shows that no removal was left waiting, since removals take
    // effect at a tick.
    form->tmTickTimer(form->tmTick);
    EXPECT_EQ(Rows().size(), 2u);
    for (const auto& task : Tasks()) EXPECT_EQ(task->State, tsNew);

    ExpectMessageBox("登録されたタスクをすべて停止してもよろしいですか？", "確認", kQuestionStyle, IDNO);
    form->miCancelAllTask->trigger();
    for (const auto& task : Tasks()) EXPECT_EQ(task->State, tsNew);

    ExpectMessageBox("登録されたタスクをすべて削除してもよろしいですか？", "確認", kQuestionStyle, IDYES);
    form->miDeleteAllTask->trigger();
    // Yes just marks the tasks: both rows are still there until the next tick takes them out.
    EXPECT_EQ(Rows().size(), 2u);
    form->tmTickTimer(form->tmTick);
    EXPECT_TRUE(Rows().empty());
}

TEST_F(TaskListWindowTest, ADroppedAddressShowsTheManagersTextsAndItsProgressBar) {
    FreshCookieStore cookies;
    FixtureWebServer web;
    // Sends requests for the scripted hosts to the local fixture server, so the real download code
    // runs without leaving the machine.
    HostOverrideScope routes{web.Routes()};
    const TSiteRegistrations sites;
    web.Script("v1.lscache1.c.youtube.com", "/videoplayback",
               FixtureAnswer::Text(std::string(50000, 'v'), 200, "video/x-flv"));
    // The download writes a real file, so its folder has to exist.
    std::filesystem::create_directories(folders / "download");
    // Uses the real worker threads; the fixture's threads pointer is null in this test and must
    // not be used.
    Create(false);
    form->resize(716, 291);
    Show();
    Select("ダウンロードのみ");
    Drop({QUrl(QString::fromStdString(kWatchUrl))});
    ASSERT_EQ(Rows().size(), 1u);
    const TGuid id = RowId(Rows().front());
    const QAbstractItemModel& model = *form->vstTask->model();
    const auto shows = [&](int column) { return model.data(model.index(0, column)).toString().toStdWString(); };
    // Compares what the list's model hands out with the manager's own texts, before and after the
    // download. The column numbers are those of the header.
    const auto expectManagersTexts = [&] {
        EXPECT_EQ(shows(0), Manager().GetTitleText(&id));
        EXPECT_EQ(shows(1), Manager().GetFormatText(&id));
        EXPECT_EQ(shows(2), Manager().GetStatusText(&id));
        EXPECT_EQ(shows(3), Manager().GetProgressText(&id));
        EXPECT_EQ(shows(4), Manager().GetSizeText(&id));
        EXPECT_EQ(shows(5), Manager().GetSpeedText(&id));
        EXPECT_EQ(shows(6), Manager().GetUrlText(&id));
    };
    expectManagersTexts();
    EXPECT_EQ(shows(1), L"ダウンロードのみ");
    EXPECT_EQ(shows(6), W(kWatchUrl));

    // Before its start only the bar's outline.
    QImage cell = ProgressCell();
    // In a cell 110 wide, 2 and 108 lie on the outline and 6 and 104 just inside it. Before the
    // start both inner points are empty; after completion both are filled.
    EXPECT_EQ(cell.pixelColor(2, 10), SkinResource.GetColor("Border"));
    EXPECT_EQ(cell.pixelColor(cell.width() - 2, 10), SkinResource.GetColor("Border"));
    EXPECT_FALSE(IsBar(cell.pixelColor(6, 10)));
    EXPECT_FALSE(IsBar(cell.pixelColor(cell.width() - 6, 10)));

    form->vstTask->SetSelected(Rows().front(), true);
    form->miStartTask->trigger();
    // Clears the selection again, so that a highlighted row cannot colour the pixels compared
    // below.
    form->vstTask->ClearSelection();
    const std::shared_ptr<TTask> task = Manager().GetTask(&id);
    // After this the title has changed from the placeholder of the drop to the one the download
    // found, which is why the texts are compared a second time.
    TickUntil([&] { return task->State == tsCompleted; });
    expectManagersTexts();
    EXPECT_EQ(shows(0), L"夜の港と灯台") << "the title the download learned";
    cell = ProgressCell();
    EXPECT_TRUE(IsBar(cell.pixelColor(6, 10)));
    EXPECT_TRUE(IsBar(cell.pixelColor(cell.width() - 6, 10)));
    EXPECT_EQ(cell.pixelColor(2, 10), SkinResource.GetColor("Border"));
}

TEST_F(TaskListWindowTest, EveryTaskGetsItsBarWhateverItsIdsFields) {
    // Gives the new task a fixed id whose middle fields are zero, in place of a random one where
    // this would hardly occur. Returning true reports that an id was made.
    SetGuidSourceForTesting([](TGuid& guid) {
        guid = TGuid{};
        guid.Data1 = 7;
        guid.Data4[7] = 1;  // the second and third fields 0
        return true;
    });
    Create();
    Show();
    Select("ダウンロードのみ");
    Drop({QUrl(QString::fromStdString(kWatchUrl))});
    // Put back before the first assertion, since a failing ASSERT leaves the test and would leave
    // the fixed ids in force for later tests.
    SetGuidSourceForTesting({});
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(RowId(Rows().front()).Data1, 7u);
    // The outline is painted just when the row's id led to its task, so the border colour proves
    // the lookup worked.
    EXPECT_EQ(ProgressCell().pixelColor(2, 10), SkinResource.GetColor("Border"));
}

TEST_F(TaskListWindowTest, TheTickRepaintsTheRowsWhoseTextsOrBarChangedAndNothingOfAnEmptyList) {
    struct PaintRecorder : QObject {
        std::vector<QRegion> paints;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) paints.push_back(static_cast<QPaintEvent*>(event)->region());
            // Returning false lets the viewport paint as usual; the filter just notes the region.
            return false;
        }
    } recorder;
    Create();
    Show();
    form->vstTask->viewport()->installEventFilter(&recorder);
    // Pending paints are worked off and forgotten first, so what is recorded afterwards comes from
    // the tick. The second processEvents() is needed because Qt delays and merges repaint requests
    // until events are processed.
    const auto tick = [&] {
        QCoreApplication::processEvents();
        recorder.paints.clear();
        form->tmTickTimer(form->tmTick);
        QCoreApplication::processEvents();
    };
    tick();
    EXPECT_TRUE(recorder.paints.empty());

    Select("ダウンロードのみ");
    Drop({QUrl(QString::fromStdString(kWatchUrl))});
    Drop({QUrl("http://www.nicovideo.jp/watch/sm9")});
    ASSERT_EQ(Rows().size(), 2u);
    tick();  // the texts are asked for anew: both rows
    ASSERT_FALSE(recorder.paints.empty());
    const QRect second = form->vstTask->visualRect(form->vstTask->model()->index(1, 0));
    EXPECT_TRUE(recorder.paints.back().contains(QPoint(10, second.center().y())));
    tick();  // nothing changed
    EXPECT_TRUE(recorder.paints.empty());

    // A step that moves only the second task's bar repaints only its row.
    const std::shared_ptr<TTask> task = Tasks()[1];
    // Sets the progress directly, because a new task gives no progress text: the bar changes while
    // the seven texts do not, so a tick that compared texts alone would miss it.
    TTaskTestAccess::Progress(*task) = 0.5f;
    ASSERT_EQ(task->GetProgressText(), L"");  // a new task shows no progress text
    tick();
    // Exactly one paint, starting at the top of the second row, shows that the first row was left
    // alone. At 0.5 the bar reaches about the middle of the 110 pixels, so x 6 is filled.
    ASSERT_EQ(recorder.paints.size(), 1u);
    EXPECT_EQ(recorder.paints[0].boundingRect().top(), second.top());
    EXPECT_TRUE(IsBar(ProgressCellOf(1).pixelColor(6, 10)));

    // A changed state repaints its row with the new text.
    Manager().StopTask(&task->Id, false);
    // The task was stopped but not removed, so its row stays and its state text is what changed.
    tick();
    ASSERT_EQ(recorder.paints.size(), 1u);
    EXPECT_EQ(recorder.paints[0].boundingRect().top(), second.top());
    EXPECT_EQ(form->vstTask->model()->data(form->vstTask->model()->index(1, 2)).toString().toStdWString(),
              Manager().GetStatusText(&task->Id));
}

TEST_F(TaskListWindowTest, ForceConvertingIsOfferedForARunningDownloadWithCommands) {
    Create();
    Select("PC MP4 (H.264/AAC)");
    threads->Downloads.Default.Gate = std::make_shared<TStandInGate>();
    Drop({QUrl(QString::fromStdString(kWatchUrl))});
    const std::shared_ptr<TTask> task = Tasks().front();
    Manager().StartTask(&task->Id);
    TickUntil([&] { return task->State == tsDownloading; });
    form->vstTask->SetSelected(Rows().front(), true);
    // For a running task start is off and stop is on. The forced conversion is on because the
    // chosen format has a command; a download-only task would have nothing to convert with.
    EXPECT_EQ(MenuState(), (std::vector<bool>{false, true, true, true, true, true, true, true, true}));
    // Lets the held worker finish, so that destroying the window does not have to wait for it.
    threads->Downloads.Default.Gate->Open();
}

TEST_F(TaskListWindowTest, DeletingCompletedTasksLeavesTheOthers) {
    Create();
    Select("ダウンロードのみ");
    Drop({QUrl(QString::fromStdString(kWatchUrl))});
    Drop({QUrl("http://www.nicovideo.jp/watch/sm9")});
    // Holds both tasks by shared pointer, so the completed one can still be read after the manager
    // has let go of it.
    const auto tasks = Tasks();
    Manager().StartTask(&tasks[0]->Id);
    TickUntil([&] { return tasks[0]->State == tsCompleted; });
    form->miDeleteCompletedTasks->trigger();
    form->tmTickTimer(form->tmTick);
    ASSERT_EQ(Rows().size(), 1u);
    // Compares the pointers, so the row left is the very same task and not merely one like it.
    EXPECT_EQ(Tasks().front(), tasks[1]);
    EXPECT_EQ(tasks[1]->State, tsNew);
}

// A conversion that, once its converter ended (the gate opens), asks the free-space question on
// the main thread.
class QuestionAtTheEndTranscodeThread : public TTranscodeThread {
public:
    QuestionAtTheEndTranscodeThread(const TEncodeTask& job, std::shared_ptr<TStandInGate> converterEnded)
        : TTranscodeThread(true, job), converterEnded_(std::move(converterEnded)) {}

    static constexpr const char* kText =
        "ドライブ '/' の容量が不足しています。最低 1,024 バイトの空き容量が必要です。\n"
        "新しいディスクを挿入するか、空き容量を確保してください。";
    static constexpr const char* kCaption = "空き容量が不足しています";
    static constexpr unsigned kStyle = platform::MB_RETRYCANCEL | platform::MB_ICONWARNING;

protected:
    // Waits for the gate without looking at any request to stop, so a test has to open the gate
    // before something waits for this thread. Synchronize runs the box on the main thread while
    // the worker waits, which puts the box inside whatever the main thread is doing at that time.
    void Run() override {
        while (!converterEnded_->IsOpen()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Synchronize([] { platform::ShowMessageBox(kText, kCaption, kStyle); });
    }

private:
    std::shared_ptr<TStandInGate> converterEnded_;
};

class QuestionAtTheEndThreads : public TStandInTaskThreads {
public:
    ThreadPtr<TTranscodeThread> NewTranscodeThread(const TEncodeTask& job) override {
        return ThreadPtr<TTranscodeThread>(NewThread<QuestionAtTheEndTranscodeThread>(job, converterEnded));
    }

    // Shared with the worker, so the gate lives as long as either side still uses it.
    std::shared_ptr<TStandInGate> converterEnded = std::make_shared<TStandInGate>();
};

TEST_F(TaskListWindowTest, ATickWhileAStepShowsABoxTakesNoSecondStep) {
    // Create() offers the standard factories only, so the window is built here. The fixture's
    // threads member stays null, and the gate is reached through this pointer, which the window
    // owns.
    auto* questionThreads = new QuestionAtTheEndThreads;
    form.reset(new TTranscodingForm(nullptr, std::unique_ptr<TTaskThreadFactory>(questionThreads)));
    TranscodingForm = form.get();
    Select("PC MP4 (H.264/AAC)");
    WriteTextFile(folders / "clip.flv", "FLV");
    std::filesystem::create_directories(folders / "pc");
    // A local file needs no download, so this task goes to its conversion while the download slot
    // stays free for the second one.
    Drop({File(folders / "clip.flv")});
    std::shared_ptr<TTask> converting = Tasks().front();
    Manager().StartTask(&converting->Id);
    TickUntil([&] { return converting->State == tsConverting; });

    Select("ダウンロードのみ");
    Drop({QUrl(QString::fromStdString(kWatchUrl))});
    const std::shared_ptr<TTask> waiting = Tasks().back();
    Manager().StartTask(&waiting->Id);
    // Starting merely queues the download; a tick has to take it up. That makes this state the
    // sign of whether a nested tick did any work.
    ASSERT_EQ(waiting->State, tsWaitDownload);
    // The id is copied because the next line gives up this test's hold on the task. Otherwise the
    // removal would not destroy it and would not wait for its thread.
    const TGuid convertingId = converting->Id;
    converting.reset();  // the removal ends the task and waits for its thread
    Manager().StopTask(&convertingId, true);
    // Opened before the tick, as the removal waits for the thread on the main thread. The worker's
    // question is then answered from inside that wait.
    questionThreads->converterEnded->Open();

    bool nestedTick = false;
    ExpectMessageBox(QuestionAtTheEndTranscodeThread::kText, QuestionAtTheEndTranscodeThread::kCaption,
                     QuestionAtTheEndTranscodeThread::kStyle, platform::IDCANCEL, [&] {
                         // Runs while the box is open, in the middle of the outer tick, as the
                         // real timer could. It must return without starting the waiting download.
                         form->tmTickTimer(form->tmTick);
                         nestedTick = true;
                         EXPECT_EQ(waiting->State, tsWaitDownload) << "the nested tick started a task";
                     });
    form->tmTickTimer(form->tmTick);
    EXPECT_TRUE(nestedTick);
    // The outer tick finished its work after the box: the converted task's row is gone and the
    // waiting download has been taken up.
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_NE(waiting->State, tsWaitDownload) << "the outer step went on";
}

TEST_F(TaskListWindowTest, DestroyingTheWindowEndsItsRunningTasks) {
    Create();
    Select("PC MP4 (H.264/AAC)");
    // Workers still reporting while the window goes: their reports reach tasks being destroyed.
    for (int i = 0; i < 1000; ++i) {
        // Gives each worker a thousand reports, from 0 to 999 of 1000, so that some are likely
        // still on their way when the window is destroyed.
        threads->Downloads.Default.Progress.emplace_back(i, 1000);
        threads->Conversions.Default.Progress.emplace_back(i, 1000);
    }
    WriteTextFile(folders / "clip.flv", "FLV");
    std::filesystem::create_directories(folders / "pc");
    // The same file twice makes two conversion tasks, at index 0 and 1; the download below is
    // index 2. The wait needs a running conversion and a running download and asks nothing of the
    // second conversion.
    Drop({File(folders / "clip.flv"), File(folders / "clip.flv")});
    Drop({QUrl(QString::fromStdString(kWatchUrl))});
    for (const auto& task : Tasks()) Manager().StartTask(&task->Id);
    std::vector<std::shared_ptr<TTask>> tasks = Tasks();
    TickUntil([&] { return tasks[0]->State == tsConverting && tasks[2]->State == tsDownloading; });
    Show();
    // Weak pointers watch the tasks without keeping them alive. The strong ones are cleared before
    // the window goes, so a task that has not expired afterwards is still held by something other
    // than this test.
    const std::vector<std::weak_ptr<TTask>> gone(tasks.begin(), tasks.end());
    tasks.clear();
    form.reset();
    TranscodingForm = nullptr;
    for (const auto& task : gone) EXPECT_TRUE(task.expired());
}

}  // namespace
