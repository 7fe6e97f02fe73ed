/*
 * Runs the browser cache viewer on cache entries written by the tests and checks its list,
 * sorting, preview, saving and playing. The fixture builds a program folder, loads the settings
 * and creates the task list before the viewer. A refresh starts a walk whose results arrive
 * through the main thread, so tests pump that thread until the walk, or a preview, has ended. Rows
 * come in the order of the walk, which the tests read from the list or look up by address and do
 * not assume. The cache folder, the two form pointers and the program folder are shared by the
 * process, so the fixture puts them back after each test.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/browser/BrowserCacheFolder.h"
#include "app/foundation/ConfigManager.h"
#include "app/foundation/TempFolder.h"
#include "app/tasks/MakePreviewThread.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/SkinResource.h"
#include "app/ui/browser/FormIECacheViewer.h"
#include "app/ui/controls/KxPaintButton.h"
#include "platform/gui/Image.h"
#include "platform/process/ProgramLookup.h"
#include "platform/process/ProgramPath.h"
#include "platform/text/Encoding.h"
#include "platform/thread/MainThread.h"
#include "platform/ui/MessageBox.h"
#include "tests/app/tasks/StandInTaskThreads.h"
#include "tests/support/CacheEntryBytes.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/FailingOpener.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "tests/support/TimeZoneScope.h"

namespace {

namespace fs = std::filesystem;

const std::vector<platform::FileDialogFilter> kSaveFilters = {{"FLVファイル(*.flv)", false, {"*.flv"}},
                                                              {"すべてのファイル(*.*)", false, {}}};

// Describes one cached response whose key is "1/0/" followed by the address. The default type is
// FLV video; tests add further headers or times to the result before writing it.
CacheEntrySpec Entry(const std::string& url, const std::string& body, const std::string& contentType = "video/x-flv") {
    CacheEntrySpec spec;
    spec.key = "1/0/" + url;
    spec.headers = {"Content-Type: " + contentType};
    spec.body = body;
    return spec;
}

void WriteEntry(const CacheEntrySpec& spec) { WriteCacheEntry(BrowserCacheFolder(), spec); }

// Writes a shell script and sets mode 0755, because a script without the execute bit could not be
// started as a program.
void MakeExecutable(const std::string& path, const std::string& script) {
    WriteTextFile(path, "#!/bin/sh\n" + script);
    chmod(path.c_str(), 0755);
}

// The viewer with the task list it reports to, over the program's cache folder (the test home's),
// with a program folder whose converter is the system's ffmpeg.
class CacheViewerTest : public testing::Test {
protected:
    // The order matters. The program folder has to be filled and set before the skin and the
    // settings are loaded, and the task list has to exist before the viewer that reports to it.
    CacheViewerTest() {
        RemoveCache();
        fs::create_directories(scratch / "program/ffmpeg");
        // A symbolic link is enough to make the system's converter appear inside the program
        // folder, and a test can delete the link without touching the real program.
        fs::create_symlink(platform::FindProgram("ffmpeg", platform::ProgramSearch::PathOnly),
                           scratch / "program/ffmpeg/ffmpeg");
        WriteTextFile(scratch / "program/Transcoding.ini",
                      "[Item0]\nTitle=PC MP4\nType=pc\nCommand0=\"<%AppPath%>/ffmpeg/ffmpeg\" -i \"<%InputFile%>\" "
                      "\"<%OutputFile%>.mp4\"\n[Item1]\nTitle=MP3\nType=audio\nCommand0=Custom:ConvertAudio\n");
        platform::SetProgramFolderForTesting(scratch / "program");
        SkinResource.Load();
        GetConfigManager()->LoadSettings();
        // Set after LoadSettings(), which would otherwise replace these values with the stored
        // ones.
        GetConfigManager()->Config.Dirs.Download = scratch / "download/";
        GetConfigManager()->Config.Download.AutoStartTask = false;
        fs::create_directories(scratch / "download");
        taskList.reset(new TTranscodingForm(nullptr, std::make_unique<TStandInTaskThreads>()));
        TranscodingForm = taskList.get();
        viewer.reset(new TIECacheViewerForm(nullptr));
        IECacheViewerForm = viewer.get();
    }
    // The viewer goes before the task list it reports to, and each global pointer is cleared once
    // its form is gone. The player and the program folder are process-wide and would leak into the
    // next test.
    ~CacheViewerTest() override {
        viewer.reset();
        IECacheViewerForm = nullptr;
        taskList.reset();
        TranscodingForm = nullptr;
        GetConfigManager()->Config.Play.Player.clear();
        platform::SetProgramFolderForTesting("");
        RemoveCache();
    }

    // The cache and its copies, which every test of the program shares.
    static void RemoveCache() {
        // The error code versions are used because this runs in the destructor too, where an
        // exception would end the program.
        std::error_code ignored;
        fs::remove_all(BrowserCacheRoot(), ignored);
        fs::remove_all(std::string(GetAppTempFolder()) + "BrowserCache", ignored);
    }

    // A refresh, run to the walk's end.
    void Refresh() {
        // The handler only starts the walk and returns; its rows are delivered while the main
        // thread is pumped. The ASSERT leaves only this helper, so a walk that never ends is
        // reported as a failure but does not stop the calling test.
        viewer->btnRefresh_Click(viewer->pbtnRefresh);
        ASSERT_TRUE(PumpMainThreadUntil([this] { return !viewer->Walking(); }));
    }
    // Counts rows in the order they are shown now, so the same index can mean another entry after
    // a sort. An index past the end gives a null node.
    TVirtualNode* Row(unsigned index) {
        TVirtualNode* node = viewer->vstListView->GetFirst();
        for (unsigned i = 0; node && i < index; ++i) node = viewer->vstListView->GetNext(node);
        return node;
    }
    // Asks the list's own text handler, so the tests compare what the user would see in the cell
    // and not the data behind it.
    std::string Text(unsigned row, int column) {
        std::wstring text;
        viewer->vstListViewGetText(viewer->vstListView, Row(row), column, ttNormal, text);
        return platform::WideToUtf8(text);
    }
    std::vector<std::string> Column(int column) {
        std::vector<std::string> texts;
        for (unsigned row = 0; row < viewer->vstListView->RootNodeCount(); ++row) texts.push_back(Text(row, column));
        return texts;
    }
    // The old selection is cleared first, so Select({}) leaves nothing selected. The focus is a
    // separate matter, and tests that need it set it themselves.
    void Select(std::initializer_list<unsigned> rows) {
        viewer->vstListView->ClearSelection();
        for (unsigned row : rows) viewer->vstListView->SetSelected(Row(row), true);
    }
    void ClickHeader(int column) {
        TVTHeader* header = viewer->vstListView->Header();
        // Clicks 10 pixels inside the section because a press close to its edge would start a
        // resize instead of a sort. A section starting at 200 is clicked at 210.
        const QPoint at(header->sectionViewportPosition(column) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    // The picture of imgPreview with the text in white at the centre of black.
    QImage TextPicture(const char* text) {
        // The size, the font and the pixel format all have to match the viewer's picture, since
        // QImage also treats images of different formats as unequal.
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(Qt::black);
        QPainter canvas(&picture);
        canvas.setFont(viewer->font());
        canvas.setPen(Qt::white);
        canvas.drawText(picture.rect(), Qt::AlignCenter | Qt::TextSingleLine, QString::fromUtf8(text));
        return picture;
    }
    // The pictures that preview threads made in the temporary folder.
    static std::set<std::string> PreviewFiles() {
        // The temporary folder is shared with other tests, so callers compare the files before and
        // after rather than expecting it to be empty.
        std::set<std::string> files;
        for (const auto& entry : fs::directory_iterator(std::string(GetAppTempFolder()))) {
            if (entry.path().filename().string().starts_with("preview")) files.insert(entry.path().string());
        }
        return files;
    }
    // Waits until the window is really on the screen, because mouse clicks and the layout checks
    // need a window that has been laid out.
    void Show() {
        viewer->resize(900, 400);
        viewer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    }

    // Declared first so that it is destroyed last: the forms work with files inside this folder.
    ScratchFolder scratch;
    FormPtr<TTranscodingForm> taskList;
    FormPtr<TIECacheViewerForm> viewer;
};

TEST_F(CacheViewerTest, TheColumnsShowSizeInKilobytesTimesAndNoExpiryAsNone) {
    // Pins the local time zone so that the header's 08:49:37 GMT is shown as the same hour on any
    // machine.
    const TimeZoneScope utc("UTC");
    // One byte more than 1024, which shows that sizes are rounded up: 1025 bytes give 2 KB, not 1
    // KB.
    CacheEntrySpec spec = Entry("http://v.example.test/v/a.flv", std::string(1025, 'x'));
    spec.responseTime = 0;
    spec.headers.push_back("Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT");
    WriteEntry(spec);
    Refresh();
    ASSERT_EQ(viewer->vstListView->RootNodeCount(), 1u);
    EXPECT_EQ(Text(0, 0), "http://v.example.test/v/a.flv");
    EXPECT_EQ(Text(0, 1), "a.flv");
    EXPECT_EQ(Text(0, 2), "2 KB");
    // An entry without a response time shows day zero of the VCL's date type, 30 December 1899.
    // The time part is midnight and is left out.
    EXPECT_EQ(Text(0, 3), "1899/12/30");
    EXPECT_EQ(Text(0, 5), "1994/11/06 8:49:37");
    // The entry has no Expires header, which the list shows as the word for none and not as a
    // date.
    EXPECT_EQ(Text(0, 6), "なし");
    // The copy's folder is named after the first 16 characters of the entry's file name, which
    // keeps two entries that both end in a.flv in different folders.
    EXPECT_EQ(viewer->CacheItems()[0].LocalPath, std::string(GetAppTempFolder()) + "BrowserCache/" +
                                                     CacheEntryFileName(spec.key).substr(0, 16) + "/a.flv");
    EXPECT_TRUE(viewer->pbtnRefresh->isEnabled());
    EXPECT_FALSE(viewer->pbtnCancel->isEnabled());
}

TEST_F(CacheViewerTest, HeaderClicksSortByTheColumnKeepingEqualRowsInOrderAndRefreshListsInWalkOrder) {
    // The position is the number in the file name and the value its size in kilobytes. Every size
    // occurs twice, so each sort has ties that show whether it is stable.
    const std::vector<std::size_t> sizes = {3, 1, 3, 2, 1, 2};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        WriteEntry(Entry("http://v.example.test/" + std::to_string(i) + ".flv", std::string(sizes[i] * 1024, 'x')));
    }
    Refresh();
    Show();
    // The order in which a folder is read is not fixed, so it is taken from the list itself and
    // used as the starting point of the expectations.
    const std::vector<std::string> walkOrder = Column(0);
    ASSERT_EQ(walkOrder.size(), sizes.size());
    // Gives the index into sizes, read from the address: stoul() stops at the dot, so ".../4.flv"
    // gives 4 and sizes[4] is 1.
    const auto sizeOf = [](const std::string& url) { return std::stoul(url.substr(url.rfind('/') + 1)); };
    // Rows of equal size keep the order they had before the click.
    const auto sorted = [&](bool descending, std::vector<std::string> urls) {
        std::stable_sort(urls.begin(), urls.end(), [&](const std::string& a, const std::string& b) {
            const std::size_t x = sizes[sizeOf(a)], y = sizes[sizeOf(b)];
            // Descending swaps the operands instead of negating the comparison. A negated one
            // would be true for equal sizes, which std::stable_sort does not allow.
            return descending ? y < x : x < y;
        });
        return urls;
    };
    ClickHeader(2);
    EXPECT_EQ(Column(0), sorted(false, walkOrder));
    ClickHeader(2);
    // The expectations are nested because every click sorts the rows as the previous click left
    // them, so ties carry the history of the earlier sorts.
    EXPECT_EQ(Column(0), sorted(true, sorted(false, walkOrder)));
    ClickHeader(2);
    EXPECT_EQ(Column(0), sorted(false, sorted(true, sorted(false, walkOrder))));

    ClickHeader(0);
    std::vector<std::string> byUrl = walkOrder;
    // No two addresses are equal, so a plain sort gives the single possible order here.
    std::sort(byUrl.begin(), byUrl.end());
    EXPECT_EQ(Column(0), byUrl);
    ClickHeader(2);
    EXPECT_EQ(Column(0), sorted(false, byUrl)) << "a new column sorts ascending";

    // The sort from the clicks above is not applied again to the new rows.
    Refresh();
    EXPECT_EQ(Column(0), walkOrder) << "rows come in the walk's order, unsorted";
}

TEST_F(CacheViewerTest, EachDateColumnSortsByItsOwnTimeAscendingThenDescending) {
    // Days of January 2020 of the four entries a to d, in an order of their own in each column.
    struct Days {
        int sync, access, modified, expires;
    };
    // Each letter has another rank in every column, so a column that sorted by a neighbour's time
    // would give a wrong order. Entry a, for example, is first by sync, third by access, second by
    // modified and last by expires.
    const std::pair<char, Days> entries[] = {
        {'a', {1, 3, 2, 4}}, {'b', {2, 1, 4, 3}}, {'c', {3, 4, 3, 1}}, {'d', {4, 2, 1, 2}}};
    // Seconds since 1970 of midnight UTC on the given day of January 2020: day 1 gives 1577836800
    // and day 2 gives 1577923200.
    const auto unixTime = [](int day) { return std::int64_t{1577836800} + (day - 1) * 86400; };
    const auto httpDate = [](int day) {
        // The first of January 2020 was a Wednesday. The table and the single leading zero serve
        // only the days 1 to 4 used here.
        static const char* const weekdays[] = {"Wed", "Thu", "Fri", "Sat"};
        return std::string(weekdays[day - 1]) + ", 0" + std::to_string(day) + " Jan 2020 00:00:00 GMT";
    };
    for (const auto& [name, days] : entries) {
        CacheEntrySpec spec = Entry(std::string("http://v.example.test/") + name + ".flv", "x");
        // Microseconds since 1601.
        spec.responseTime = (unixTime(days.sync) + 11644473600) * 1000000;
        spec.headers.push_back("Last-Modified: " + httpDate(days.modified));
        spec.headers.push_back("Expires: " + httpDate(days.expires));
        const std::string file = WriteCacheEntry(BrowserCacheFolder(), spec);
        // The first element is the access time and the second the modification time, which
        // UTIME_OMIT leaves alone. It is set after the entry has been written, since the file has
        // to exist.
        const timespec times[] = {{static_cast<time_t>(unixTime(days.access)), 0}, {0, UTIME_OMIT}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }
    Refresh();
    Show();
    const auto urls = [](const std::string& names) {
        std::vector<std::string> texts;
        for (const char name : names) texts.push_back(std::string("http://v.example.test/") + name + ".flv");
        return texts;
    };
    struct Case {
        int column;
        const char* ascending;
    };
    // The strings follow from the table above. The access days are a=3, b=1, c=4 and d=2, so
    // column 4 ascending reads b, d, a, c.
    for (const Case& c : {Case{3, "abcd"}, Case{4, "bdac"}, Case{5, "dacb"}, Case{6, "cdba"}}) {
        ClickHeader(c.column);
        EXPECT_EQ(Column(0), urls(c.ascending)) << c.column;
        ClickHeader(c.column);
        // No two days in a column are equal, so the descending order is exactly the ascending one
        // reversed.
        std::string descending = c.ascending;
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(Column(0), urls(descending)) << c.column;
    }
}

TEST_F(CacheViewerTest, CancelEndsTheWalkAfterTheEntryAtHand) {
    for (int i = 0; i < 5; ++i) WriteEntry(Entry("http://v.example.test/" + std::to_string(i) + ".flv", "x"));
    Show();
    viewer->btnRefresh_Click(viewer->pbtnRefresh);
    ASSERT_TRUE(viewer->pbtnCancel->isEnabled());
    // No event is handled before the click: the walk waits for the window with its first entry.
    QTest::mouseClick(viewer->pbtnCancel, Qt::LeftButton);
    ASSERT_TRUE(PumpMainThreadUntil([this] { return !viewer->Walking(); }));
    // The first entry may or may not have been delivered before the cancel took effect, so both
    // none and one are right; any more would mean that the walk went on.
    EXPECT_LE(viewer->CacheItems().size(), 1u);
    // An interrupted walk must still leave one row for each item, because the rows stand for the
    // items.
    EXPECT_EQ(viewer->vstListView->RootNodeCount(), viewer->CacheItems().size());
    EXPECT_TRUE(viewer->pbtnRefresh->isEnabled());
    EXPECT_FALSE(viewer->pbtnCancel->isEnabled());
}

TEST_F(CacheViewerTest, FocusingARowSwitchesTheDownloadButtonsAndFormShowFollowsTheSelection) {
    WriteEntry(Entry("http://v.example.test/a.flv", "a"));
    Refresh();
    TVirtualList* list = viewer->vstListView;
    // The buttons belong to the task list's window, not the viewer's: the viewer switches them on
    // for a focused row and off when the focus goes.
    list->SetFocusedNode(Row(0));
    EXPECT_TRUE(taskList->pbtnDownloadVideo->isEnabled());
    list->SetFocusedNode(nullptr);
    EXPECT_FALSE(taskList->pbtnDownloadVideo->isEnabled());

    // The button is off at this point and the window still hidden, so showing it has to bring the
    // buttons in line with a selection made beforehand.
    Select({0});
    Show();
    EXPECT_TRUE(taskList->pbtnDownloadVideo->isEnabled());
    viewer->hide();
    // The selection is cleared while the window is hidden, and showing it again must then switch
    // the buttons off.
    list->ClearSelection();
    viewer->show();
    EXPECT_FALSE(taskList->pbtnDownloadAudio->isEnabled());
}

TEST_F(CacheViewerTest, APreviewIsMadeOncePerAddressAndShown) {
    // A real clip of six seconds at 640x480, so that the converter has a frame to take a picture
    // from.
    const std::string clip = scratch / "clip.flv";
    const ProgramResult made = RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "testsrc=size=640x480:rate=25:duration=6", "-c:v", "flv", clip});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    WriteEntry(Entry("http://v.example.test/clip.flv", ReadTextFile(clip)));
    WriteEntry(Entry("http://v.example.test/other.flv", "x"));
    // Taken before any preview is made; files already there belong to other tests and are left out
    // of the count below.
    const std::set<std::string> earlierPreviews = PreviewFiles();
    Refresh();
    // The walk may list either entry first, so the clip's row is found by its address.
    const unsigned clipRow = Text(0, 0) == "http://v.example.test/clip.flv" ? 0 : 1;
    Show();
    viewer->pbtnShowPreviewClick(viewer->pbtnShowPreview);
    EXPECT_TRUE(viewer->imgPreview->isVisible());
    // The shown list may have focused its first row already.
    viewer->vstListView->SetFocusedNode(nullptr);
    Select({clipRow});
    viewer->vstListView->SetFocusedNode(Row(clipRow));
    EXPECT_EQ(viewer->RunningPreviews(), 1u);
    EXPECT_EQ(viewer->imgPreview->Picture(), TextPicture("プレビューを作成しています..."));
    // Moving the focus away and back raises the focus change again while the first preview is
    // still being made. It must not start a second thread for the same address.
    viewer->vstListView->SetFocusedNode(nullptr);
    viewer->vstListView->SetFocusedNode(Row(clipRow));
    EXPECT_EQ(viewer->RunningPreviews(), 1u) << "focused twice, made once";

    ASSERT_TRUE(PumpMainThreadUntil([this] { return viewer->RunningPreviews() == 0; }));
    const QImage shown = viewer->imgPreview->Picture();
    std::vector<std::string> previews;
    for (const std::string& file : PreviewFiles()) {
        // What remains after leaving out the earlier files has to be the one picture made here,
        // although the row was focused twice.
        if (!earlierPreviews.contains(file)) previews.push_back(file);
    }
    ASSERT_EQ(previews.size(), 1u);
    const QImage picture(QString::fromStdString(previews[0]));
    ASSERT_EQ(picture.size(), QSize(320, 240));
    // The file may load in another pixel format than the shown picture, and images of different
    // formats never compare equal, so it is converted first.
    EXPECT_EQ(shown, picture.convertToFormat(shown.format()));

    // Sorted, then listed anew: the address keeps its picture.
    ClickHeader(2);
    // The refresh puts the rows back into the walk's order, which makes clipRow valid again after
    // the sort.
    Refresh();
    viewer->vstListView->SetFocusedNode(Row(clipRow));
    // No thread is started this time: the picture is kept by address, so it outlasts the rows that
    // a refresh replaces.
    EXPECT_EQ(viewer->RunningPreviews(), 0u);
    EXPECT_EQ(viewer->imgPreview->Picture(), shown);

    viewer->close();
    EXPECT_FALSE(fs::exists(previews[0])) << "the previews of the run go at close";
}

TEST_F(CacheViewerTest, APreviewThatCannotBeMadeOrReadSaysSo) {
    WriteEntry(Entry("http://v.example.test/a.flv", "not a video"));
    Refresh();
    viewer->pbtnShowPreviewClick(viewer->pbtnShowPreview);
    Select({0});
    // Built once because both kinds of failure below have to show the same text.
    const QImage failure = TextPicture("プレビューを取得できません。");

    // A converter that writes no picture: the empty file cannot be read.
    viewer->vstListView->SetFocusedNode(Row(0));
    ASSERT_TRUE(PumpMainThreadUntil([this] { return viewer->RunningPreviews() == 0; }));
    EXPECT_EQ(viewer->imgPreview->Picture(), failure);

    // No converter at all: the thread reports nothing, and the next focus tries again.
    fs::remove(scratch / "program/ffmpeg/ffmpeg");
    // A second address is needed so that the outcome already known for a.flv cannot stand in for a
    // new attempt.
    WriteEntry(Entry("http://v.example.test/b.flv", "not a video either"));
    Refresh();
    const unsigned row = Text(0, 0) == "http://v.example.test/b.flv" ? 0 : 1;
    Select({row});
    viewer->vstListView->SetFocusedNode(Row(row));
    // The text about making the preview shows even though the converter is gone, because the
    // failure is only noticed when the thread has ended.
    EXPECT_EQ(viewer->imgPreview->Picture(), TextPicture("プレビューを作成しています..."));
    ASSERT_TRUE(PumpMainThreadUntil([this] { return viewer->RunningPreviews() == 0; }));
    EXPECT_EQ(viewer->imgPreview->Picture(), failure);
    viewer->vstListView->SetFocusedNode(nullptr);
    viewer->vstListView->SetFocusedNode(Row(row));
    // Without a converter no result is kept for the address, so focusing the row again starts a
    // new thread.
    EXPECT_EQ(viewer->RunningPreviews(), 1u);
    // Lets the second thread end before the fixture takes the viewer and the program folder down.
    ASSERT_TRUE(PumpMainThreadUntil([this] { return viewer->RunningPreviews() == 0; }));
}

TEST_F(CacheViewerTest, AltPTogglesThePreview) {
    Show();
    viewer->activateWindow();
    // A shortcut is only handled in the active window, so the key is not sent before the window
    // has become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer.get()));
    // The key goes to the window and not to a single control, as Alt+P has to work wherever the
    // focus is.
    QTest::keyClick(viewer->windowHandle(), Qt::Key_P, Qt::AltModifier);
    EXPECT_TRUE(viewer->pbtnShowPreview->Down());
    EXPECT_TRUE(viewer->imgPreview->isVisible());
    EXPECT_EQ(viewer->imgPreview->size(), QSize(320, 240));
    // The list has to give way to the picture: its right edge ends before the picture begins.
    EXPECT_LT(viewer->vstListView->geometry().right(), viewer->imgPreview->x());
    QTest::keyClick(viewer->windowHandle(), Qt::Key_P, Qt::AltModifier);
    EXPECT_FALSE(viewer->pbtnShowPreview->Down());
    EXPECT_FALSE(viewer->imgPreview->isVisible());
}

// Where the tab is lower than the picture, the picture shows whole, scaled down, with its text.
TEST_F(CacheViewerTest, ThePreviewShowsWholeWhereTheTabIsLowerThanIt) {
    Show();
    viewer->pbtnShowPreviewClick(viewer->pbtnShowPreview);
    // The last two heights, 200 and 150, are below the picture's 240 pixels, so there it has to
    // shrink to be shown whole.
    for (const QSize size : {QSize(716, 291), QSize(716, 200), QSize(560, 150)}) {
        SCOPED_TRACE(size.height());
        viewer->resize(size);
        // Lets the pending resize and layout events run before the geometry is read.
        QCoreApplication::processEvents();
        const QRect preview = viewer->imgPreview->geometry();
        EXPECT_TRUE(viewer->rect().contains(preview));
        EXPECT_LE(preview.height(), 240);
        // The picture is 4:3, so a width of 200 calls for a height of 150. One pixel of tolerance
        // allows for rounding to whole pixels.
        EXPECT_NEAR(preview.width() * 240.0 / 320.0, preview.height(), 1.0) << "the picture's shape";
        EXPECT_LT(viewer->vstListView->geometry().right(), preview.left());
    }
}

// The preview keeps its place beside the list, and its frame, when the tab was resized while
// another tab showed: the layout follows the preview's own flag, not the window's being shown.
TEST_F(CacheViewerTest, ThePreviewKeepsItsPlaceAndFrameAfterAResizeOffTheScreen) {
    Show();
    viewer->pbtnShowPreviewClick(viewer->pbtnShowPreview);
    viewer->hide();
    // Resized while hidden, when isVisible() is false for the preview too. A layout that asked for
    // that would give its place to the list.
    viewer->resize(800, 350);
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    EXPECT_LT(viewer->vstListView->geometry().right(), viewer->imgPreview->x());
    const QImage shown = viewer->grab().toImage();
    // Draws the same window once shown and once hidden; both pictures have to match, including the
    // frame round the preview.
    viewer->hide();
    EXPECT_TRUE(viewer->grab().toImage() == shown) << "the picture changed off the screen";
}

TEST_F(CacheViewerTest, SavingToTheDownloadFolderNumbersTheNamesOfOneHost) {
    WriteEntry(Entry("http://v.example.test/a.flv", "first"));
    WriteEntry(Entry("http://v.example.test/b.flv", "second"));
    Refresh();
    Select({0, 1});
    // The popup handler is what switches the menu items on and off, so it is called before their
    // state is checked and again after the selection changes.
    viewer->pmCacheViewPopup(viewer->pmCacheView);
    EXPECT_FALSE(viewer->miSaveAs->isEnabled()) << "two rows selected";
    EXPECT_TRUE(viewer->miSaveToDownloadFolder->isEnabled());
    EXPECT_TRUE(viewer->miPlay->isEnabled());
    EXPECT_FALSE(viewer->miCopyToPSP->isVisible());

    viewer->miSaveToDownloadFolderClick(viewer->miSaveToDownloadFolder);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor is back";
    // Which entry is listed first is not known, so the expected contents are read from the copies
    // and not taken from the literals above.
    const std::string body0 = ReadTextFile(std::string(viewer->CacheItems()[0].LocalPath));
    const std::string body1 = ReadTextFile(std::string(viewer->CacheItems()[1].LocalPath));
    EXPECT_EQ(ReadTextFile(scratch / "download/v.example.test.flv"), body0);
    // Both entries come from the same host, which gives them the same file name; the second gets
    // (1) before the extension instead of overwriting the first.
    EXPECT_EQ(ReadTextFile(scratch / "download/v.example.test(1).flv"), body1);

    Select({});
    viewer->pmCacheViewPopup(viewer->pmCacheView);
    EXPECT_FALSE(viewer->miSaveAs->isEnabled());
    EXPECT_FALSE(viewer->miSaveToDownloadFolder->isEnabled());
}

TEST_F(CacheViewerTest, SaveAsOffersTheHostOrIECacheAndReplacesAConfirmedName) {
    // An address without a host falls back to the name IECache.
    EXPECT_EQ(TIECacheViewerForm::SaveNameForUrl("about:blank"), "IECache");
    // The port is dropped and the colons of the IPv6 host become full-width ones, while the
    // brackets stay.
    EXPECT_EQ(TIECacheViewerForm::SaveNameForUrl("http://[::1]:8080/a.flv"), "[：：1]");
    WriteEntry(Entry("file:///v/local.flv", "local body"));
    Refresh();
    Select({0});
    viewer->pmCacheViewPopup(viewer->pmCacheView);
    EXPECT_TRUE(viewer->miSaveAs->isEnabled());
    const std::string target = scratch / "saved.flv";
    // The target exists already, so the check below shows that its text is replaced and neither
    // kept nor saved under a numbered name.
    WriteTextFile(target, "an older file");
    // The dialog starts in the download folder.
    const std::string preset = scratch / "download/IECache.flv";
    ExpectSaveFileDialog(kSaveFilters, "flv", preset, target);
    viewer->miSaveAsClick(viewer->miSaveAs);
    EXPECT_EQ(ReadTextFile(target), "local body");
    // Cancelled: nothing is copied.
    ExpectSaveFileDialog(kSaveFilters, "flv", preset, std::nullopt);
    // Repeated with a cancelled dialog, which starts from the same preset name as before.
    viewer->miSaveAsClick(viewer->miSaveAs);
}

TEST_F(CacheViewerTest, PlayingHandsThePathToThePlayerAsOneArgumentOrOpensVideosOnly) {
    WriteEntry(Entry("http://v.example.test/clip%20one.flv", "video"));
    WriteEntry(Entry("http://v.example.test/noext", "script"));
    Refresh();
    // The %20 of the address is decoded to a blank in the file name. That blank is what would
    // split the path if it went through a shell unquoted.
    const unsigned flvRow = Text(0, 1) == "clip one.flv" ? 0 : 1;
    const std::string flvPath = viewer->CacheItems()[flvRow].LocalPath;

    // Without a player the desktop opens videos; a row without a video's extension opens nothing.
    fs::create_directories(scratch / "bin");
    // Writes the number of arguments and the first of them. A path passed whole gives "1:" and the
    // path, while one split at its blank would give "2:".
    MakeExecutable(scratch / "bin/xdg-open", "echo \"$#:$1\" >> \"" + (scratch / "opened.txt") + "\"\n");
    // The script's folder is put first in PATH so that it is found ahead of the desktop's own
    // xdg-open; the old value comes back at the end of the test.
    const ScopedEnv path("PATH", (scratch / "bin") + ":" + std::getenv("PATH"));
    // The row without a video extension is played first, so anything it opened would appear as an
    // extra line in the exact comparison below.
    Select({1 - flvRow});
    viewer->miPlayClick(viewer->miPlay);
    Select({flvRow});
    viewer->miPlayClick(viewer->miPlay);
    // The opener runs as a separate process, so the test waits for the line's final newline and
    // does not read half a line.
    ASSERT_TRUE(PumpMainThreadUntil([&] { return ReadTextFile(scratch / "opened.txt").ends_with("\n"); }));
    EXPECT_EQ(ReadTextFile(scratch / "opened.txt"), "1:" + flvPath + "\n");

    // With a player, by a double click: the path is its one argument.
    MakeExecutable(scratch / "player", "echo \"$#:$1\" >> \"" + (scratch / "played.txt") + "\"\n");
    GetConfigManager()->Config.Play.Player = scratch / "player";
    Show();
    // The row without an extension is used on purpose: with a player set, the check for a video's
    // extension no longer applies.
    Select({1 - flvRow});
    const QRect row = viewer->vstListView->GetDisplayRect(Row(1 - flvRow));
    // The event is sent to the window, so the row's centre has to be converted from the list's
    // viewport to the viewer's coordinates.
    QTest::mouseDClick(viewer->windowHandle(), Qt::LeftButton, {},
                       viewer->vstListView->viewport()->mapTo(viewer.get(), row.center()));
    ASSERT_TRUE(PumpMainThreadUntil([&] { return ReadTextFile(scratch / "played.txt").ends_with("\n"); }));
    EXPECT_EQ(ReadTextFile(scratch / "played.txt"),
              "1:" + std::string(viewer->CacheItems()[1 - flvRow].LocalPath) + "\n");
}

// Without a player, a video the desktop has no program for gets the box naming its copy.
TEST_F(CacheViewerTest, WithoutAPlayerOrAProgramOfTheDesktopTheUserIsTold) {
    WriteEntry(Entry("http://v.example.test/clip.flv", "video"));
    Refresh();
    fs::create_directories(scratch / "bin");
    WriteFailingOpener(scratch / "bin/xdg-open");
    const ScopedEnv path("PATH", (scratch / "bin") + ":" + std::getenv("PATH"));
    Select({0});
    // Set before playing starts. The box comes only once the opener has failed, which is why the
    // test pumps until no expected box is left.
    ExpectMessageBox("開くプログラムが見つかりません。\n'" + std::string(viewer->CacheItems()[0].LocalPath) + "'",
                     "orbitClip3", platform::MB_OK | platform::MB_ICONERROR, platform::IDOK);
    viewer->miPlayClick(viewer->miPlay);
    EXPECT_TRUE(PumpMainThreadUntil([] { return ExpectedMessageBoxesLeft() == 0; }));
}

TEST_F(CacheViewerTest, ClosingWhileWalkingAndPreviewingLetsBothEndAlone) {
    // A converter that takes its time, and a walk held up by a large copy.
    MakeExecutable(
        scratch / "program/ffmpeg/slow",
        "sleep 1\nexec \"" + platform::FindProgram("ffmpeg", platform::ProgramSearch::PathOnly) + "\" \"$@\"\n");
    // Only the symbolic link is deleted, not the system's program. The slow script then takes over
    // the name ffmpeg and passes its arguments on to the real one after a second.
    fs::remove(scratch / "program/ffmpeg/ffmpeg");
    fs::rename(scratch / "program/ffmpeg/slow", scratch / "program/ffmpeg/ffmpeg");
    WriteEntry(Entry("http://v.example.test/a.flv", "a"));
    // The first refresh provides a row to preview; the second one further down is the walk meant
    // to be still running at close.
    Refresh();
    viewer->pbtnShowPreviewClick(viewer->pbtnShowPreview);
    Select({0});
    viewer->vstListView->SetFocusedNode(Row(0));
    ASSERT_EQ(viewer->RunningPreviews(), 1u);
    // 200u << 20 is 209715200 bytes, enough for the copy to keep the walk busy until the window is
    // closed.
    WriteCacheEntryWithHole(BrowserCacheFolder(), Entry("http://v.example.test/large.flv", ""), 200u << 20);
    viewer->btnRefresh_Click(viewer->pbtnRefresh);
    ASSERT_TRUE(viewer->Walking());

    viewer->close();
    // These are checked without pumping, so close() itself has to stop counting the walk and the
    // preview, whether or not their threads have ended.
    EXPECT_FALSE(viewer->Walking());
    EXPECT_EQ(viewer->RunningPreviews(), 0u);
    EXPECT_TRUE(viewer->pbtnRefresh->isEnabled());
    // Destroys the form before the threads are waited for, so whatever they still report must not
    // depend on it. The fixture's destructor later finds the pointer empty and has nothing to
    // delete.
    viewer.reset();
    IECacheViewerForm = nullptr;
    // The end of the program waits for both; nothing reaches the window that is gone.
    platform::SetMainThreadShuttingDown(true);
    CancelAndWaitForSelfFreeingThreads();
    // The flag belongs to the whole process, and later tests need the main thread to take work
    // again.
    platform::SetMainThreadShuttingDown(false);
}

}  // namespace
