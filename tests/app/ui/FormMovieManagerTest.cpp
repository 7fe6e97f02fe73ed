#include <gtest/gtest.h>

#include <utime.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include "app/devices/MovieThumbnail.h"
#include "app/foundation/ConfigManager.h"
#include "app/foundation/Utility.h"
#include "app/ui/GdipImages.h"
#include "app/ui/SkinResource.h"
#include "app/ui/controls/KxDropDownEdit.h"
#include "app/ui/controls/KxPaintButton.h"
#include "app/ui/controls/KxUtf8Label.h"
#include "app/ui/devices/FormMovieManager.h"
#include "common/TimeConversion.h"
#include "platform/fs/FolderWatch.h"
#include "platform/gui/Timer.h"
#include "platform/text/Encoding.h"
#include "platform/text/PathText.h"
#include "platform/thread/MainThread.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "tests/app/ui/MovieManagerTestSupport.h"
#include "tests/support/DriveTable.h"
#include "tests/support/FailingOpener.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/LoopStallMeter.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "tests/support/WaitingFifo.h"

namespace fs = std::filesystem;

namespace {

// The longest wait for something the real folder watch has to bring about. The change timer runs
// at 1000 ms, so this allows about ten of its turns. The waits end as soon as their condition
// holds, so the full time is spent only when a test fails.
constexpr int kWatchBoundMs = 10000;

// The movie manager over a PSP folder and a download folder below the test's home, with fresh
// settings.
class MovieManagerTest : public testing::Test {
protected:
    // The order counts. The settings are loaded first, so that loading cannot replace the two
    // folders set after it; dirs is a reference into the live configuration, so the assignments
    // take effect at once. The form comes last and finds the settings and both folders in place.
    MovieManagerTest() {
        SkinResource.Load();
        GetConfigManager()->LoadSettings();
        TAppConfig::TDirs& dirs = GetConfigManager()->Config.Dirs;
        dirs.Psp = Psp("");
        dirs.Download = home / "download/";
        fs::create_directories(Psp(""));
        fs::create_directories(home / "download");
        form = MakeForm<TMovieManagerForm>(nullptr);
    }
    // The pixels per inch belong to the whole process, not to the form, so they are put back here
    // for the tests that follow. This body runs before the members are destroyed, while the form
    // still exists.
    ~MovieManagerTest() override { platform::SetScreenPixelsPerInch(96); }

    // The path of a name in the PSP folder. An empty name gives the folder itself with "/" at its
    // end, which is the form the settings, the path label and PaneFolder use, so those can be
    // compared with Psp("") directly.
    std::string Psp(const std::string& name) const { return home / ("psp/" + name); }

    // a.mp4 (PSP-ready, with a.jpg), b.mp4 (AVC High), c.flv, d.txt and sub/ holding m.mp4.
    void MakeStandardFolder() {
        // The baseline clip together with its .jpg makes a row that counts as PSP-ready; take the
        // .jpg away and the same clip shows as unconverted.
        fs::copy_file(SharedClips().baseline, Psp("a.mp4"));
        WriteJpeg(Psp("a.jpg"));
        fs::copy_file(SharedClips().high, Psp("b.mp4"));
        // Three bytes are no real movie, yet the row is expected in the listing, while d.txt
        // beside it is expected to be left out.
        WriteTextFile(Psp("c.flv"), "FLV");
        WriteTextFile(Psp("d.txt"), "text");
        fs::create_directories(Psp("sub"));
        fs::copy_file(SharedClips().high, Psp("sub/m.mp4"));
    }

    // Needed where a test clicks, grabs pixels or relies on the change timer, which is off while
    // the window is hidden. A failing ASSERT leaves this helper only; the calling test goes on.
    void Show() {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    TMovieData* Data(TVirtualList* tree, TVirtualNode* node) { return form->GetMovieData(tree, node); }

    // Without a parent these are the top-level rows, in the order shown. A folder's name comes
    // back with "/" at its end, as in "sub/", whereas Row is asked for the same folder as "sub".
    std::vector<std::string> Rows(TVirtualList* tree, TVirtualNode* parent = nullptr) {
        return RowNames(*form, tree, parent);
    }
    TVirtualNode* Row(TVirtualList* tree, const std::string& name, TVirtualNode* parent = nullptr) {
        return RowNamed(*form, tree, name, parent);
    }
    // Asks the form's own text handler for a cell, so the answer follows the row's data at the
    // moment of the call and needs no painting. The columns are 0 thumbnail, 1 name, 2 playing
    // time, 3 size and 4 modification time.
    std::string Text(TVirtualList* tree, TVirtualNode* node, int column) {
        std::wstring text;
        form->vstBothGetText(tree, node, column, ttNormal, text);
        return platform::WideToUtf8(text);
    }
    // The index is built from the node's position under the invisible root, so this works for
    // top-level rows, not for rows inside a folder. A row without an icon yields an empty QIcon,
    // whose key is 0.
    qint64 ImageKey(TVirtualList* tree, TVirtualNode* node) {
        const QModelIndex index = tree->model()->index(static_cast<int>(node->Index), 0, {});
        return tree->model()->data(index, Qt::DecorationRole).value<QIcon>().cacheKey();
    }
    static bool IsNoThumbnail(const TMovieData& data) {
        return data.Thumbnail && data.Thumbnail->Image == SkinResource.GetImage("Manager_NoThumbnail").GetImage();
    }

    // Members are destroyed in reverse order: the form goes first, while the scratch folder and
    // the registry it works on are still there. Moving the form above them would turn that round.
    FreshRegistry registry;
    ScratchFolder home{std::getenv("HOME")};
    FormPtr<TMovieManagerForm> form;
};

TEST_F(MovieManagerTest, HasTheDesignersControlsTreesAndMenu) {
    for (const char* name :
         {"lblLocalDisk", "lblPsp", "lblLocalPath", "lblPspPath", "cmbLocalFolder", "pbtnLocalDropDown", "cmbDrive",
          "pbtnDropDown", "vstLocal", "vstPsp", "pbtnPspToLocal", "pbtnLocalToPsp"}) {
        EXPECT_NE(form->findChild<QWidget*>(name), nullptr) << name;
    }
    EXPECT_EQ(form->lblLocalDisk->text().toStdString(), "ローカルディスク:");
    EXPECT_EQ(form->lblPsp->text().toStdString(), "PSPまたはメモリースティック:");
    EXPECT_EQ(form->cmbLocalFolder->text().toStdString(), "PSPフォルダ");
    // The edit shows the first item's text although no item is chosen yet. Choosing an index is
    // what starts a listing in the tests below.
    EXPECT_EQ(form->cmbLocalFolder->GetItemIndex(), -1);
    EXPECT_EQ(form->cmbLocalFolder->GetItems().Strings(),
              (std::vector<AnsiString>{"PSPフォルダ", "ダウンロードフォルダ"}));
    EXPECT_FALSE(form->pbtnPspToLocal->isEnabled());
    EXPECT_FALSE(form->pbtnLocalToPsp->isEnabled());
    EXPECT_EQ(form->pbtnLocalToPsp->size(), QSize(34, 50));
    EXPECT_EQ(form->tmTick->Interval(), 3000);
    // The tick for the drives runs from the start. The timer for folder changes starts with the
    // window's showing and stops with its hiding, so a hidden form does not refresh by itself.
    EXPECT_TRUE(form->tmTick->Enabled());
    EXPECT_EQ(form->tmFolderChangeNotify->Interval(), 1000);
    EXPECT_FALSE(form->tmFolderChangeNotify->Enabled());

    const char* captions[] = {"サムネイル", "名前", "再生時間", "サイズ", "更新日時"};
    const int widths[] = {100, 200, 80, 80, 10};
    for (TVirtualList* tree : {form->vstLocal, form->vstPsp}) {
        EXPECT_EQ(tree->DefaultNodeHeight(), 80);
        EXPECT_EQ(tree->Indent(), 25);
        EXPECT_EQ(tree->Header()->SortColumn(), 1);
        EXPECT_TRUE(tree->TreeOptions().AutoOptions & toAutoSort);
        EXPECT_TRUE(tree->TreeOptions().SelectionOptions & toMultiSelect);
        ASSERT_EQ(tree->Header()->ColumnCount(), 5);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(tree->Header()->Column(i)->Text(), captions[i]);
            EXPECT_EQ(tree->Header()->Column(i)->Width(), widths[i]);
            // The panes differ here: playing time and size stand to the right in the local pane,
            // while the device pane keeps all five columns to the left.
            const bool right = tree == form->vstLocal && (i == 2 || i == 3);
            EXPECT_EQ(tree->Header()->Column(i)->Alignment(), right ? taRightJustify : taLeftJustify) << i;
        }
    }

