/*
 * Tests how the movie manager window moves files between its local pane and its device pane,
 * through the two arrow buttons and through drags. A fixture builds the program's windows on
 * scratch folders and a made-up drive, then each test writes files, lists the panes, selects rows
 * and calls the button or drag handlers directly. The results are read from the disk and from the
 * requests in the transcoding window's task list, where movies that need converting end up instead
 * of being copied. Local files have to be written before the pane is listed, because selection
 * works on rows and not on paths.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "app/foundation/ConfigManager.h"
#include "app/foundation/MemoryImage.h"
#include "app/tasks/Task.h"
#include "app/ui/FormMain.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/ProgramEntry.h"
#include "app/ui/controls/KxDropDownEdit.h"
#include "app/ui/controls/KxPaintButton.h"
#include "app/ui/devices/FormMovieManager.h"
#include "common/SettingsFolder.h"
#include "platform/fs/DiskSpace.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/Timer.h"
#include "platform/process/ProgramPath.h"
#include "platform/text/Encoding.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/ParamStr.h"
#include "tests/app/ui/MovieManagerTestSupport.h"
#include "tests/app/ui/TestFormats.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/DriveTable.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/Mp4Maker.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace fs = std::filesystem;

namespace {

// The mark a tree puts on its own drags. It has to match the program's spelling exactly, since a
// test compares the whole format list with it.
constexpr const char* kDragFormat = "application/x-orbitclip-moviemanager";

// Task requests hold wide strings while the tests build their paths in UTF-8, so expected values
// are converted before comparing.
std::wstring W(const std::string& text) { return platform::Utf8ToWide(text); }

// The program's windows as the entry makes them, the task list starting nothing; the movie
// manager's local pane over a PSP folder below the test's home and its device pane over a removable
// vfat drive, both listed.
class MovieTransferTest : public testing::Test {
protected:
    // The order matters: stored lists are removed and the program folder, format file and command
    // line are set before the windows are created. The form pointers and the format list are used
    // only after that.
    MovieTransferTest() {
        const std::wstring settings = GetSettingsFolder().Text();
        for (const wchar_t* file : {L"Downloads.db", L"Schedules.db", L"LiveSchedules.db"}) {
            // Tests compare exact task counts, so lists stored by an earlier run must not carry
            // over. Removing a file that does not exist is no error here.
            fs::remove(platform::WideToUtf8(settings + file));
        }
        platform::SetProgramFolderForTesting(program.path());
        WriteTextFile(program / "Transcoding.ini", kFormats);
        platform::SetCommandLineForTesting({"orbitClip3", "/nosplash"});
        CreateProgramWindows(application);
        // With automatic starting off, a queued task stays in the list, where a test can read its
        // request.
        GetConfigManager()->Config.Download.AutoStartTask = false;
        TranscodingForm->tmTick->SetEnabled(false);
        // An empty name yields the folder itself with its trailing slash, ending in "psp/". The
        // folder is created right after, so the local pane has something to list.
        GetConfigManager()->Config.Dirs.Psp = Psp("");
        fs::create_directories(Psp(""));
        form = MovieManagerForm;
        SelectFormat(kPspFormat);
    }
    // The free-space source is cleared first because a test may have installed one that refers to
    // its own local variables, which are gone by now. The command line and program folder are
    // reset only after the shutdown.
    ~MovieTransferTest() override {
        platform::SetFreeBytesSourceForTesting({});
        application.Shutdown();
        platform::SetCommandLineForTesting({});
        platform::SetProgramFolderForTesting("");
    }

    // Plain concatenation after "psp/", so "sub/m.mp4" reaches into a subfolder and a trailing
    // slash in the name is kept.
    std::string Psp(const std::string& name) const { return home / ("psp/" + name); }
    // Reads the mount point from the drive table, so it may be called only after Attach has
    // created it.
    std::string Video(const std::string& name) const { return drives->MountPoint(0) + "/VIDEO/" + name; }

    // The drive with the given files below its root, chosen by the manager's tick; both panes
    // listed.
    void Attach(std::vector<std::string> files = {"VIDEO/"}) {
        // A trailing slash in an entry makes a folder and its absence makes a file: "VIDEO/" is
        // the folder that copies go to, "VIDEO" a file of that name.
        drives = std::make_unique<DriveTableScope>(
            home / "drives", std::vector<DriveRow>{{.bus = "usb", .mountPoint = "card", .files = std::move(files)}});
        // The tick handler is called directly, so the new drive is noticed at once instead of
        // after a timer interval.
        form->tmTickTimer(form->tmTick);
        ListLocalFolder(*form);
    }
    // Needed after files are written to the drive behind the manager's back, since Attach has
    // listed the panes by then. Pane 0 is the local one and pane 1 the device.
    void List() {
        form->RefreshPane(0);
        form->RefreshPane(1);
    }

    static void SelectFormat(const char* title) {
        const TStringList& items = TranscodingForm->cmbVideoFormat->GetItems();
        for (int i = 0; i < items.Count(); ++i) {
            // The first matching title wins; returning here keeps the loop from reaching the
            // failure below.
            if (items[i] == title) return TranscodingForm->cmbVideoFormat->SetItemIndex(i);
        }
        FAIL() << "no format " << title;
    }
    // Replaces the previous selection with the named rows. A missing row fails the test, but the
    // assertion leaves only this helper, so the calling test runs on.
    void Select(TVirtualList* tree, const std::vector<std::string>& names, TVirtualNode* parent = nullptr) {
        tree->ClearSelection();
        for (const std::string& name : names) {
            TVirtualNode* node = RowNamed(*form, tree, name, parent);
            ASSERT_NE(node, nullptr) << name;
            tree->SetSelected(node, true);
        }
    }
    TVirtualNode* Row(TVirtualList* tree, const std::string& name, TVirtualNode* parent = nullptr) {
        return RowNamed(*form, tree, name, parent);
    }
    // Calls the handler in place, without a mouse event. The handler has finished when this
    // returns, so a test can look at the disk right away.
    static void Click(TKxPaintButton* button) {
        ASSERT_TRUE(button->isEnabled());
        button->OnClick(button);
    }
    // Returns a copy of the list, so a test holds a steady snapshot whose shared pointers keep the
    // tasks alive.
    static std::vector<std::shared_ptr<TTask>> Tasks() { return TranscodingForm->GetTaskManager().Tasks; }

    // The drag over `target` and, when it is accepted, the drop, as the trees hand them on.
    struct DragResult {
        // These defaults are also the answer when the source tree supplies no drag data at all:
        // refused, with nothing done.
        bool accepted = false;
        Qt::DropAction effect = Qt::IgnoreAction;
    };
    // Takes the data from the source's current selection, so Select has to come first. A null drop
    // target stands for the folder the target pane shows.
    DragResult Drag(TVirtualList* source, TVirtualList* target, TVirtualNode* dropTarget,
                    Qt::KeyboardModifiers shift = Qt::NoModifier) {
        const std::unique_ptr<QMimeData> data = source->CreateDragData();
        if (!data) return {};
        return Drop(*data, source, target, dropTarget, shift);
    }
    // Separate from Drag so that a test can pass altered data, or a null source for a drag that
    // comes from no tree of this program.
    DragResult Drop(const QMimeData& data, QObject* source, TVirtualList* target, TVirtualNode* dropTarget,
                    Qt::KeyboardModifiers shift = Qt::NoModifier) {
        DragResult result;
        // One variable runs through both handlers: it starts as copy, the drag-over may change it,
        // and the drop receives that value and may change it again. The caller sees what is left
        // at the end.
        result.effect = Qt::CopyAction;
        form->vstBothDragOver(target, source, data, shift, dropTarget, result.effect, result.accepted);
        if (result.accepted) form->vstBothDragDrop(target, source, data, shift, dropTarget, result.effect);
        return result;
    }

    // Members are built in this order before the constructor body runs and destroyed in reverse,
    // so the application exists before any window and the drive table goes before the application.
    FreshRegistry registry;
    HostOverrideScope noHosts{{}};
    ScratchFolder program;
    ScratchFolder home{std::getenv("HOME")};
    TGuiApplication application;
    std::unique_ptr<DriveTableScope> drives;
    TMovieManagerForm* form = nullptr;
};

// --- The arrows ---------------------------------------------------------------------------------

TEST_F(MovieTransferTest, TheRightArrowCopiesPspReadyMoviesWithTheirThumbnailsAndConvertsTheRest) {
    // The baseline clip can be played as it is and takes the copy path, while the high-profile
    // clip and the FLV must become tasks.
    fs::copy_file(SharedClips().baseline, Psp("a.mp4"));
    WriteJpeg(Psp("a.jpg"));
    WriteTextFile(Psp("a.xml"), "<comments/>");
    fs::copy_file(SharedClips().high, Psp("b.mp4"));
    WriteTextFile(Psp("c.flv"), "FLV");
    Attach();
    Select(form->vstLocal, {"a.mp4", "b.mp4", "c.flv"});
    Click(form->pbtnLocalToPsp);

    EXPECT_TRUE(fs::exists(Video("a.mp4")));
    EXPECT_TRUE(fs::exists(Video("a.jpg")));
    EXPECT_FALSE(fs::exists(Video("a.xml"))) << "no comments go to the device";
    EXPECT_FALSE(fs::exists(Video("b.mp4")));
    EXPECT_FALSE(fs::exists(Video("c.flv")));
    EXPECT_TRUE(fs::exists(Psp("a.mp4"))) << "copied, not moved";

    const auto tasks = Tasks();
    // Three rows are selected and one is copied, which leaves exactly two tasks, in the order b,
    // c.
    ASSERT_EQ(tasks.size(), 2u);
    const char* titles[] = {"b", "c"};
    const char* inputs[] = {"b.mp4", "c.flv"};
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const TTaskRequest& request = tasks[i]->Request;
        EXPECT_EQ(request.Title, W(titles[i]));
        EXPECT_EQ(request.InputFile, W(Psp(inputs[i])));
        EXPECT_TRUE(request.LocalFile);
        // The converted file is to land in the same VIDEO folder on the device that the direct
        // copy went to.
        EXPECT_EQ(request.OutputFolder, W(Video("")));
        EXPECT_TRUE(request.UseWorkFolder);
        EXPECT_TRUE(request.NoAutoCopy);
        EXPECT_EQ(request.Format.Title, kPspFormat);
    }
}

// What the program converted for a PSP, with the shipped format and the real converter, is ready
// for one: the manager shows it so and the arrow copies it with its thumbnail as it is.
TEST_F(MovieTransferTest, AMovieConvertedWithAPspFormatIsPspReadyAndTheRightArrowCopiesItWithItsThumbnail) {
    // The converter runs as a separate program and must finish before Attach, because the local
    // pane is listed there and has to find clip.mp4 and clip.jpg.
    const std::string clip = home / "clip.flv";
    const ProgramResult made = MakeFlvWithMp3(clip);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const ProgramResult run =
        RunProgram({TASK_RUN, "--format", "PSP 480x272 (H.264/AAC)", "--local", clip, home / "downloads", Psp("")},
                   std::chrono::seconds(120));
    ASSERT_EQ(run.exitCode, 0) << run.output;

    Attach();
    TVirtualNode* row = Row(form->vstLocal, "clip.mp4");
    ASSERT_NE(row, nullptr) << run.output;
    // The row's data must show both readiness and the thumbnail found beside the movie, since the
    // arrow relies on them to copy instead of queueing a task.
    const TMovieData& movie = *form->GetMovieData(form->vstLocal, row);
    EXPECT_TRUE(movie.PspReady);
    EXPECT_EQ(movie.ThumbnailPath, Psp("clip.jpg"));
    ASSERT_TRUE(movie.Thumbnail);
    EXPECT_EQ(movie.Thumbnail->Image.size(), QSize(160, 120));

    Select(form->vstLocal, {"clip.mp4"});
    Click(form->pbtnLocalToPsp);
    EXPECT_TRUE(Tasks().empty()) << "nothing is converted again";
    for (const char* name : {"clip.mp4", "clip.jpg"}) {
        ASSERT_TRUE(fs::exists(Video(name))) << name;
        // Compares the contents and not just the names, so a converted or shortened copy would
        // fail.
        EXPECT_EQ(ReadTextFile(Video(name)), ReadTextFile(Psp(name))) << name;
    }
}

// The ready movie a.mp4 stays behind too: one selected movie that needs converting stops the whole
// transfer while the chosen format is not a PSP one.
TEST_F(MovieTransferTest, WithoutAPspFormatNothingIsConvertedOrCopiedAndTheMainWindowComesForward) {
    fs::copy_file(SharedClips().baseline, Psp("a.mp4"));
    WriteJpeg(Psp("a.jpg"));
    fs::copy_file(SharedClips().high, Psp("b.mp4"));
    Attach();
    SelectFormat(kPcFormat);
    Select(form->vstLocal, {"a.mp4", "b.mp4"});
    // The expectation is set before the click because the box opens inside the click handler. Its
    // callback runs while the box is up and waits for the main window to become active.
    ExpectMessageBox("PSP向けの変換フォーマットを選択してください。", "PSP用の変換が必要です",
                     platform::MB_ICONINFORMATION | platform::MB_OK, platform::IDOK,
                     [] { EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == MainForm; })); });
    Click(form->pbtnLocalToPsp);
    EXPECT_TRUE(Tasks().empty());
    EXPECT_FALSE(fs::exists(Video("a.mp4")));
}

TEST_F(MovieTransferTest, TheLeftArrowCopiesIntoTheFolderOfTheFirstLocalRowOrThePaneFolder) {
    fs::create_directories(Psp("sub"));
    WriteTextFile(Psp("z.flv"), "");
    Attach({"VIDEO/", "VIDEO/m.flv", "VIDEO/m.jpg", "VIDEO/m.xml", "VIDEO/n.flv"});
    List();
    // Selected in the other order; the folder comes first in the tree.
    Select(form->vstLocal, {"z.flv", "sub"});
    Select(form->vstPsp, {"m.flv"});
    Click(form->pbtnPspToLocal);
    // Towards the local pane the comments file travels with the movie, unlike the copy to the
    // device.
    for (const char* name : {"m.flv", "m.jpg", "m.xml"}) EXPECT_TRUE(fs::exists(Psp("sub/") + name)) << name;
    EXPECT_FALSE(fs::exists(Psp("m.flv")));

    // With no local row selected there is no folder to aim at, so the file goes into the folder
    // the pane shows.
    form->vstLocal->ClearSelection();
    Select(form->vstPsp, {"n.flv"});
    Click(form->pbtnPspToLocal);
    EXPECT_TRUE(fs::exists(Psp("n.flv")));
    EXPECT_TRUE(fs::exists(Video("n.flv"))) << "copied, not moved";
}

TEST_F(MovieTransferTest, ACopyNeedsRoomForAllOfItOnTheTarget) {
    fs::copy_file(SharedClips().baseline, Psp("a.mp4"));
    WriteJpeg(Psp("a.jpg"));
    Attach();
    // The space needed counts the thumbnail as well as the movie. One byte less than the sum is
    // refused and exactly the sum is enough.
    const std::uint64_t total = fs::file_size(Psp("a.mp4")) + fs::file_size(Psp("a.jpg"));
    std::uint64_t free = total - 1;
    // The variable is captured by reference, so assigning to it later changes the answer without
    // installing a new source.
    platform::SetFreeBytesSourceForTesting([&](const std::string&) { return free; });
    Select(form->vstLocal, {"a.mp4"});
    ExpectMessageBox("転送先の空き容量が足りません。", "エラー", platform::MB_ICONWARNING | platform::MB_OK,
                     platform::IDOK);
    Click(form->pbtnLocalToPsp);
    // The check comes before any copying: not even the thumbnail, which would have fitted, is left
    // on the device.
    EXPECT_FALSE(fs::exists(Video("a.mp4")));
    EXPECT_FALSE(fs::exists(Video("a.jpg")));

    free = total;
    // The selection survives the refused copy, so the same click now succeeds without selecting
    // again.
    Click(form->pbtnLocalToPsp);
    EXPECT_TRUE(fs::exists(Video("a.mp4")));
    EXPECT_TRUE(fs::exists(Video("a.jpg")));
}

TEST_F(MovieTransferTest, ATargetFolderThatCannotBeMadeIsReported) {
    fs::copy_file(SharedClips().baseline, Psp("a.mp4"));
    WriteJpeg(Psp("a.jpg"));
    Attach({"VIDEO"});  // a file where the folder belongs
    Select(form->vstLocal, {"a.mp4"});
    ExpectMessageBox("転送先のフォルダを作成できません。", "フォルダを作成できません", kErrorBox, platform::IDOK);
    Click(form->pbtnLocalToPsp);
    // The file in the way is left as it was, neither deleted nor replaced by a folder.
    EXPECT_TRUE(fs::is_regular_file(drives->MountPoint(0) + "/VIDEO"));
}

TEST_F(MovieTransferTest, AFolderIsCopiedWholeAndATakenNameStopsTheCopy) {
    // The folder holds a movie a PSP cannot play, a text file and a nested FLV. Selected on their
    // own, the movies would be queued for conversion; inside a folder they are copied as they are.
    fs::create_directories(Psp("sub/deeper"));
    fs::copy_file(SharedClips().high, Psp("sub/m.mp4"));
    WriteTextFile(Psp("sub/notes.txt"), "notes");
    WriteTextFile(Psp("sub/deeper/x.flv"), "FLV");
    WriteTextFile(Psp("taken.flv"), "old");
    Attach({"VIDEO/", "VIDEO/taken.flv"});
    // The two files of the same name get different contents, so the last check can tell whether
    // the local one was overwritten.
    WriteTextFile(Video("taken.flv"), "new");
    Select(form->vstLocal, {"sub"});
    Click(form->pbtnLocalToPsp);
    for (const char* name : {"sub/m.mp4", "sub/notes.txt", "sub/deeper/x.flv"}) {
        EXPECT_TRUE(fs::exists(Video(name))) << name;
    }
    EXPECT_TRUE(Tasks().empty()) << "a folder is copied as it is";

    form->vstLocal->ClearSelection();
    Select(form->vstPsp, {"taken.flv"});
    ExpectMessageBox(kFailedText, "エラー", kErrorBox, platform::IDOK);
    Click(form->pbtnPspToLocal);
    EXPECT_EQ(ReadTextFile(Psp("taken.flv")), "old");
}

// The copy runs behind the busy window while the program's timers run.
TEST_F(MovieTransferTest, ALargeCopyShowsTheBusyWindowWhileTheMainWindowsTimersRun) {
    Attach({"VIDEO/"});
    const std::string big = Video("big.flv");
    const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Sets the length to 128 MiB (134,217,728 bytes) without writing any data, which gives a copy
    // long enough for timer ticks to fall within it.
    ASSERT_EQ(ftruncate(fd, 128LL << 20), 0);
    close(fd);
    // Reports 1 TiB free, so the space check passes whatever the test machine really has.
    platform::SetFreeBytesSourceForTesting([](const std::string&) { return std::uint64_t(1) << 40; });
    List();
    Select(form->vstPsp, {"big.flv"});

    TTimer timer(MainForm);
    timer.SetInterval(10);
    int ticks = 0;
    std::vector<std::string> seen;
    timer.OnTimer = [&](QObject*) {
        ++ticks;
        const QWidget* modal = QApplication::activeModalWidget();
        // A tick may fall outside the time the busy window is up; it is counted but records
        // nothing.
        if (!modal) return;
        seen.push_back(modal->objectName().toStdString() + " " + modal->windowTitle().toStdString() + " " +
                       (modal->windowModality() == Qt::ApplicationModal ? "application-modal" : "other"));
    };
    Click(form->pbtnPspToLocal);
    // The callback refers to local variables that are destroyed before the timer, so it is stopped
    // as soon as the copy is done.
    timer.SetEnabled(false);
    EXPECT_GT(ticks, 0);
    // The tick count alone shows that timers ran; an entry here shows that one ran while a modal
    // window was open.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "TransferBusyWindow orbitClip3 application-modal");
    // The busy window must be gone when the click returns, or it would go on blocking the main
    // window.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(fs::file_size(Psp("big.flv")), 128ULL << 20);
}

// --- Drags --------------------------------------------------------------------------------------

TEST_F(MovieTransferTest, ADragCarriesTheMarkAndTheSelectedFilesWithTheirCompanions) {
    fs::copy_file(SharedClips().high, Psp("a.mp4"));
    WriteJpeg(Psp("a.jpg"));
    WriteTextFile(Psp("a.xml"), "<comments/>");
    ListLocalFolder(*form);
    Select(form->vstLocal, {"a.mp4"});
    std::unique_ptr<QMimeData> data = form->vstLocal->CreateDragData();
    ASSERT_TRUE(data);
    // The mark comes first and the file list second. The mark carries no data, so its presence
    // alone identifies the drag.
    EXPECT_EQ(data->formats(), (QStringList{kDragFormat, "text/uri-list"}));
    EXPECT_TRUE(data->data(kDragFormat).isEmpty());
    QList<QUrl> files;
    for (const char* name : {"a.mp4", "a.jpg", "a.xml"})
        files.append(QUrl::fromLocalFile(QString::fromStdString(Psp(name))));
    EXPECT_EQ(data->urls(), files);

    form->vstLocal->ClearSelection();
    // An empty selection still gives a data object, holding just the mark, and not a null pointer.
    data = form->vstLocal->CreateDragData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->formats(), QStringList{kDragFormat}) << "no file list without files";
}

TEST_F(MovieTransferTest, WithinAPaneRowsMoveButNotIntoTheFolderTheyLieIn) {
    fs::create_directories(Psp("sub"));
    fs::create_directories(Psp("other"));
    fs::copy_file(SharedClips().high, Psp("a.mp4"));
    WriteJpeg(Psp("a.jpg"));
    WriteTextFile(Psp("a.xml"), "<comments/>");
    ListLocalFolder(*form);
    TVirtualList* tree = form->vstLocal;

    Select(tree, {"a.mp4"});
    // A null target means the pane's own folder, where a.mp4 already lies, so the move would
    // change nothing and is refused.
    EXPECT_FALSE(Drag(tree, tree, nullptr).accepted) << "onto its own folder";
    EXPECT_FALSE(Drag(tree, tree, Row(tree, "a.mp4")).accepted) << "onto itself";
    Select(tree, {"sub"});
    EXPECT_FALSE(Drag(tree, tree, Row(tree, "sub")).accepted) << "a folder onto itself";
    EXPECT_FALSE(Drag(tree, tree, nullptr).accepted) << "a folder onto the folder it lies in";

    Select(tree, {"a.mp4"});
    // Within one pane the plain drag moves without Shift, and the thumbnail and comments go along.
    const DragResult moved = Drag(tree, tree, Row(tree, "sub"), Qt::NoModifier);
    EXPECT_TRUE(moved.accepted);
    EXPECT_EQ(moved.effect, Qt::MoveAction);
    for (const char* name : {"a.mp4", "a.jpg", "a.xml"}) {
        EXPECT_TRUE(fs::exists(Psp("sub/") + name)) << name;
        EXPECT_FALSE(fs::exists(Psp(name))) << name;
    }

    Select(tree, {"sub"});
    // The folder is moved with its contents, so the movie moved into it above is now two levels
    // down.
    EXPECT_TRUE(Drag(tree, tree, Row(tree, "other")).accepted);
    EXPECT_TRUE(fs::exists(Psp("other/sub/a.mp4")));
}

TEST_F(MovieTransferTest, FromThePaneBesideRowsAreCopiedOrWithShiftMoved) {
    fs::copy_file(SharedClips().baseline, Psp("a.mp4"));
    WriteJpeg(Psp("a.jpg"));
    WriteTextFile(Psp("x.flv"), "FLV");
    Attach({"VIDEO/", "VIDEO/dir/"});
    TVirtualList* local = form->vstLocal;
    TVirtualList* psp = form->vstPsp;

    Select(local, {"a.mp4"});
    // Between panes the plain drag copies. The row under the drag chooses the folder, here dir
    // inside VIDEO.
    const DragResult copied = Drag(local, psp, Row(psp, "dir"));
    EXPECT_TRUE(copied.accepted);
    EXPECT_EQ(copied.effect, Qt::CopyAction);
    EXPECT_TRUE(fs::exists(Video("dir/a.mp4")));
    EXPECT_TRUE(fs::exists(Video("dir/a.jpg")));
    EXPECT_TRUE(fs::exists(Psp("a.mp4")));

    // The selection is still a.mp4. Shift turns the copy into a move, and the null target sends it
    // to VIDEO itself.
    const DragResult moved = Drag(local, psp, nullptr, Qt::ShiftModifier);
    EXPECT_EQ(moved.effect, Qt::MoveAction);
    EXPECT_TRUE(fs::exists(Video("a.mp4")));
    EXPECT_FALSE(fs::exists(Psp("a.mp4")));

    // Back from the device: the rule of the local pane, everything as it is.
    List();
    Select(psp, {"a.mp4"});
    EXPECT_EQ(Drag(psp, local, nullptr).effect, Qt::CopyAction);
    // The local movie was gone after the move, so finding it again proves that the drag back
    // brought it.
    EXPECT_TRUE(fs::exists(Psp("a.mp4")));
    EXPECT_TRUE(fs::exists(Psp("a.jpg")));
}

TEST_F(MovieTransferTest, AMovieAPspCannotPlayDraggedWithinTheDeviceIsConvertedIntoTheDropFolder) {
    Attach({"VIDEO/", "VIDEO/dir/"});
    // Written after Attach, because the path needs the drive, and therefore listed by the extra
    // List call.
    fs::copy_file(SharedClips().high, Video("b.mp4"));
    List();
    Select(form->vstPsp, {"b.mp4"});
    const DragResult result = Drag(form->vstPsp, form->vstPsp, Row(form->vstPsp, "dir"));
    EXPECT_TRUE(result.accepted);
    // A drag within a pane would normally move the file, but this one is queued instead: the
    // original stays as the task's input and the drop folder becomes its output.
    EXPECT_TRUE(fs::exists(Video("b.mp4")));
    EXPECT_FALSE(fs::exists(Video("dir/b.mp4")));
    const auto tasks = Tasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks.front()->Request.InputFile, W(Video("b.mp4")));
    EXPECT_EQ(tasks.front()->Request.OutputFolder, W(Video("dir/")));
}

TEST_F(MovieTransferTest, TheDevicePaneWithoutDriveRefusesEveryDrag) {
    WriteTextFile(Psp("x.flv"), "FLV");
    ListLocalFolder(*form);
    Select(form->vstLocal, {"x.flv"});
    // Attach is not called here, so the device pane has no folder, and a drop would have nowhere
    // to go.
    EXPECT_EQ(form->PaneFolder(1), L"");
    EXPECT_FALSE(Drag(form->vstLocal, form->vstPsp, nullptr).accepted);
}

// Files dragged in from another program are taken nowhere, and the program is told nothing was
// done, so that it keeps what it moved.
TEST_F(MovieTransferTest, OnlyDragsFromTheTreesAreTaken) {
    fs::copy_file(SharedClips().baseline, Psp("a.mp4"));
    WriteJpeg(Psp("a.jpg"));
    Attach({"VIDEO/"});
    Select(form->vstLocal, {"a.mp4"});
    const std::unique_ptr<QMimeData> fromTree = form->vstLocal->CreateDragData();
    ASSERT_TRUE(fromTree);
    QMimeData files;
    // Holds the same file list as the tree's drag but lacks the mark, as a drag from a file
    // manager would.
    files.setData("text/uri-list", fromTree->data("text/uri-list"));

    const DragResult outside = Drop(files, nullptr, form->vstPsp, nullptr, Qt::ShiftModifier);
    // The drag is accepted so that the drop handler runs and can answer with the ignore action,
    // even though Shift asks for a move.
    EXPECT_TRUE(outside.accepted);
    EXPECT_EQ(outside.effect, Qt::IgnoreAction);
    EXPECT_FALSE(fs::exists(Video("a.mp4")));
    EXPECT_TRUE(fs::exists(Psp("a.mp4")));

    Drop(*fromTree, nullptr, form->vstPsp, nullptr);
    EXPECT_FALSE(fs::exists(Video("a.mp4"))) << "the mark, yet from no tree";

    // The same data with a tree as its source is taken, which shows that the missing source alone
    // stopped the drop before.
    Drop(*fromTree, form->vstLocal, form->vstPsp, nullptr);
    EXPECT_TRUE(fs::exists(Video("a.mp4")));
    EXPECT_TRUE(fs::exists(Video("a.jpg")));
}

}  // namespace