    std::vector<std::string> items;
    for (QAction* action : form->pmMenu->actions()) {
        // Hidden entries stay in the list with a mark, so the comparison covers the order, the
        // separators and the visibility in one go.
        items.push_back(
            action->isSeparator() ? "-" : action->text().toStdString() + (action->isVisible() ? "" : " (hidden)"));
    }
    EXPECT_EQ(items,
              (std::vector<std::string>{"新しいフォルダの作成(&N)", "-", "切り取り(&T) (hidden)", "コピー(&C) (hidden)",
                                        "貼り付け(&P) (hidden)", "削除(&D)", "名前の変更(&M)", "-", "再生(&P)"}));
}

TEST_F(MovieManagerTest, TheControlsAreArrangedForTheClientSize) {
    form->resize(760, 500);
    form->ArrangeControls();
    // The widths add up to the client's 760: 5 + 353 + 5 + 34 + 5 + 353 + 5, so each tree gets
    // (760 - 4 * 5 - 34) / 2 = 353. The trees end at 42 + 454 = 496, 4 above the bottom. The two
    // arrows with 14 between them reach from 212 to 326, whose middle, 269, is also the middle of
    // the trees.
    EXPECT_EQ(form->vstLocal->geometry(), QRect(5, 42, 353, 454));
    EXPECT_EQ(form->pbtnPspToLocal->geometry(), QRect(363, 212, 34, 50));
    EXPECT_EQ(form->pbtnLocalToPsp->geometry(), QRect(363, 276, 34, 50));
    EXPECT_EQ(form->vstPsp->geometry(), QRect(402, 42, 353, 454));
    EXPECT_EQ(form->lblLocalPath->geometry().left(), 5);
    EXPECT_EQ(form->lblLocalPath->width(), 353);
    EXPECT_EQ(form->lblPspPath->geometry().left(), 402);
    // The drop-down buttons end with the trees, the edits their frame's width before them.
    EXPECT_EQ(form->pbtnLocalDropDown->geometry().right(), form->vstLocal->geometry().right());
    EXPECT_EQ(form->pbtnDropDown->geometry().right(), form->vstPsp->geometry().right());
    // QRect::right() is the last column inside the rectangle, hence the 1 to get to its outer
    // edge; the 3 is the frame. The button covers the frame above and below the edit as well,
    // which makes it 6 higher.
    EXPECT_EQ(form->cmbDrive->geometry().right() + 1 + 3, form->pbtnDropDown->x());
    EXPECT_EQ(form->pbtnDropDown->height(), form->cmbDrive->height() + 6);
}

TEST_F(MovieManagerTest, ListsFoldersAndMoviesWithTheirThumbnailsAndTimes) {
    MakeStandardFolder();
    ListLocalFolder(*form);
    TVirtualList* tree = form->vstLocal;
    EXPECT_EQ(Rows(tree), (std::vector<std::string>{"sub/", "a.mp4", "b.mp4", "c.flv"}));
    EXPECT_EQ(form->lblLocalPath->Caption(), Psp(""));
    EXPECT_EQ(form->PaneFolder(0), platform::Utf8ToWide(Psp("")));

    TVirtualNode* a = Row(tree, "a.mp4");
    const TMovieData& movie = *Data(tree, a);
    EXPECT_TRUE(movie.PspReady);
    EXPECT_EQ(movie.PlayingTime, 2u);
    EXPECT_EQ(movie.Path, platform::Utf8ToWide(Psp("a.mp4")));
    EXPECT_EQ(movie.FileSystemPath, Psp("a.mp4"));
    EXPECT_EQ(movie.ThumbnailPath, Psp("a.jpg"));
    ASSERT_TRUE(movie.Thumbnail);
    EXPECT_EQ(movie.Thumbnail->Image.size(), QSize(160, 90));
    EXPECT_EQ(Text(tree, a, 0), "");
    EXPECT_EQ(Text(tree, a, 1), "a.mp4");
    EXPECT_EQ(Text(tree, a, 2), "2秒");
    EXPECT_EQ(Text(tree, a, 3), FormatMegaBytes(fs::file_size(Psp("a.mp4"))));
    EXPECT_EQ(Text(tree, a, 4), DateTimeToStr(movie.Modified));
    EXPECT_NE(Text(tree, a, 4), "");
    for (const char* name : {"b.mp4", "c.flv"}) {
        EXPECT_EQ(Text(tree, Row(tree, name), 2), "未変換") << name;
        EXPECT_TRUE(IsNoThumbnail(*Data(tree, Row(tree, name)))) << name;
    }

    TVirtualNode* sub = Row(tree, "sub");
    // A folder carries its name in column 0, where a movie has its picture, and leaves the name,
    // time and size cells empty. Renaming has to address column 0 for folders and column 1 for
    // movies for this reason.
    EXPECT_EQ(Text(tree, sub, 0), "sub");
    EXPECT_EQ(Text(tree, sub, 1), "");
    EXPECT_EQ(Text(tree, sub, 2), "");
    EXPECT_EQ(Text(tree, sub, 3), "");
    EXPECT_NE(Text(tree, sub, 4), "");
    EXPECT_EQ(Data(tree, sub)->Path, platform::Utf8ToWide(Psp("sub/")));
    // Rows set their own heights, 30 for a folder and 60 for a movie; the tree's default of 80
    // does not show on either.
    EXPECT_EQ(tree->NodeHeight(sub), 30);
    EXPECT_EQ(tree->NodeHeight(a), 60);

    // Not listed yet, yet expandable; the rows come with the expanding.
    ASSERT_EQ(tree->ChildCount(sub), 1u);
    // The one child of an unopened folder is a placeholder without data, there to make the folder
    // expandable. Expanding puts the real rows in its stead, so the count is 1 before and after,
    // first for the placeholder and then for m.mp4. Code that walks the rows must expect null
    // data.
    EXPECT_EQ(Data(tree, tree->GetFirstChild(sub)), nullptr);
    EXPECT_TRUE(tree->model()->hasChildren(tree->model()->index(static_cast<int>(sub->Index), 0, {})));
    tree->SetExpanded(sub, true);
    EXPECT_TRUE(tree->Expanded(sub));
    EXPECT_EQ(Rows(tree, sub), std::vector<std::string>{"m.mp4"});
    EXPECT_EQ(tree->ChildCount(sub), 1u);

    // The folder icons: closed, open while selected; movies have none.
    const std::vector<QIcon>& images = tree->Images();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(ImageKey(tree, sub), images[0].cacheKey());
    tree->SetSelected(sub, true);
    EXPECT_EQ(ImageKey(tree, sub), images[1].cacheKey());
    EXPECT_EQ(ImageKey(tree, a), 0);

    fs::remove(Psp("a.jpg"));
    ListLocalFolder(*form);
    // A full listing makes new rows, so a node pointer taken before it must be looked up again.
    // RefreshPane, in contrast, keeps the rows whose paths are still there.
    a = Row(tree, "a.mp4");
    EXPECT_EQ(Text(tree, a, 2), "未変換");
    EXPECT_TRUE(IsNoThumbnail(*Data(tree, a)));
    EXPECT_EQ(Data(tree, a)->ThumbnailPath, "");

    WriteTextFile(Psp("a.jpg"), "no picture");
    ListLocalFolder(*form);
    a = Row(tree, "a.mp4");
    EXPECT_TRUE(IsNoThumbnail(*Data(tree, a)));
    EXPECT_EQ(Data(tree, a)->ThumbnailPath, "");
}

// 160x90 into the first column (100 wide, indent 25) of a row 60 high: 75x42, 9 pixels down.
TEST_F(MovieManagerTest, TheThumbnailIsShrunkIntoItsCellAfterTheIndent) {
    fs::copy_file(SharedClips().high, Psp("a.mp4"));
    WriteJpeg(Psp("a.jpg"), QColor(0, 160, 0));
    Show();
    ListLocalFolder(*form);
    TVirtualList* tree = form->vstLocal;
    const QRect row = tree->GetDisplayRect(Row(tree, "a.mp4"));
    ASSERT_EQ(row.height(), 60);
    const QImage image = tree->viewport()->grab().toImage();
    // The picture was filled with (0, 160, 0). JPEG coding and shrinking shift the values a
    // little, so the test leaves room around each channel instead of comparing exactly. The y is
    // counted from the top of the row, the x from the edge of the viewport.
    const auto green = [&](int x, int y) {
        const QColor pixel = image.pixelColor(x, row.top() + y);
        return pixel.green() > 130 && pixel.red() < 40 && pixel.blue() < 40;
    };
    // The shrunk picture covers x from 25 to 99 and y from 9 to 50. The first two points lie one
    // pixel inside opposite corners, (26, 10) and (98, 49); the others lie just outside, at x 23
    // and at y 7 and 52.
    EXPECT_TRUE(green(25 + 1, 9 + 1));
    EXPECT_TRUE(green(25 + 73, 9 + 40));
    EXPECT_FALSE(green(25 - 2, 30)) << "the indent stays free";
    EXPECT_FALSE(green(25 + 37, 9 - 2)) << "centred vertically";
    EXPECT_FALSE(green(25 + 37, 9 + 42 + 1));
}

TEST_F(MovieManagerTest, AFifoOrADeviceUnderAMoviesNameIsNotListedAndNotWaitedFor) {
    fs::copy_file(SharedClips().high, Psp("a.mp4"));
    // Reading /dev/zero has no end, and opening a FIFO for reading blocks until somebody opens it
    // for writing. A listing that looked into either to learn whether it is a movie would hang, so
    // the file's kind has to be checked before it is opened.
    fs::create_symlink("/dev/zero", Psp("zero.mp4"));
    fs::create_symlink("/dev/zero", Psp("zero.flv"));
    const WaitingFifo movie(Psp("fifo.mp4"));
    const WaitingFifo thumbnail(Psp("a.jpg"));
    ListLocalFolder(*form);
    TVirtualList* tree = form->vstLocal;
    ASSERT_EQ(Rows(tree), std::vector<std::string>{"a.mp4"});
    EXPECT_TRUE(IsNoThumbnail(*Data(tree, Row(tree, "a.mp4"))));
    EXPECT_EQ(movie.WaitedReaders(), 0);
    EXPECT_EQ(thumbnail.WaitedReaders(), 0);
}

// The bytes the calling thread has read from files so far, as the kernel counts them for it alone:
// what it did, whatever the build or the machine's load.
std::uint64_t BytesReadByThisThread() {
    // Each line of this file is a key and a number, which the loop takes in pairs until it meets
    // the one for bytes read. That figure includes reads served from the page cache, so a file
    // read earlier still counts when it is read again.
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    ADD_FAILURE() << "no count of the thread's reads";
    return 0;
}

// Beside each movie a ".jpg" that is no thumbnail: a sparse 2 GB file, a FIFO, a link to /dev/zero;
// and one real thumbnail, which shows that the pictures were read at all.
struct HostileThumbnails {
    // The folder must exist and end in "/", since the names are appended to it as they are. The
    // FIFO is made in the initializer, before the movies.
    explicit HostileThumbnails(const std::string& folder) : fifo(folder + "fifo.jpg") {
        for (const char* name : {"huge", "fifo", "zero", "fine"}) {
            fs::copy_file(SharedClips().high, folder + name + ".mp4");
        }
        WriteTextFile(folder + "huge.jpg", "");
        // Growing the empty file sets its length to 2 << 30 = 2147483648 bytes without writing any
        // of them, so it takes hardly any disk space but would cost a reader the full amount.
        fs::resize_file(folder + "huge.jpg", std::uintmax_t{2} << 30);
        fs::create_symlink("/dev/zero", folder + "zero.jpg");
        WriteJpeg(folder + "fine.jpg");
    }
    WaitingFifo fifo;
};

TEST_F(MovieManagerTest, AHugeOrEndlessJpgIsNoThumbnailInEveryListingAndNeverHoldsTheMainThread) {
    fs::create_directories(Psp("sub"));
    // The same set of files goes into the top folder and into sub/, so the listing made by
    // expanding a folder meets the awkward files too and not just the two panes.
    const HostileThumbnails top(Psp("")), below(Psp("sub/"));
    const PeakMemoryGrowth memory;
    // The cases run in this order for a reason: the last one expands sub/ in the device pane,
    // which the case before it has listed. A null parent stands for top-level rows.
    const struct {
        const char* listing;
        std::function<TVirtualNode*()> list;  // the parent of the movies' rows
        TVirtualList* tree;
    } cases[] = {
        {"local pane",
         [&] {
             // Waited for in the window's loop, whose turns the meter measures: the folder is read on
             // another thread, whose disk waits are no turn of the loop.
             form->RefreshLocalFolder();
             EXPECT_TRUE(QTest::qWaitFor(
                 [&] {
                     platform::CheckSynchronize();
                     return !form->LocalFolderPending();
                 },
                 30000));
             return nullptr;
         },
         form->vstLocal},
        {"device pane",
         [&] {
             form->EnumerateMovies(Psp(""), form->vstPsp, false, nullptr);
             return nullptr;
         },
         form->vstPsp},
        {"expanded folder",
         [&] {
             TVirtualNode* sub = Row(form->vstPsp, "sub");
             form->vstPsp->SetExpanded(sub, true);
             return sub;
         },
         form->vstPsp},
    };
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        // The count and the clock are taken before the listing and the meter lives around it. The
        // bytes are compared before the wait for the thumbnails, so they cover the listing call
        // itself, and reads by other threads do not enter this thread's count.
        const std::uint64_t read = BytesReadByThisThread();
        const LoopStallMeter meter;
        TVirtualNode* parent = c.list();
        EXPECT_TRUE(meter.NeverStalled()) << c.listing;
        // The huge one alone would cost the main thread a thumbnail's most bytes there.
        EXPECT_LT(BytesReadByThisThread() - read, kMaxThumbnailBytes) << c.listing << ": the main thread read a .jpg";
        WaitForThumbnails(*form);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << c.listing;
        for (const char* name : {"huge.mp4", "fifo.mp4", "zero.mp4"}) {
            TVirtualNode* row = Row(c.tree, name, parent);
            ASSERT_NE(row, nullptr) << c.listing << ": " << name;
            EXPECT_TRUE(IsNoThumbnail(*Data(c.tree, row))) << c.listing << ": " << name;
            EXPECT_EQ(Data(c.tree, row)->ThumbnailPath, "") << c.listing << ": " << name;
        }
        TVirtualNode* fine = Row(c.tree, "fine.mp4", parent);
        ASSERT_NE(fine, nullptr) << c.listing;
        ASSERT_TRUE(Data(c.tree, fine)->Thumbnail) << c.listing;
        EXPECT_EQ(Data(c.tree, fine)->Thumbnail->Image.size(), QSize(160, 90)) << c.listing;
    }
    EXPECT_EQ(top.fifo.WaitedReaders(), 0);
    EXPECT_EQ(below.fifo.WaitedReaders(), 0);
    // The bound is 256 MiB, an eighth of the huge file, so loading that file whole would break it.
    // The figure is checked only where the measurement says it means something.
    if (PeakMemoryGrowth::Meaningful()) {
        EXPECT_LT(memory.Bytes(), std::size_t{256} << 20);
    }
}

TEST_F(MovieManagerTest, NamesDifferingOnlyInCaseAreTwoRowsAlsoInAKeepListing) {
    fs::copy_file(SharedClips().high, Psp("Clip.mp4"));
    fs::copy_file(SharedClips().high, Psp("clip.mp4"));
    ListLocalFolder(*form);
    TVirtualList* tree = form->vstLocal;
    ASSERT_EQ(Rows(tree).size(), 2u);
    TVirtualNode* upper = Row(tree, "Clip.mp4");
    TVirtualNode* lower = Row(tree, "clip.mp4");
    // A refresh matches old rows to files by path. The pointers must come back unchanged and
    // unswapped: a match that ignored case would take one file's row for the other's.
    form->RefreshPane(0);
    EXPECT_EQ(Rows(tree).size(), 2u);
    EXPECT_EQ(Row(tree, "Clip.mp4"), upper);
    EXPECT_EQ(Row(tree, "clip.mp4"), lower);
}

TEST_F(MovieManagerTest, APaneWhoseFolderCannotBeListedIsEmptied) {
    MakeStandardFolder();
    ListLocalFolder(*form);
    ASSERT_EQ(form->vstLocal->RootNodeCount(), 4u);
    // Moving the folder away, rather than deleting its files, makes the listing itself fail. Rows
    // of files that can no longer be reached must not stay behind in that case.
    fs::rename(Psp(""), home / "moved");
    form->RefreshPane(0);
    EXPECT_EQ(form->vstLocal->TotalCount(), 0u);
    fs::create_directories(Psp(""));
    form->RefreshPane(0);
    EXPECT_EQ(form->vstLocal->TotalCount(), 0u) << "an empty folder lists nothing";
}

TEST_F(MovieManagerTest, ThePlayingTimeShowsOnPspReadyRowsOnly) {
    fs::copy_file(SharedClips().baseline, Psp("a.mp4"));
    WriteJpeg(Psp("a.jpg"));
    ListLocalFolder(*form);
    TVirtualList* tree = form->vstLocal;
    TVirtualNode* a = Row(tree, "a.mp4");
    // A reference into the row's own data. The cases write to it, and the next call of Text must
    // show the change without a new listing.
    TMovieData& data = *Data(tree, a);
    const struct {
        std::uint64_t seconds;
        bool ready;
        const char* text;
    } cases[] = {
        {45, true, "45秒"}, {3601, true, "1時間1秒"}, {7200, true, "2時間0秒"}, {0, true, ""}, {45, false, "未変換"}};
    for (const auto& c : cases) {
        data.PlayingTime = c.seconds;
        data.PspReady = c.ready;
        EXPECT_EQ(Text(tree, a, 2), c.text) << c.seconds;
    }
}

TEST_F(MovieManagerTest, HeaderClicksSortAndFoldersStayOnTop) {
    for (const auto& [name, bytes] :
         {std::pair{"small.flv", 10}, std::pair{"large.flv", 5000}, std::pair{"mid.flv", 300}}) {
        WriteTextFile(Psp(name), std::string(bytes, 'x'));
    }
    fs::create_directories(Psp("zfolder"));
    fs::create_directories(Psp("Afolder"));
    Show();
    ListLocalFolder(*form);
    TVirtualList* tree = form->vstLocal;
    EXPECT_EQ(Rows(tree), (std::vector<std::string>{"Afolder/", "zfolder/", "large.flv", "mid.flv", "small.flv"}));

    // Clicks five pixels inside the left edge of a column's header. The header's viewport gets the
    // event, and its section position already takes scrolling into account.
    const auto click = [&](int column, Qt::MouseButton button) {
        const QPoint at(tree->Header()->sectionViewportPosition(column) + 5, 5);
        QTest::mouseClick(tree->Header()->viewport(), button, {}, at);
    };
    // The first click on a new column sorts ascending, here by the sizes 10, 300 and 5000; a
    // second click on the same column turns the order round. Folders stay above the movies both
    // ways.
    click(3, Qt::LeftButton);
    EXPECT_EQ(tree->Header()->SortColumn(), 3);
    EXPECT_EQ(tree->Header()->SortDirection(), sdAscending);
    EXPECT_EQ(Rows(tree), (std::vector<std::string>{"Afolder/", "zfolder/", "small.flv", "mid.flv", "large.flv"}));
    click(3, Qt::LeftButton);
    EXPECT_EQ(tree->Header()->SortDirection(), sdDescending);
    // Two folders are equal in size: they keep their order.
    EXPECT_EQ(Rows(tree), (std::vector<std::string>{"Afolder/", "zfolder/", "large.flv", "mid.flv", "small.flv"}));
    // The thumbnail column is nothing to sort by, and a right click is no sorting click, so column
    // 3 stays in charge, still descending.
    click(0, Qt::LeftButton);
    click(1, Qt::RightButton);
    EXPECT_EQ(tree->Header()->SortColumn(), 3);
    EXPECT_EQ(tree->Header()->SortDirection(), sdDescending);
}

// The window never waits for the disk: the folder is read on a worker, and its rows replace the
// pane's when it has been read; a listing begun before is dropped.
TEST_F(MovieManagerTest, TheLocalFolderIsReadOffTheMainThreadAndListedWhenRead) {
    MakeStandardFolder();
    form->RefreshLocalFolder();
    EXPECT_EQ(form->lblLocalPath->Caption(), Psp(""));
    // No event loop has run since the refresh began, so a result from the worker cannot have
    // reached the pane. The label already shows the new folder, while the rows are still to come.
    EXPECT_EQ(Rows(form->vstLocal), std::vector<std::string>{}) << "listed before the folder was read";
    EXPECT_TRUE(form->LocalFolderPending());
    WaitForLocalFolder(*form);
    EXPECT_EQ(Rows(form->vstLocal), (std::vector<std::string>{"sub/", "a.mp4", "b.mp4", "c.flv"}));

    WriteTextFile(home / "download/d.flv", "");
    // Three choices in a row with no wait between them, so several reads may be under way
    // together. Whichever of them ends last, the pane has to show the folder chosen last: d.flv
    // alone, without a row of the PSP folder.
    form->cmbLocalFolder->SetItemIndex(1);
    form->cmbLocalFolder->SetItemIndex(0);
    form->cmbLocalFolder->SetItemIndex(1);
    WaitForLocalFolder(*form);
    EXPECT_EQ(Rows(form->vstLocal), std::vector<std::string>{"d.flv"});
    EXPECT_EQ(form->lblLocalPath->Caption(), home / "download/");
}

// The watch lists the pane while its read is under way: that listing is the newer one, and the
// read, when it ends, must not replace its rows (nor the selection and expansion made on them).
TEST_F(MovieManagerTest, AListingOfTheLocalPaneSupersedesAReadUnderWay) {
    MakeStandardFolder();
    form->RefreshLocalFolder();
    // A refresh lists on the calling thread: the rows are there when it returns, and the read
    // begun before no longer counts as pending.
    form->RefreshPane(0);
    TVirtualList* tree = form->vstLocal;
    ASSERT_EQ(Rows(tree), (std::vector<std::string>{"sub/", "a.mp4", "b.mp4", "c.flv"}));
    EXPECT_FALSE(form->LocalFolderPending());
    TVirtualNode* a = Row(tree, "a.mp4");
    TVirtualNode* sub = Row(tree, "sub");
    tree->SetSelected(a, true);
    tree->SetExpanded(sub, true);
    WaitForLocalFolder(*form);
    WaitForThumbnails(*form);
    ASSERT_EQ(Row(tree, "a.mp4"), a) << "made anew";
    EXPECT_TRUE(tree->Selected(a));
    EXPECT_TRUE(tree->Expanded(sub));
    EXPECT_EQ(Rows(tree, sub), std::vector<std::string>{"m.mp4"});
}

TEST_F(MovieManagerTest, TheLocalFolderChoiceListsTheDownloadFolderOrThePspFolder) {
    WriteTextFile(home / "download/d.flv", "");
    WriteTextFile(Psp("p.flv"), "");
    form->cmbLocalFolder->SetItemIndex(1);
    WaitForLocalFolder(*form);
    EXPECT_EQ(Rows(form->vstLocal), std::vector<std::string>{"d.flv"});
    EXPECT_EQ(form->lblLocalPath->Caption(), home / "download/");
    // Choosing no item falls back to the first one, the PSP folder, and lists it. The index
    // afterwards is 0, not -1.
    form->cmbLocalFolder->SetItemIndex(-1);
    WaitForLocalFolder(*form);
    EXPECT_EQ(form->cmbLocalFolder->GetItemIndex(), 0);
    EXPECT_EQ(form->cmbLocalFolder->text().toStdString(), "PSPフォルダ");
    EXPECT_EQ(Rows(form->vstLocal), std::vector<std::string>{"p.flv"});
    EXPECT_EQ(form->lblLocalPath->Caption(), Psp(""));
}

TEST_F(MovieManagerTest, TheSelectionShowsItsPathAndSwitchesTheArrows) {
    MakeStandardFolder();
    Show();
    ListLocalFolder(*form);
    TVirtualList* tree = form->vstLocal;
    TVirtualNode* a = Row(tree, "a.mp4");
    tree->SetSelected(a, true);
    EXPECT_EQ(form->lblLocalPath->Caption(), Psp("a.mp4"));
    EXPECT_FALSE(form->pbtnLocalToPsp->isEnabled()) << "no drive";

    // The four rows take 30 + 3 * 60 = 210 pixels, so a point five pixels above the viewport's
    // bottom lies on empty ground, and a click there clears the selection.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(150, tree->viewport()->height() - 5));
    EXPECT_EQ(tree->SelectedCount(), 0u);
    tree->SetSelected(a, true);
    // The edge case of the same rule: QRect::bottom() is still a pixel of the last row, so a press
    // there must not count as one below the rows and must leave the selection alone.
    const QRect lastRow = tree->GetDisplayRect(tree->GetLastVisible());
    form->vstLocalMouseDown(tree, QMouseEvent(QEvent::MouseButtonPress, QPointF(150, lastRow.bottom()), QPointF(),
                                              Qt::LeftButton, Qt::LeftButton, {}));
    EXPECT_EQ(tree->SelectedCount(), 1u) << "a press on the last row";

    const DriveTableScope drives(home / "drives",
                                 {{.bus = "usb", .mountPoint = "card", .files = {"VIDEO/", "VIDEO/x.flv"}}});
    form->tmTickTimer(form->tmTick);
    // The arrows are switched when the selection changes. The row is taken out and selected again
    // so that such a change happens after the drive has come. Copying to the device needs a chosen
    // drive as well as a selected local row.
    tree->ClearSelection();
    tree->SetSelected(a, true);
    EXPECT_TRUE(form->pbtnLocalToPsp->isEnabled());
    EXPECT_FALSE(form->pbtnPspToLocal->isEnabled());
    form->vstPsp->SetSelected(form->vstPsp->GetFirst(), true);
    EXPECT_TRUE(form->pbtnPspToLocal->isEnabled());
    EXPECT_EQ(form->lblPspPath->Caption(), drives.MountPoint(0) + "/VIDEO/x.flv");
}

TEST_F(MovieManagerTest, CollectingTheSelectionTakesAFolderOnceAndMoviesWithTheirCompanions) {
    MakeStandardFolder();
    WriteTextFile(Psp("a.xml"), "<comments/>");
    ListLocalFolder(*form);
    TVirtualList* tree = form->vstLocal;
    TVirtualNode* sub = Row(tree, "sub");
    tree->SetExpanded(sub, true);
    TVirtualNode* m = Row(tree, "m.mp4", sub);
    tree->SetSelected(m, true);
    tree->SetSelected(sub, true);
    // The movie lies in a folder that is selected too. Taking both would move or delete the movie
    // twice, so the folder stands for its content, and the movie loses its selection as a side
    // effect. The folder's path comes without "/" at its end.
    EXPECT_EQ(form->CollectSelectedFiles(tree), std::vector<std::string>{Psp("sub")});
    EXPECT_FALSE(tree->Selected(m));
    EXPECT_TRUE(tree->Selected(sub));

    tree->ClearSelection();
    tree->SetSelected(Row(tree, "a.mp4"), true);
    // A movie brings the files of the same stem along, first the movie, then its .jpg, then its
    // .xml. Those two have no rows of their own.
    EXPECT_EQ(form->CollectSelectedFiles(tree), (std::vector<std::string>{Psp("a.mp4"), Psp("a.jpg"), Psp("a.xml")}));
    // The movie m.mp4 is no longer selected, but its node is still valid, as nothing has been
    // listed since. For a movie both calls give the folder around it; for the folder row sub the
    // parent is the pane's folder. Top-level rows have no folder node, hence the null.
    EXPECT_EQ(form->GetNodeFolder(tree, m), Psp("sub/"));
    EXPECT_EQ(form->GetParentFolder(tree, m), Psp("sub/"));
    EXPECT_EQ(form->GetParentFolder(tree, sub), Psp(""));
    EXPECT_EQ(form->GetFolderNode(tree, m), sub);
    EXPECT_EQ(form->GetFolderNode(tree, Row(tree, "a.mp4")), nullptr);
}

// The drive list follows the mount table at every tick; the device pane shows "VIDEO/" of the
// chosen drive.
TEST_F(MovieManagerTest, TheDriveListFollowsRemovableFatDrives) {
    const std::string tables = home / "drives";
    // Each rejected drive fails on one point: one is not removable, the other has the wrong file
    // system. Both have a VIDEO/ folder and card has none, so the list cannot be going by that
    // folder.
    DriveRow card{.bus = "usb", .mountPoint = "card"};
    DriveRow fixed{.bus = "usb", .removable = false, .mountPoint = "fixed", .files = {"VIDEO/"}};
    DriveRow ext4{.bus = "usb", .mountPoint = "ext4", .files = {"VIDEO/"}, .type = "ext4"};
    const DriveTableScope drives(tables, {card, fixed, ext4});
    const std::string root = drives.MountPoint(0) + "/";
    form->tmTickTimer(form->tmTick);
    EXPECT_EQ(form->cmbDrive->GetItems().Strings(), std::vector<AnsiString>{root});
    EXPECT_EQ(form->cmbDrive->GetItemIndex(), 0);
    EXPECT_EQ(form->PaneFolder(1), platform::Utf8ToWide(root + "VIDEO/"));
    EXPECT_EQ(form->lblPspPath->Caption(), root + "VIDEO/");
    EXPECT_EQ(form->vstPsp->TotalCount(), 0u) << "no VIDEO/ yet";

    // Made later: watched from the next tick on, listed after a change inside.
    fs::create_directory(root + "VIDEO");
    form->tmTickTimer(form->tmTick);
    EXPECT_EQ(form->vstPsp->TotalCount(), 0u);
    WriteTextFile(root + "VIDEO/clip.flv", "");
    form->tmFolderChangeNotifyTimer(form->tmFolderChangeNotify);
    EXPECT_EQ(Rows(form->vstPsp), std::vector<std::string>{"clip.flv"});

    // Pulled, and put back.
    const std::string table = ReadTextFile(tables + "/mountinfo");
    WriteTextFile(tables + "/mountinfo", "");
    form->tmTickTimer(form->tmTick);
    EXPECT_EQ(form->cmbDrive->GetItems().Count(), 0);
    EXPECT_TRUE(form->cmbDrive->text().isEmpty());
    EXPECT_EQ(form->PaneFolder(1), L"");
    EXPECT_EQ(form->vstPsp->TotalCount(), 0u);
    WriteTextFile(tables + "/mountinfo", table);
    form->tmTickTimer(form->tmTick);
    EXPECT_EQ(form->cmbDrive->GetItemIndex(), 0);
    EXPECT_EQ(Rows(form->vstPsp), std::vector<std::string>{"clip.flv"});

    // A tick that finds the chosen drive keeps the pane as it is.
    TVirtualNode* clip = form->vstPsp->GetFirst();
    form->vstPsp->SetSelected(clip, true);
    form->tmTickTimer(form->tmTick);
    EXPECT_EQ(form->vstPsp->GetFirst(), clip);
    EXPECT_TRUE(form->vstPsp->Selected(clip));
}

// With two drives the user's choice holds through the ticks until its drive goes.
TEST_F(MovieManagerTest, TheChosenOfTwoDrivesStaysChosenWhileItIsListed) {
    const std::string tables = home / "drives";
    const DriveTableScope drives(tables, {{.bus = "usb", .mountPoint = "a-card", .files = {"VIDEO/"}},
                                          {.bus = "usb", .mountPoint = "b-card", .files = {"VIDEO/"}}});
    const std::string first = drives.MountPoint(0) + "/", second = drives.MountPoint(1) + "/";
    WriteTextFile(first + "VIDEO/first.flv", "");
    WriteTextFile(second + "VIDEO/second.flv", "");
    form->tmTickTimer(form->tmTick);
    ASSERT_EQ(form->cmbDrive->GetItems().Strings(), (std::vector<AnsiString>{first, second}));
    EXPECT_EQ(form->cmbDrive->GetItemIndex(), 0);
    EXPECT_EQ(Rows(form->vstPsp), std::vector<std::string>{"first.flv"});

    form->cmbDrive->SetItemIndex(1);
    EXPECT_EQ(form->PaneFolder(1), platform::Utf8ToWide(second + "VIDEO/"));
    // Ticks rebuild or check the drive list, and the choice must survive that. A tick that fell
    // back to index 0 would show up at once as first.flv in the pane and as the other drive's path
    // in the label.
    for (int tick = 0; tick < 2; ++tick) {
        form->tmTickTimer(form->tmTick);
        EXPECT_EQ(form->cmbDrive->GetItemIndex(), 1) << tick;
        EXPECT_EQ(form->cmbDrive->text().toStdString(), second) << tick;
        EXPECT_EQ(form->PaneFolder(1), platform::Utf8ToWide(second + "VIDEO/")) << tick;
        EXPECT_EQ(form->lblPspPath->Caption(), second + "VIDEO/") << tick;
        EXPECT_EQ(Rows(form->vstPsp), std::vector<std::string>{"second.flv"}) << tick;
    }

    // The chosen drive pulled: the other one takes its place.
    std::istringstream table(ReadTextFile(tables + "/mountinfo"));
    std::string remaining;
    // Copies the mount table without the lines that name the second drive. getline drops the line
    // ends, so each kept line gets its "\n" back.
    for (std::string line; std::getline(table, line);) {
        if (line.find(drives.MountPoint(1)) == std::string::npos) remaining += line + "\n";
    }
    WriteTextFile(tables + "/mountinfo", remaining);
    form->tmTickTimer(form->tmTick);
    EXPECT_EQ(form->cmbDrive->GetItems().Strings(), std::vector<AnsiString>{first});
    EXPECT_EQ(form->cmbDrive->GetItemIndex(), 0);
    EXPECT_EQ(form->PaneFolder(1), platform::Utf8ToWide(first + "VIDEO/"));
    EXPECT_EQ(Rows(form->vstPsp), std::vector<std::string>{"first.flv"});
}

// Real timers: the watch refreshes a shown pane within a second or two and keeps what the user
// opened and chose.
TEST_F(MovieManagerTest, WatchedPanesFollowChangesOnDiskWhileShown) {
    MakeStandardFolder();
    const DriveTableScope drives(home / "drives", {{.bus = "usb", .mountPoint = "card", .files = {"VIDEO/"}}});
    const std::string video = drives.MountPoint(0) + "/VIDEO/";
    WriteTextFile(video + "x.flv", "");
    WriteTextFile(video + "y.flv", "");
    Show();
    ListLocalFolder(*form);
    form->tmTickTimer(form->tmTick);
    ASSERT_EQ(Rows(form->vstPsp), (std::vector<std::string>{"x.flv", "y.flv"}));
    ASSERT_TRUE(form->tmFolderChangeNotify->Enabled());

    TVirtualList* tree = form->vstLocal;
    TVirtualNode* sub = Row(tree, "sub");
    tree->SetExpanded(sub, true);
    TVirtualNode* a = Row(tree, "a.mp4");
    tree->SetSelected(a, true);
    fs::remove(Psp("b.mp4"));
    // Nothing calls the handler here; the window's own timers must notice the removal. The rows
    // that stay keep their nodes, so the expanded folder and the selected movie are checked
    // through pointers taken before the change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Row(tree, "b.mp4"); }, kWatchBoundMs));
    EXPECT_TRUE(tree->Expanded(sub));
    EXPECT_EQ(Rows(tree, sub), std::vector<std::string>{"m.mp4"});
    EXPECT_TRUE(tree->Selected(a));
    EXPECT_EQ(Row(tree, "a.mp4"), a);

    const utimbuf june2010{1276603200, 1276603200};  // 2010-06-15 12:00 UTC
    ASSERT_EQ(utime(Psp("a.mp4").c_str(), &june2010), 0);
    // Only the time stamp changed, no name, and the watch must pick that up too. The text is read
    // through the old node, so its data has to be updated in place. Noon UTC keeps the date at 15
    // June in nearly all time zones.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text(tree, a, 4).starts_with("2010/06/15"); }, kWatchBoundMs));

    fs::create_directory(Psp("sub/new"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Row(tree, "new", sub) != nullptr; }, kWatchBoundMs));
    TVirtualNode* added = Row(tree, "new", sub);
    tree->SetExpanded(added, true);
    EXPECT_EQ(Rows(tree, added), std::vector<std::string>{});
    // The folder was made and opened after the watch had begun, so a file in it appears only if
    // folders further down are covered as well.
    WriteTextFile(Psp("sub/new/late.flv"), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Row(tree, "late.flv", added) != nullptr; }, kWatchBoundMs));

    // Hidden, the device pane stays as it was; shown again, it catches up.
    form->hide();
    EXPECT_FALSE(form->tmFolderChangeNotify->Enabled());
    // A watch of the test's own sees the removal as the pane's own watch does.
    platform::FolderWatch watch(video);
    fs::remove(video + "x.flv");
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.Signalled(); }, kWatchBoundMs)) << "the removal was seen";
    // The removal is known to have been reported by now. Letting the pending events run gives a
    // refresh its chance, and the old two rows afterwards show that a hidden window does none.
    QCoreApplication::processEvents();
    EXPECT_EQ(Rows(form->vstPsp), (std::vector<std::string>{"x.flv", "y.flv"}));
    Show();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Rows(form->vstPsp) == std::vector<std::string>{"y.flv"}; }, kWatchBoundMs));
}

// A watched folder that goes away leaves the pane empty; the tick watches it again once it is
// back, without listing it.
TEST_F(MovieManagerTest, AWatchedFolderRemovedIsWatchedAgainWhenItReturns) {
    MakeStandardFolder();
    ListLocalFolder(*form);
    fs::remove_all(Psp(""));
    // Both handlers are called by hand, which fixes the order of the steps: the change is handled
    // while the folder is missing, the tick comes after it is back, and the file is written after
    // that tick.
    form->tmFolderChangeNotifyTimer(form->tmFolderChangeNotify);
    EXPECT_EQ(form->vstLocal->TotalCount(), 0u);
    fs::create_directories(Psp(""));
    form->tmTickTimer(form->tmTick);
    EXPECT_EQ(form->vstLocal->TotalCount(), 0u);
    WriteTextFile(Psp("back.flv"), "");
    form->tmFolderChangeNotifyTimer(form->tmFolderChangeNotify);
    EXPECT_EQ(Rows(form->vstLocal), std::vector<std::string>{"back.flv"});
}

TEST_F(MovieManagerTest, TheCloseQuerySavesBothColumnLayouts) {
    form->vstLocal->Header()->Column(1)->SetWidth(150);
    form->vstPsp->Header()->Column(4)->SetWidth(120);
    // Closing asks the form first, and that is when the widths are stored, one value for each
    // column under its two-digit index. The -1 is the answer for a missing value, so it cannot be
    // taken for a stored width. The second form then reads them back in place of the defaults 200
    // and 10.
    form->Close();
    EXPECT_EQ(GetConfigManager()->ReadInteger("MovieManager\\LocalView", "Column01_Width", -1), 150);
    EXPECT_EQ(GetConfigManager()->ReadInteger("MovieManager\\PspView", "Column04_Width", -1), 120);
    FormPtr<TMovieManagerForm> next = MakeForm<TMovieManagerForm>(nullptr);
    EXPECT_EQ(next->vstLocal->Header()->Column(1)->Width(), 150);
    EXPECT_EQ(next->vstPsp->Header()->Column(4)->Width(), 120);
}

// --- Row commands -------------------------------------------------------------------------------

constexpr const char* kExtensionText =
    "拡張子を変更すると、ファイルが使えなくなる可能性があります。\n"
    "また、この一覧にも表示されなくなる可能性があります。\n\n変更しますか？";
// The text, caption and style of a box are given together to ExpectMessageBox, with the answer the
// scripted user gives. They have to follow the form's wording, line breaks included.
constexpr const char* kExtensionCaption = "拡張子が変更されています";
constexpr unsigned kExtensionStyle = platform::MB_ICONWARNING | platform::MB_YESNO;
constexpr const char* kDeleteText = "選択されたフォルダまたは動画を削除しますか？";
constexpr const char* kDeleteCaption = "削除の確認";
constexpr unsigned kDeleteStyle = platform::MB_ICONQUESTION | platform::MB_YESNO;

// Good for names that are UTF-8. Bytes that are not would turn into the name of another file, so
// the tests with such names look rows up with RowAt and the path's own bytes instead.
std::wstring W(const std::string& text) { return platform::Utf8ToWide(text); }

// Adds the row commands without mouse or editor: a rename goes straight to the handler that takes
// a finished edit, and the menu's state is read after calling its popup handler.
class MovieManagerRowTest : public MovieManagerTest {
protected:
    // x.mp4 with x.jpg, listed.
    TVirtualNode* ListMovieX() {
        fs::copy_file(SharedClips().high, Psp("x.mp4"));
        WriteJpeg(Psp("x.jpg"));
        ListLocalFolder(*form);
        return Row(form->vstLocal, "x.mp4");
    }
    // Column 1 is a movie's name, so this is for movies in the local pane; folders are renamed
    // through column 0. The node has to be a live one when the call begins.
    void Rename(TVirtualNode* node, const std::string& name) { form->vstBothNewText(form->vstLocal, node, 1, W(name)); }
    // The enabled state of delete, rename and play, and of the new folder, as the menu opens on the
    // tree.
    std::string MenuState(TVirtualList* tree) {
        // The form learns from PopupComponent which tree the menu belongs to, so it is set before
        // the popup handler runs. The result has one sign for each item in the order of the loop:
        // "---+" means that only a new folder is on offer.
        form->PopupComponent = tree;
        form->pmMenuPopup(form->pmMenu);
        std::string state;
        for (QAction* item : {form->miDelete, form->miRename, form->miPlay, form->miCreateNewFolder}) {
            state += item->isEnabled() ? "+" : "-";
        }
        return state;
    }
};

TEST_F(MovieManagerRowTest, RenamingAMovieTakesItsThumbnailAlongAndUpdatesTheRow) {
    TVirtualNode* x = ListMovieX();
    // A name without an extension keeps the old one, so "y" becomes y.mp4 and no question is
    // asked. The .jpg is renamed on disk with it, and the row's name, path and thumbnail path
    // follow without a new listing.
    Rename(x, "y");
    EXPECT_TRUE(fs::exists(Psp("y.mp4")));
    EXPECT_TRUE(fs::exists(Psp("y.jpg")));
    EXPECT_FALSE(fs::exists(Psp("x.mp4")));
    EXPECT_FALSE(fs::exists(Psp("x.jpg")));
    const TMovieData& data = *Data(form->vstLocal, x);
    EXPECT_EQ(data.Name, L"y.mp4");
    EXPECT_EQ(data.Path, W(Psp("y.mp4")));
    EXPECT_EQ(data.ThumbnailPath, Psp("y.jpg"));

    // A folder's new path has no "/" at its end.
    fs::create_directories(Psp("sub"));
    ListLocalFolder(*form);
    TVirtualNode* sub = Row(form->vstLocal, "sub");
    form->vstBothNewText(form->vstLocal, sub, 0, L"renamed");
    EXPECT_TRUE(fs::is_directory(Psp("renamed")));
    EXPECT_EQ(Data(form->vstLocal, sub)->Path, W(Psp("renamed")));
    EXPECT_EQ(Data(form->vstLocal, sub)->Name, L"renamed");
}

// The ".jpg" on disk goes along whether or not its picture is shown: one over the thumbnail cap,
// or one the worker has not read yet when the rename comes.
TEST_F(MovieManagerRowTest, RenamingAMovieTakesItsJpgAlongAlsoWhenNoPictureOfItIsShown) {
    const struct {
        const char* when;
        std::uintmax_t jpgBytes;  // 0: a real picture
        TVirtualList* tree;
    } cases[] = {
        {"a 2 MiB .jpg, local pane", std::uintmax_t{2} << 20, form->vstLocal},
        {"pictures not read yet, device pane", 0, form->vstPsp},
    };
    for (const auto& c : cases) {
        // The case before left y.mp4 and y.jpg behind, and a taken name would make this rename
        // fail.
        fs::remove_all(Psp(""));
        fs::create_directories(Psp(""));
        fs::copy_file(SharedClips().high, Psp("x.mp4"));
        WriteJpeg(Psp("x.jpg"));
        // Growing the file keeps the real picture at its start but brings it to 2097152 bytes,
        // over the cap. The picture is refused for its size, not for its content.
        if (c.jpgBytes != 0) fs::resize_file(Psp("x.jpg"), c.jpgBytes);
        if (c.tree == form->vstLocal) {
            ListLocalFolder(*form);
        } else {
            // Deliberately no wait for the thumbnails here. The row's ThumbnailPath is still empty
            // at the rename, so the .jpg has to be found on disk and not through the row.
            form->EnumerateMovies(Psp(""), c.tree, false, nullptr);
        }
        TVirtualNode* x = Row(c.tree, "x.mp4");
        ASSERT_NE(x, nullptr) << c.when;
        EXPECT_EQ(Data(c.tree, x)->ThumbnailPath, "") << c.when;
        form->vstBothNewText(c.tree, x, 1, L"y");
        EXPECT_TRUE(fs::exists(Psp("y.mp4"))) << c.when;
        EXPECT_TRUE(fs::exists(Psp("y.jpg"))) << c.when;
        EXPECT_FALSE(fs::exists(Psp("x.jpg"))) << c.when;
        WaitForThumbnails(*form);
    }
}

TEST_F(MovieManagerRowTest, AnotherExtensionIsRenamedOnlyWhenTheUserAgrees) {
    TVirtualNode* x = ListMovieX();
    const struct {
        const char* name;
        int answer;
    } refused[] = {{"y.avi", platform::IDNO}, {"x.MP4", platform::IDNO}};
    for (const auto& c : refused) {
        ExpectMessageBox(kExtensionText, kExtensionCaption, kExtensionStyle, c.answer);
        Rename(x, c.name);
        EXPECT_TRUE(fs::exists(Psp("x.mp4"))) << c.name;
        EXPECT_EQ(Data(form->vstLocal, x)->Name, L"x.mp4") << c.name;
    }
    ExpectMessageBox(kExtensionText, kExtensionCaption, kExtensionStyle, platform::IDYES);
    Rename(x, "y.avi");
    EXPECT_TRUE(fs::exists(Psp("y.avi")));
    EXPECT_TRUE(fs::exists(Psp("y.jpg")));
    EXPECT_EQ(Data(form->vstLocal, x)->Name, L"y.avi");
    // The renamed row stays until the next listing, which goes by the extension and drops it, as
    // .avi is not one the panes show.
    form->RefreshPane(0);
    EXPECT_EQ(Rows(form->vstLocal), std::vector<std::string>{}) << "no movie the list shows";
}

TEST_F(MovieManagerRowTest, AnEmptyNameOrAForbiddenCharacterChangesNothing) {
    TVirtualNode* x = ListMovieX();
    // An empty name is dropped without a box, so none is announced. The name with a colon is
    // refused with one, though a Linux file system would take it.
    Rename(x, "");
    ExpectMessageBox("次の文字は使えません。\n\\ / : * ? \" < > |", "使用できない文字が含まれています", kErrorBox,
                     platform::IDOK);
    Rename(x, "a:b");
    EXPECT_EQ(Rows(form->vstLocal), std::vector<std::string>{"x.mp4"});
    EXPECT_TRUE(fs::exists(Psp("x.mp4")));
    EXPECT_TRUE(fs::exists(Psp("x.jpg")));
    EXPECT_EQ(Data(form->vstLocal, x)->Name, L"x.mp4");
}

TEST_F(MovieManagerRowTest, AThumbnailThatCannotBeRenamedTakesTheMovieBack) {
    TVirtualNode* x = ListMovieX();
    // The movie's new name is free but its picture's is not. The two renames have to succeed
    // together: when the second fails the first is undone, and the file that was in the way keeps
    // its content.
    WriteTextFile(Psp("y.jpg"), "taken");
    ExpectMessageBox(kFailedText, "エラー", kErrorBox, platform::IDOK);
    Rename(x, "y");
    EXPECT_TRUE(fs::exists(Psp("x.mp4")));
    EXPECT_FALSE(fs::exists(Psp("y.mp4")));
    EXPECT_EQ(ReadTextFile(Psp("y.jpg")), "taken");
    EXPECT_EQ(Data(form->vstLocal, x)->Path, W(Psp("x.mp4")));

    // A taken movie name fails at once.
    fs::copy_file(SharedClips().high, Psp("z.mp4"));
    ExpectMessageBox(kFailedText, "エラー", kErrorBox, platform::IDOK);
    Rename(x, "z");
    EXPECT_TRUE(fs::exists(Psp("x.mp4")));
    EXPECT_TRUE(fs::exists(Psp("x.jpg")));
}

// While the question is open the pane is listed anew: the row the edit began on is gone, and the
// new row of the same path is the one updated.
TEST_F(MovieManagerRowTest, ARowListedAnewDuringTheQuestionIsFoundAgainByItsPath) {
    TVirtualNode* x = ListMovieX();
    // The callback runs while the box is open and replaces all rows, so the node given to the
    // rename is gone when the answer comes. The handler must not use it after the question and has
    // to find the row by its path.
    ExpectMessageBox(kExtensionText, kExtensionCaption, kExtensionStyle, platform::IDYES,
                     [&] { ListLocalFolder(*form); });
    Rename(x, "y.avi");
    EXPECT_TRUE(fs::exists(Psp("y.avi")));
    TVirtualNode* row = form->vstLocal->GetFirst();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Data(form->vstLocal, row)->Name, L"y.avi");
    EXPECT_EQ(Data(form->vstLocal, row)->ThumbnailPath, Psp("y.jpg"));

    // The pane shows another folder by then: nothing to update.
    TVirtualNode* y = Row(form->vstLocal, "y.avi");
    // Going from .avi to .mp4 is a change of extension again and so asks. Meanwhile the pane moves
    // to the empty download folder; the rename on disk still goes through, but no row may be
    // touched or added.
    ExpectMessageBox(kExtensionText, kExtensionCaption, kExtensionStyle, platform::IDYES, [&] {
        form->cmbLocalFolder->SetItemIndex(1);
        WaitForLocalFolder(*form);
    });
    Rename(y, "z.mp4");
    EXPECT_TRUE(fs::exists(Psp("z.mp4")));
    EXPECT_EQ(Rows(form->vstLocal), std::vector<std::string>{});
}

// The tree's own editor: the menu opens it on the name, Enter renames.
TEST_F(MovieManagerRowTest, TheMenuEditsTheNameInPlace) {
    MakeStandardFolder();
    Show();
    ListLocalFolder(*form);
    TVirtualList* tree = form->vstLocal;
    TVirtualNode* b = Row(tree, "b.mp4");
    tree->SetSelected(b, true);
    tree->SetFocusedNode(b);
    EXPECT_EQ(tree->FocusedColumn(), 1) << "a movie's name";
    // The focus moves to the folder while b.mp4 stays the selected row. The menu's rename below
    // opens its editor with b.mp4, the selected row's name.
    tree->SetFocusedNode(Row(tree, "sub"));
    EXPECT_EQ(tree->FocusedColumn(), 0) << "a folder's name";

    // Only names can be edited; column 3 is the size, so the tree refuses.
    EXPECT_FALSE(tree->EditNode(b, 3));
    form->PopupComponent = tree;
    form->miRenameClick(form->miRename);
    ASSERT_TRUE(tree->IsEditing());
    auto* editor = tree->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text().toStdString(), "b.mp4");
    editor->setText("renamed");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(Psp("renamed.mp4")); }));
    EXPECT_FALSE(tree->IsEditing());
    EXPECT_EQ(Data(tree, b)->Name, L"renamed.mp4");
}

TEST_F(MovieManagerRowTest, DeletingPutsTheSelectionWithItsCompanionsIntoTheTrashOnce) {
    // The trash lies below this folder, so it has to be one set up for the tests. Files land in
    // files/, and each gets a record of its own name in info/.
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr) << "run through tests/isolate";
    const std::string trash = std::string(data) + "/Trash/";
    MakeStandardFolder();
    WriteTextFile(Psp("a.xml"), "<comments/>");
    ListLocalFolder(*form);
    TVirtualList* tree = form->vstLocal;
    form->PopupComponent = tree;

    tree->SetSelected(Row(tree, "a.mp4"), true);
    ExpectMessageBox(kDeleteText, kDeleteCaption, kDeleteStyle, platform::IDNO);
    form->miDeleteClick(form->miDelete);
    EXPECT_TRUE(fs::exists(Psp("a.mp4")));

    ExpectMessageBox(kDeleteText, kDeleteCaption, kDeleteStyle, platform::IDYES);
    form->miDeleteClick(form->miDelete);
    for (const char* name : {"a.mp4", "a.jpg", "a.xml"}) {
        EXPECT_FALSE(fs::exists(Psp(name))) << name;
        EXPECT_TRUE(fs::exists(trash + "files/" + name)) << name;
        EXPECT_TRUE(fs::exists(trash + "info/" + name + ".trashinfo")) << name;
    }
    EXPECT_EQ(Rows(tree), (std::vector<std::string>{"sub/", "b.mp4", "c.flv"}));

    // The movie is selected together with its folder, but the folder alone goes to the trash, with
    // the movie inside it. A second deletion of m.mp4 would fail or leave an entry of its own.
    TVirtualNode* sub = Row(tree, "sub");
    tree->SetExpanded(sub, true);
    tree->SetSelected(Row(tree, "m.mp4", sub), true);
    tree->SetSelected(sub, true);
    ExpectMessageBox(kDeleteText, kDeleteCaption, kDeleteStyle, platform::IDYES);
    form->miDeleteClick(form->miDelete);
    EXPECT_FALSE(fs::exists(Psp("sub")));
    EXPECT_TRUE(fs::exists(trash + "files/sub/m.mp4"));
    EXPECT_TRUE(fs::exists(trash + "info/sub.trashinfo"));
    EXPECT_FALSE(fs::exists(trash + "files/m.mp4")) << "the movie went with its folder only";
    // The deleted folder cannot be listed, which empties the pane; the watch lists it again.
    Show();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return Rows(tree) == std::vector<std::string>{"b.mp4", "c.flv"};
        },
        kWatchBoundMs));
}

// A Latin-1 name, and beside it its twin: the name its UTF-8 reading gives ("caf\uFFFD").
constexpr const char* kLatin1 = "caf\xe9";
// The bytes EF BF BD are the replacement character in UTF-8, so this is a proper name of its own.
// Passing the Latin-1 name through wide text and back gives exactly these bytes, so code that did
// so would act on this file instead of the other.
constexpr const char* kTwin = "caf\xef\xbf\xbd";

// Tells the red picture from the blue one by its first pixel, with room for JPEG's changes to the
// colours. It reads the picture straight away, so the row must have one.
bool Reddish(const TMovieData& data) {
    const QColor pixel = data.Thumbnail->Image.pixelColor(0, 0);
    return pixel.red() > 200 && pixel.blue() < 60;
}

TEST_F(MovieManagerRowTest, NamesThatAreNoUtf8AreListedAndActedOnByTheirOwnBytes) {
    const std::string latin1 = Psp(kLatin1), twin = Psp(kTwin), folder = Psp("dir\xe9/");
    // The two movies are different clips and their pictures have different colours. Size and
    // colour therefore tell which file a row really read, even where the names look alike.
    fs::copy_file(SharedClips().high, latin1 + ".mp4");
    WriteJpeg(latin1 + ".jpg", QColor(255, 0, 0));
    fs::copy_file(SharedClips().baseline, twin + ".mp4");
    WriteJpeg(twin + ".jpg", QColor(0, 0, 255));
    fs::create_directories(folder);
    fs::copy_file(SharedClips().high, folder + "m\xe9.mp4");
    ListLocalFolder(*form);
    TVirtualList* tree = form->vstLocal;
    // The byte that does not decode is shown as the four characters \xE9, so the row can be told
    // from its twin, which really has the replacement character in its name.
    EXPECT_EQ(Rows(tree), (std::vector<std::string>{"dir\\xE9/", "caf\\xE9.mp4", "caf\xef\xbf\xbd.mp4"}));

    // Each row shows its own file's picture and size, in every pane, also listed again.
    const auto expectOwnFiles = [&](TVirtualList* pane, const char* when) {
        TVirtualNode* row = RowAt(*form, pane, latin1 + ".mp4");
        TVirtualNode* other = RowAt(*form, pane, twin + ".mp4");
        ASSERT_TRUE(row && other) << when;
        EXPECT_EQ(Data(pane, row)->Name, L"caf\\xE9.mp4") << when;
        EXPECT_EQ(Data(pane, row)->Size, fs::file_size(SharedClips().high)) << when;
        EXPECT_EQ(Data(pane, other)->Size, fs::file_size(SharedClips().baseline)) << when;
        EXPECT_EQ(Data(pane, row)->ThumbnailPath, latin1 + ".jpg") << when;
        EXPECT_TRUE(Reddish(*Data(pane, row))) << when;
        EXPECT_FALSE(Reddish(*Data(pane, other))) << when;
    };
    expectOwnFiles(tree, "local pane");
    TVirtualNode* latin1Row = RowAt(*form, tree, latin1 + ".mp4");
    // The refresh has to match this row by its bytes. Matched by the decoded name, it would be
    // confused with its twin, and the pointer or the picture would end up on the wrong file.
    form->RefreshPane(0);
    WaitForThumbnails(*form);
    EXPECT_EQ(RowAt(*form, tree, latin1 + ".mp4"), latin1Row) << "kept by its bytes";
    expectOwnFiles(tree, "listed again");
    form->EnumerateMovies(Psp(""), form->vstPsp, false, nullptr);
    WaitForThumbnails(*form);
    expectOwnFiles(form->vstPsp, "device pane");

    TVirtualNode* dir = RowAt(*form, tree, folder);
    ASSERT_NE(dir, nullptr);
    tree->SetExpanded(dir, true);
    EXPECT_NE(RowAt(*form, tree, folder + "m\xe9.mp4"), nullptr);

    // A drag carries the bytes.
    tree->ClearSelection();
    tree->SetSelected(RowAt(*form, tree, latin1 + ".mp4"), true);
    std::unique_ptr<QMimeData> drag = tree->CreateDragData();
    ASSERT_TRUE(drag);
    // The URI holds the one byte E9 in escaped form; a detour through decoded text would give
    // %EF%BF%BD and name the twin. The .jpg is listed as well, as in any transfer of a movie.
    EXPECT_TRUE(drag->data("text/uri-list").contains("/caf%E9.mp4\r\n"));
    EXPECT_TRUE(drag->data("text/uri-list").contains("/caf%E9.jpg\r\n"));

    // Copied into the folder, the Latin-1 movie goes with its own picture.
    form->TransferSelection(tree, RowAt(*form, tree, folder), false, tree);
    EXPECT_EQ(ReadTextFile(folder + kLatin1 + ".mp4"), ReadTextFile(SharedClips().high));
    EXPECT_TRUE(fs::exists(folder + kLatin1 + ".jpg"));
    EXPECT_FALSE(fs::exists(folder + kTwin + ".mp4"));

    // Renamed, the Latin-1 movie and its picture take the new name; the twin stays.
    ListLocalFolder(*form);
    Rename(RowAt(*form, tree, latin1 + ".mp4"), "renamed");
    EXPECT_EQ(ReadTextFile(Psp("renamed.mp4")), ReadTextFile(SharedClips().high));
    EXPECT_TRUE(fs::exists(Psp("renamed.jpg")));
    EXPECT_FALSE(fs::exists(latin1 + ".mp4"));
    EXPECT_EQ(ReadTextFile(twin + ".mp4"), ReadTextFile(SharedClips().baseline));
    EXPECT_TRUE(fs::exists(twin + ".jpg"));

    // Deleted, the copy in the folder goes to the trash; the twin beside it was never there.
    fs::copy_file(SharedClips().baseline, folder + kTwin + ".mp4");
    ListLocalFolder(*form);
    dir = RowAt(*form, tree, folder);
    tree->SetExpanded(dir, true);
    tree->ClearSelection();
    tree->SetSelected(RowAt(*form, tree, folder + kLatin1 + ".mp4"), true);
    form->PopupComponent = tree;
    ExpectMessageBox(kDeleteText, kDeleteCaption, kDeleteStyle, platform::IDYES);
    form->miDeleteClick(form->miDelete);
    EXPECT_FALSE(fs::exists(folder + kLatin1 + ".mp4"));
    EXPECT_FALSE(fs::exists(folder + kLatin1 + ".jpg"));
    EXPECT_TRUE(fs::exists(folder + kTwin + ".mp4"));

    // A new folder goes into the folder of these bytes, not into one of its reading's name.
    tree->ClearSelection();
    tree->SetSelected(RowAt(*form, tree, folder), true);
    form->miCreateNewFolderClick(form->miCreateNewFolder);
    EXPECT_TRUE(fs::is_directory(folder + "新しいフォルダ"));
    EXPECT_FALSE(fs::exists(Psp("dir\xef\xbf\xbd")));
}

// A Latin-1 name, the UTF-8 name of the same reading and the UTF-8 spelling of the name read apart
// in the tree and the path label. The editor starts with that text, which never becomes a name on
// disk: unchanged it renames nothing, kept in a new name it is refused; a clean name renames the
// Latin-1 file.
TEST_F(MovieManagerRowTest, ANameThatIsNoUtf8ReadsApartFromItsTwins) {
    const std::string latin1 = Psp(kLatin1) + ".mp4", twin = Psp(kTwin) + ".mp4", utf8 = Psp("caf\u00e9.mp4");
    for (const std::string& path : {latin1, twin, utf8}) fs::copy_file(SharedClips().high, path);
    Show();
    ListLocalFolder(*form);
    TVirtualList* tree = form->vstLocal;
    // Reads the names through the model's display role, as the view does when it paints. They are
    // sorted by bytes, since which names are shown matters here and not their order.
    const auto shownNames = [&] {
        std::vector<std::string> names;
        const QAbstractItemModel* model = tree->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            names.push_back(model->data(model->index(row, 1), Qt::DisplayRole).toString().toStdString());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"caf\\xE9.mp4", "caf\u00e9.mp4", "caf\uFFFD.mp4"}));

    TVirtualNode* row = RowAt(*form, tree, latin1);
    ASSERT_NE(row, nullptr);
    tree->SetSelected(row, true);
    tree->SetFocusedNode(row);
    EXPECT_EQ(form->lblLocalPath->Caption(), Psp("caf\\xE9.mp4"));

    form->PopupComponent = tree;
    form->miRenameClick(form->miRename);
    auto* editor = tree->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text().toStdString(), "caf\\xE9.mp4");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tree->IsEditing(); }));
    // Closing the editor may leave events behind; they run here, so a rename that came late would
    // show in the directory listing below.
    QCoreApplication::processEvents();

    ExpectMessageBox("次の文字は使えません。\n\\ / : * ? \" < > |", "使用できない文字が含まれています", kErrorBox,
                     platform::IDOK);
    // The name still holds the shown \xE9. Its backslash is a forbidden character, and that is
    // what refuses it, so the escape cannot reach the disk as plain text.
    Rename(row, "caf\\xE9 (2).mp4");
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(Psp(""))) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files,
              (std::vector<std::string>{"caf\u00e9.mp4", kLatin1 + std::string(".mp4"), kTwin + std::string(".mp4")}))
        << "nothing renamed";

    // A name that is proper UTF-8 is accepted and keeps the .mp4. Only the Latin-1 file moves; the
    // twin and the UTF-8 spelling stay, though all three look nearly the same.
    Rename(row, "caf\u00e9 (2)");
    EXPECT_EQ(ReadTextFile(Psp("caf\u00e9 (2).mp4")), ReadTextFile(SharedClips().high));
    EXPECT_FALSE(fs::exists(latin1));
    EXPECT_TRUE(fs::exists(twin));
    EXPECT_TRUE(fs::exists(utf8));
    EXPECT_EQ(Data(tree, row)->Name, L"caf\u00e9 (2).mp4");
    EXPECT_EQ(form->lblLocalPath->Caption(), Psp("caf\u00e9 (2).mp4")) << "the selected row's new path";

    // The label belongs to the selected row, so renaming another row must not change it.
    Rename(RowAt(*form, tree, twin), "other");
    EXPECT_TRUE(fs::exists(Psp("other.mp4")));
    EXPECT_EQ(form->lblLocalPath->Caption(), Psp("caf\u00e9 (2).mp4")) << "a row not selected";
}

TEST_F(MovieManagerRowTest, TheMenuOffersWhatTheTreeHas) {
    MakeStandardFolder();
    ListLocalFolder(*form);
    EXPECT_EQ(MenuState(form->vstLocal), "---+");
    form->vstLocal->SetSelected(Row(form->vstLocal, "a.mp4"), true);
    EXPECT_EQ(MenuState(form->vstLocal), "++++");
    EXPECT_EQ(MenuState(form->vstPsp), "----") << "no drive";
    const DriveTableScope drives(home / "drives",
                                 {{.bus = "usb", .mountPoint = "card", .files = {"VIDEO/", "VIDEO/x.flv"}}});
    form->tmTickTimer(form->tmTick);
    EXPECT_EQ(MenuState(form->vstPsp), "---+");
    form->vstPsp->SetSelected(form->vstPsp->GetFirst(), true);
    EXPECT_EQ(MenuState(form->vstPsp), "++++");

    // Opened on nothing of the two, the commands do nothing.
    form->PopupComponent = form->cmbDrive;
    form->miCreateNewFolderClick(form->miCreateNewFolder);
    form->miRenameClick(form->miRename);
    EXPECT_FALSE(form->vstPsp->IsEditing());
    EXPECT_FALSE(fs::exists(drives.MountPoint(0) + "/VIDEO/新しいフォルダ"));
}

TEST_F(MovieManagerRowTest, NewFoldersAreNumberedAndASelectedFolderOpens) {
    MakeStandardFolder();
    ListLocalFolder(*form);
    TVirtualList* tree = form->vstLocal;
    form->PopupComponent = tree;
    // The first folder gets the plain name. The second finds it taken and gets "(1)" appended.
    form->miCreateNewFolderClick(form->miCreateNewFolder);
    form->miCreateNewFolderClick(form->miCreateNewFolder);
    EXPECT_TRUE(fs::is_directory(Psp("新しいフォルダ")));
    EXPECT_TRUE(fs::is_directory(Psp("新しいフォルダ(1)")));

    TVirtualNode* sub = Row(tree, "sub");
    tree->SetSelected(sub, true);
    form->miCreateNewFolderClick(form->miCreateNewFolder);
    EXPECT_TRUE(fs::is_directory(Psp("sub/新しいフォルダ")));
    EXPECT_TRUE(tree->Expanded(sub));
    EXPECT_EQ(Rows(tree, sub), (std::vector<std::string>{"新しいフォルダ/", "m.mp4"}));

    // A movie row: a new folder beside it.
    tree->ClearSelection();
    // With a movie selected the folder around it is the target, here sub/. It already holds the
    // plain name from the step before, so the number shows that this folder was used and not the
    // pane's.
    tree->SetSelected(Row(tree, "m.mp4", sub), true);
    form->miCreateNewFolderClick(form->miCreateNewFolder);
    EXPECT_TRUE(fs::is_directory(Psp("sub/新しいフォルダ(1)")));
}

// --- Rows that go while the view shows them -----------------------------------------------------

// The window shown with the rows laid out: a row that goes while it is current or selected, or
// while the view is laying out, leaves the view before its data is freed.
class MovieManagerShownRowsTest : public MovieManagerRowTest {
protected:
    // a.mp4 with a.jpg, b.mp4, c.flv, café.flv in Latin-1, and sub/ holding m.mp4 and n.flv;
    // listed and shown with sub/ open.
    void ShowFolder() {
        // Starts from an empty folder, so a test can call this once for each case and have the
        // same seven rows again.
        fs::remove_all(Psp(""));
        fs::create_directories(Psp("sub"));
        fs::copy_file(SharedClips().baseline, Psp("a.mp4"));
        WriteJpeg(Psp("a.jpg"));
        for (const std::string& name :
             std::vector<std::string>{"b.mp4", "c.flv", std::string(kLatin1) + ".flv", "sub/m.mp4", "sub/n.flv"}) {
            WriteTextFile(Psp(name), "movie");
        }
        Show();
        ListLocalFolder(*form);
        form->vstLocal->SetExpanded(Row(form->vstLocal, "sub"), true);
        // The rows need their places before Click can ask for their rectangles.
        LayOut(form->vstLocal);
    }

    // The user's click on the row (Ctrl adds it to the selection); it becomes the current row.
    void Click(TVirtualList* tree, const std::string& path, Qt::KeyboardModifiers keys = {}) {
        TVirtualNode* node = RowAt(*form, tree, path);
        ASSERT_NE(node, nullptr) << path;
        // A real click at the middle of the row, so the view itself makes it current and selected.
        // A failing ASSERT ends this helper only.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, keys, tree->GetDisplayRect(node).center());
        ASSERT_EQ(tree->FocusedNode(), node) << path;
    }

    // Paints at once and then runs the posted events. Right after rows have gone, this is the
    // moment at which a view that still held one of them would use it.
    static void LayOut(TVirtualList* tree) {
        tree->repaint();
        QCoreApplication::processEvents();
    }

    // Every row of the local pane, top to bottom, a child after its folder.
    std::vector<std::string> AllRows() {
        std::vector<std::string> rows;
        // GetNext goes into the children of a row before its next sibling. Placeholders have no
        // data and are skipped. The paths are the file system's bytes, so the Latin-1 name can be
        // compared as well.
        for (TVirtualNode* node = form->vstLocal->GetFirst(); node; node = form->vstLocal->GetNext(node)) {
            if (const TMovieData* data = Data(form->vstLocal, node)) rows.push_back(data->FileSystemPath);
        }
        return rows;
    }

    // What of the folder is on disk, the file system's bytes.
    std::vector<std::string> FilesOnDisk() {
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(Psp(""))) files.push_back(entry.path().string());
        // The directory iterator promises no order, so the paths are sorted to compare equal.
        std::sort(files.begin(), files.end());
        return files;
    }
};

TEST_F(MovieManagerShownRowsTest, DeletingShownRowsTouchesOnlyTheirFilesAndListsTheRest) {
    const std::string latin1 = Psp(kLatin1) + ".flv";
    struct Case {
        const char* what;
        std::vector<std::string> clicked;  // the first clicked alone, the others with Ctrl
        std::vector<std::string> gone;     // from the disk and the rows
        // A deleted folder cannot be listed, which empties the pane until the watch lists it again.
        bool listedByTheWatch = false;
    };
    const std::vector<Case> cases = {
        {"the current row", {Psp("a.mp4")}, {Psp("a.mp4"), Psp("a.jpg")}},
        {"a current row whose name is no UTF-8", {latin1}, {latin1}},
        {"a selection of two", {Psp("b.mp4"), latin1}, {Psp("b.mp4"), latin1}},
        {"rows of an open folder", {Psp("sub/n.flv"), Psp("sub/m.mp4")}, {Psp("sub/m.mp4"), Psp("sub/n.flv")}},
        {"an open folder with its current row",
         {Psp("sub/m.mp4"), Psp("sub/")},
         {Psp("sub/"), Psp("sub/m.mp4"), Psp("sub/n.flv")},
         true},
    };
    TVirtualList* tree = form->vstLocal;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShowFolder();
        const std::vector<std::string> rowsBefore = AllRows(), filesBefore = FilesOnDisk();
        for (std::size_t i = 0; i < c.clicked.size(); ++i) {
            Click(tree, c.clicked[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
        }
        form->PopupComponent = tree;
        ExpectMessageBox(kDeleteText, kDeleteCaption, kDeleteStyle, platform::IDYES);
        form->miDeleteClick(form->miDelete);
        LayOut(tree);

        // What is expected is the state before without the paths named as gone, in the same order,
        // so a file or row lost by mistake fails the test too. Paths that have no row, such as
        // a.jpg, simply find nothing to remove from the rows.
        std::vector<std::string> rows = rowsBefore, files = filesBefore;
        for (const std::string& path : c.gone) {
            std::erase(rows, path);
            // A folder's row carries "/" at its end, but the path from the directory iterator does
            // not.
            std::erase(files, platform::WithoutTrailingSlash(path));
        }
        EXPECT_EQ(FilesOnDisk(), files);
        if (c.listedByTheWatch) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    LayOut(tree);
                    return AllRows() == rows;
                },
                kWatchBoundMs));
        }
        EXPECT_EQ(AllRows(), rows);
        // Whether a row is current after the deletion is left open. If there is one, it must have
        // data, as a row already taken out would not.
        if (TVirtualNode* current = tree->FocusedNode()) {
            EXPECT_NE(Data(tree, current), nullptr);
        }
    }
}

// Another program removes the current row, a selected row and the folder of another current row,
// and adds files; the watch lists the pane again.
TEST_F(MovieManagerShownRowsTest, RowsRemovedAndAddedOnDiskLeaveAndComeAtTheNextListing) {
    ShowFolder();
    TVirtualList* tree = form->vstLocal;
    Click(tree, Psp("c.flv"));
    Click(tree, Psp("b.mp4"), Qt::ControlModifier);
    fs::remove(Psp("b.mp4"));
    fs::remove(Psp("c.flv"));
    WriteTextFile(Psp("z.flv"), "movie");
    WriteTextFile(Psp("sub/o.flv"), "movie");
    // The order on show: the folder first with its children below it, then the movies by name. The
    // two new files take their sorted places, not the end.
    const std::vector<std::string> expected = {Psp("sub/"),      Psp("sub/m.mp4"), Psp("sub/n.flv"),
                                               Psp("sub/o.flv"), Psp("a.mp4"),     Psp(std::string(kLatin1) + ".flv"),
                                               Psp("z.flv")};
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            LayOut(tree);
            return AllRows() == expected;
        },
        kWatchBoundMs))
        << testing::PrintToString(AllRows());

    // The current row is now a child and only its folder is removed, so the row goes along with
    // its parent. It must stop being current before its data is freed.
    Click(tree, Psp("sub/n.flv"));
    fs::remove_all(Psp("sub"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            LayOut(tree);
            return !RowAt(*form, tree, Psp("sub/"));
        },
        kWatchBoundMs));
    EXPECT_EQ(AllRows(), (std::vector<std::string>{Psp("a.mp4"), Psp(std::string(kLatin1) + ".flv"), Psp("z.flv")}));
    if (TVirtualNode* current = tree->FocusedNode()) {
        EXPECT_NE(Data(tree, current), nullptr);
    }
}

// The drive of the device pane pulled while one of its rows is current empties the pane.
TEST_F(MovieManagerShownRowsTest, TheDevicesDriveGoingWithACurrentRowEmptiesThePane) {
    const std::string tables = home / "drives";
    const DriveTableScope drives(
        tables,
        {{.bus = "usb", .mountPoint = "card", .files = {"VIDEO/", "VIDEO/x.flv", "VIDEO/y.flv", "VIDEO/z.flv"}}});
    const std::string video = drives.MountPoint(0) + "/VIDEO/";
    Show();
    form->tmTickTimer(form->tmTick);
    TVirtualList* tree = form->vstPsp;
    LayOut(tree);
    Click(tree, video + "y.flv");
    EXPECT_EQ(form->lblPspPath->Caption(), video + "y.flv");

    WriteTextFile(tables + "/mountinfo", "");
    form->tmTickTimer(form->tmTick);
    LayOut(tree);
    EXPECT_EQ(tree->TotalCount(), 0u);
    EXPECT_EQ(tree->FocusedNode(), nullptr);
    EXPECT_EQ(form->lblPspPath->Caption(), "");
    // Only the mount table was emptied. The files are still in their folder, so the pane emptied
    // because the drive went and nothing was deleted.
    for (const char* name : {"x.flv", "y.flv", "z.flv"}) EXPECT_TRUE(fs::exists(video + name)) << name;
}

// Recording stand-ins for the player and for xdg-open, each writing its arguments, one a line,
// into a file of its own.
class MovieManagerPlayTest : public MovieManagerRowTest {
protected:
    MovieManagerPlayTest() {
        fs::create_directories(bin.path());
        for (const std::string& name : {std::string("xdg-open"), std::string("player")}) {
            const std::string script = bin / name;
            // The script writes to a ".part" file and then renames it. The record thus appears
            // under its final name in one step and complete, and a test that waits for the name
            // cannot read half of it.
            WriteTextFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + Record(name) + ".part\"\nmv \"" +
                                      Record(name) + ".part\" \"" + Record(name) + "\"\n");
            fs::permissions(script, fs::perms::owner_all);
        }
    }
    std::string Record(const std::string& name) const { return records / name; }
    // The arguments the program got; empty when it did not run within the bound.
    std::string Arguments(const std::string& name) {
        if (!QTest::qWaitFor([&] { return fs::exists(Record(name)); }, 10000)) return "";
        const std::string text = ReadTextFile(Record(name));
        // Removed after reading, so the next call waits for a new run and a later check that the
        // program did not run is not misled by an old record.
        fs::remove(Record(name));
        return text;
    }
    void Play(TVirtualNode* node) {
        form->vstLocal->ClearSelection();
        form->vstLocal->SetSelected(node, true);
        // The command acts on the selected row of the tree the menu was opened on, so the
        // selection and PopupComponent are both set before it.
        form->PopupComponent = form->vstLocal;
        form->miPlayClick(form->miPlay);
    }

    ScratchFolder bin;
    ScratchFolder records;
    ScopedEnv path{"PATH", bin.path() + ":" + std::getenv("PATH")};
};

TEST_F(MovieManagerPlayTest, AnExistingPlayerPlaysTheMovieElseTheDesktopsChoice) {
    MakeStandardFolder();
    fs::copy_file(SharedClips().high, Psp("with space; $(x).mp4"));
    ListLocalFolder(*form);
    // A reference into the live settings: each assignment holds for the next play without anything
    // being saved or loaded.
    std::string& player = GetConfigManager()->Config.Play.Player;
    player = bin / "player";
    // A shell would split this name at the space, end the command at the semicolon and run the
    // part in brackets. The record must hold the whole path as one line, so the name has to go to
    // the player as one argument.
    Play(Row(form->vstLocal, "with space; $(x).mp4"));
    EXPECT_EQ(Arguments("player"), Psp("with space; $(x).mp4") + "\n");

    for (const std::string& setting : {bin / "missing", std::string()}) {
        player = setting;
        Play(Row(form->vstLocal, "b.mp4"));
        EXPECT_EQ(Arguments("xdg-open"), Psp("b.mp4") + "\n") << setting;
    }
    EXPECT_FALSE(fs::exists(Record("player")));
}

TEST_F(MovieManagerPlayTest, ANameThatIsNoUtf8IsPlayedByItsBytesNotByItsTwin) {
    fs::copy_file(SharedClips().high, Psp(kLatin1) + ".mp4");
    fs::copy_file(SharedClips().high, Psp(kTwin) + ".mp4");
    ListLocalFolder(*form);
    GetConfigManager()->Config.Play.Player = bin / "player";
    // The row is found by its bytes and the script writes its argument unchanged, so playing the
    // twin would show as other bytes in the record.
    Play(RowAt(*form, form->vstLocal, Psp(kLatin1) + ".mp4"));
    EXPECT_EQ(Arguments("player"), Psp(kLatin1) + ".mp4\n");
}

TEST_F(MovieManagerPlayTest, WithoutAPlayerOrAProgramOfTheDesktopTheUserIsTold) {
    MakeStandardFolder();
    ListLocalFolder(*form);
    GetConfigManager()->Config.Play.Player.clear();
    // Takes the place of the recording xdg-open written by the fixture. With the player cleared
    // too, nothing is left that could open the movie.
    WriteFailingOpener(bin / "xdg-open");
    ExpectMessageBox("開くプログラムが見つかりません。\n'" + Psp("b.mp4") + "'", "orbitClip3",
                     platform::MB_OK | platform::MB_ICONERROR, platform::IDOK);
    Play(Row(form->vstLocal, "b.mp4"));
    // The box may come after the play command has returned, so the test waits until the announced
    // box has been used up.
    EXPECT_TRUE(QTest::qWaitFor([] { return ExpectedMessageBoxesLeft() == 0; }, 30000));
}

// A double click plays a movie without opening an editor, and only opens or closes a folder.
TEST_F(MovieManagerPlayTest, ADoubleClickPlaysAMovieOrTogglesAFolder) {
    MakeStandardFolder();
    Show();
    ListLocalFolder(*form);
    TVirtualList* tree = form->vstLocal;
    // As the window system sends it: a click, then a press followed by the double click.
    const auto doubleClick = [&](TVirtualNode* node) {
        // The x of 150 lies in the name column, which reaches from 100 to 300. For a movie that is
        // the cell that can be edited, so an unwanted editor would have its chance to open.
        const QPoint at(150, tree->GetDisplayRect(node).center().y());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
    };
    TVirtualNode* b = Row(tree, "b.mp4");
    doubleClick(b);
    EXPECT_EQ(Arguments("xdg-open"), Psp("b.mp4") + "\n");
    // An editor would open once the double-click time passed.
    QTest::qWait(QApplication::doubleClickInterval() + 200);
    EXPECT_FALSE(tree->IsEditing());

    TVirtualNode* sub = Row(tree, "sub");
    doubleClick(sub);
    EXPECT_TRUE(tree->Expanded(sub));
    doubleClick(sub);
    EXPECT_FALSE(tree->Expanded(sub));
    form->PopupComponent = tree;
    tree->ClearSelection();
    tree->SetSelected(sub, true);
    // Play from the menu on a folder must start nothing. The wait that follows gives a program
    // time to leave its record, so the check afterwards means something.
    form->miPlayClick(form->miPlay);
    QTest::qWait(QApplication::doubleClickInterval() + 200);
    EXPECT_FALSE(tree->IsEditing());
    EXPECT_FALSE(fs::exists(Record("xdg-open"))) << "a folder is not played";
}

}  // namespace
