/*
 * Drives the dialog that reserves a live broadcast or starts recording it at once, and checks what
 * a click on its button leaves behind. A test saves defaults in the configuration, opens a popup
 * that reads them, clicks, and compares the liverec table, the task list's recordings and the
 * defaults. A reservation is written asynchronously, so SettleWrites has to run before the table
 * or the dialog's result is read; recording now goes straight to the task list. Message boxes and
 * modal dialogs are scripted before the call that raises them. A second fixture paints the dialog
 * into an image and examines its pixels.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/ConfigManager.h"
#include "app/schedule/LiveScheduleDB.h"
#include "app/tasks/Task.h"
#include "app/ui/FormMain.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/schedule/FormReservationPopup.h"
#include "common/SettingsFolder.h"
#include "platform/gui/GuiApplication.h"
#include "platform/process/ProgramPath.h"
#include "platform/text/Encoding.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/ParamStr.h"
#include "tests/app/tasks/StandInTaskThreads.h"
#include "tests/app/ui/TestFormats.h"
#include "tests/support/BriefSqliteLockWait.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/ModalScripts.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "tests/support/SettledWrites.h"
#include "tests/support/SqliteTestConnection.h"
#include "tests/support/TimeZoneScope.h"

namespace {

// There is no WHERE clause, so a comparison covers the whole table and a test that expects one row
// has to begin with none. The result has its columns separated by "|" and shows datetime as a
// plain day number.
constexpr const char* kRows =
    "SELECT title, url, datetime, retire_minutes, retry_interval_minutes, format_name FROM liverec";
constexpr unsigned kErrorBox = platform::MB_OK | platform::MB_ICONERROR;

// This is a reference into the live configuration: SetDefaults writes through it, and DefaultsNow
// sees what the dialog has saved since.
TAppConfig::TLiveRecordingReservation& Defaults() { return GetConfigManager()->Config.LiveRecordingReservation; }

std::tuple<int, int, std::string> DefaultsNow() {
    return {Defaults().RetireMinutes, Defaults().RetryIntervalMinutes, Defaults().FormatName};
}

// The main window with its live-reservation database in the settings folder, and the task list
// window on stand-in threads, over a program folder holding kFormats.
class ReservationPopupTest : public testing::Test {
protected:
    ReservationPopupTest() {
        std::filesystem::remove(DatabasePath());
        platform::SetProgramFolderForTesting(program.path());
        WriteTextFile(program / "Transcoding.ini", kFormats);
        platform::SetCommandLineForTesting({"orbitClip3", "/nosplash"});
        application.Title = "orbitClip3";
        application.CreateForm(MainForm);
        Config().Dirs.Download = folders / "download/";
        Config().Dirs.Pc = folders / "pc/";
        Config().Download.AutoStartTask = false;
        taskList.reset(new TTranscodingForm(nullptr, std::make_unique<TStandInTaskThreads>()));
        TranscodingForm = taskList.get();
        SettleWrites();

        schedule.url = "http://live.nicovideo.jp/watch/lv100";
        schedule.title = L"夜の生放送 - ニコニコ生放送";
        // Day numbers count from 30 December 1899, so 4 March 2012 is 40972 and noon adds half a
        // day: this is the 40972.5 in the expected rows. The time is in UTC, as the paint tests
        // show by converting it.
        schedule.start = EncodeDate(2012, 3, 4) + EncodeTime(12, 0, 0, 0);
    }
    // The task list goes first and its global is cleared, so that nothing reaches a deleted window
    // during the shutdown. The command line and program folder are given back last and hold as
    // long as a window exists.
    ~ReservationPopupTest() override {
        taskList.reset();
        TranscodingForm = nullptr;
        application.Shutdown();
        platform::SetCommandLineForTesting({});
        platform::SetProgramFolderForTesting("");
    }

    static TAppConfig& Config() { return GetConfigManager()->Config; }
    static std::string DatabasePath() { return platform::WideToUtf8(GetSettingsFolder().Text() + L"LiveSchedules.db"); }
    static std::string StoredRows() { return SqliteCli(DatabasePath(), kRows); }

    // The schedule and the saved defaults are taken as they stand at this call, so a test changes
    // both before it asks for a popup.
    FormPtr<TReservationPopupForm> Popup(int mode = TReservationPopupForm::Reserve) {
        return FormPtr<TReservationPopupForm>(new TReservationPopupForm(nullptr, schedule, mode));
    }
    static void SetDefaults(int retire, int retry, const std::string& format) { Defaults() = {retire, retry, format}; }
    // The recordings the task list holds: title, URL, options and format.
    std::vector<std::string> Recordings() const {
        // An entry reads "title | url | retire/retry | format", with 20/3 for giving up after 20
        // minutes and trying every 3. Requests that are not live recordings are passed over.
        std::vector<std::string> recordings;
        for (const auto& task : taskList->GetTaskManager().Tasks) {
            const TTaskRequest& request = task->Request;
            if (!request.LiveRecording) continue;
            recordings.push_back(platform::WideToUtf8(request.Title) + " | " + request.Url + " | " +
                                 std::to_string(request.RetireMinutes) + "/" +
                                 std::to_string(request.RetryIntervalMinutes) + " | " + request.Format.Title);
        }
        return recordings;
    }

    // Members are built in this order and destroyed in reverse, so the registry, the folders and
    // the short lock wait exist before the application and outlast it. The short wait lets a write
    // against a held lock fail soon instead of stalling the test.
    BriefSqliteLockWait briefLockWait;
    FreshRegistry registry;
    ScratchFolder program;
    ScratchFolder folders;
    TGuiApplication application;
    FormPtr<TTranscodingForm> taskList;
    TLiveSchedule schedule;
};

TEST_F(ReservationPopupTest, HasTheDesignersControlsAndListsTheFormatsWithDownloadOnlyFirst) {
    const auto popup = Popup();
    EXPECT_EQ(popup->Caption(), "予約録画");
    EXPECT_EQ(popup->size(), QSize(460, 329));
    // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
    EXPECT_EQ(popup->minimumSize(), popup->maximumSize());
    EXPECT_EQ(popup->font().pixelSize(), 12);
    EXPECT_EQ(popup->shapeTitle->geometry(), QRect(8, 8, 443, 87));
    EXPECT_EQ(popup->shapeDateTime->geometry(), QRect(8, 118, 443, 20));
    EXPECT_EQ(popup->shapeUrl->geometry(), QRect(8, 138, 443, 20));
    for (QWidget* shape : {popup->shapeTitle, popup->shapeDateTime, popup->shapeUrl}) EXPECT_TRUE(shape->isHidden());
    EXPECT_EQ(popup->lblNicoliveChannelAlert->text(), "この放送はチャンネル会員限定番組です。");
    EXPECT_TRUE(popup->lblNicoliveChannelAlert->isHidden());
    EXPECT_TRUE(popup->lblNicoliveChannelAlert->font().bold());
    EXPECT_EQ(popup->lblNicoliveChannelAlert->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(popup->Label3->text(), "変換フォーマット(&F):");
    EXPECT_EQ(popup->Label3->buddy(), popup->cmbFormats);
    EXPECT_FALSE(popup->cmbFormats->isEditable());
    // The order fixes the positions that the currentIndex checks of the next test rely on: 0 is
    // download only, 1 the PSP heading, 2 and 3 are formats. The heading is an ordinary entry that
    // can be selected, so the button has to refuse it.
    std::vector<std::string> formats;
    for (int i = 0; i < popup->cmbFormats->count(); ++i)
        formats.push_back(popup->cmbFormats->itemText(i).toStdString());
    EXPECT_EQ(formats, (std::vector<std::string>{"ダウンロードのみ", "――― PSP ―――", "PSP 480x272 (H.264/AAC)",
                                                 "PC MP4 (H.264/AAC)"}));
    EXPECT_EQ(popup->tbRetireMinutes->minimum(), 0);
    EXPECT_EQ(popup->tbRetireMinutes->maximum(), 60);
    EXPECT_EQ(popup->tbRetryIntervalMinutes->minimum(), 1);
    EXPECT_EQ(popup->Label1->text(), "分間オフライン状態が続くまで");
    EXPECT_EQ(popup->Label2->text(), "分おきに再試行する。");
    EXPECT_EQ(popup->btnReservation->text(), "予約");
    // Closing the window is the only way to cancel.
    EXPECT_EQ(popup->findChildren<QPushButton*>(), QList<QPushButton*>{popup->btnReservation});

    const auto now = Popup(TReservationPopupForm::RecordNow);
    EXPECT_EQ(now->Caption(), "いますぐ録画");
    EXPECT_EQ(now->btnReservation->text(), "録画開始");
}

TEST_F(ReservationPopupTest, TheSavedDefaultsSetTheBarsAndTheFormat) {
    struct Case {
        int retire, retry;
        std::string format;
        int retireShown, retryShown, formatIndex;
        bool retryEnabled;
    };
    // A retire of 90 is cut to 60, and the retry of 80 then to 60 as well; 5 with 9 gives 5 and 5,
    // and 5 with 0 gives the retry bar's minimum of 1. A retire of 0 or below shows 0 and disables
    // the other fields, yet the retry bar keeps its 5. A title that is not in the list leaves no
    // entry selected, index -1.
    const Case cases[] = {
        {10, 5, "PC MP4 (H.264/AAC)", 10, 5, 3, true},
        {0, 5, "ダウンロードのみ", 0, 5, 0, false},
        // Both bars clamp; the retry bar to the retire position it may reach.
        {90, 80, "PSP 480x272 (H.264/AAC)", 60, 60, 2, true},
        {5, 9, "――― PSP ―――", 5, 5, 1, true},
        {5, 0, "消えた形式", 5, 1, -1, true},
        {-3, 5, "", 0, 5, -1, false},
    };
    for (const Case& c : cases) {
        SetDefaults(c.retire, c.retry, c.format);
        const auto popup = Popup();
        EXPECT_EQ(popup->tbRetireMinutes->value(), c.retireShown) << c.retire;
        EXPECT_EQ(popup->tbRetryIntervalMinutes->value(), c.retryShown) << c.retire;
        EXPECT_EQ(popup->edtRetireMinutes->text(), QString::number(c.retireShown)) << c.retire;
        EXPECT_EQ(popup->edtRetryIntervalMinutes->text(), QString::number(c.retryShown)) << c.retire;
        EXPECT_EQ(popup->tbRetryIntervalMinutes->isEnabled(), c.retryEnabled) << c.retire;
        EXPECT_EQ(popup->edtRetryIntervalMinutes->isEnabled(), c.retryEnabled) << c.retire;
        EXPECT_EQ(popup->edtRetireMinutes->isEnabled(), c.retryEnabled) << c.retire;
        EXPECT_EQ(popup->cmbFormats->currentIndex(), c.formatIndex) << c.format;
    }

    SetDefaults(5, 5, "");
    const auto popup = Popup();
    // The coupling also works while the user drags: lowering the retire bar from 5 to 3 takes the
    // retry bar and its text along.
    popup->tbRetireMinutes->setValue(3);
    EXPECT_EQ(popup->tbRetryIntervalMinutes->value(), 3);
    EXPECT_EQ(popup->edtRetryIntervalMinutes->text(), "3");
}

TEST_F(ReservationPopupTest, ReservingStoresTheRowAndTheDefaults) {
    struct Case {
        int retire, retry;
        const char* row;
    };
    const Case cases[] = {
        {10, 5, "夜の生放送 - ニコニコ生放送|http://live.nicovideo.jp/watch/lv100|40972.5|10|5|PC MP4 (H.264/AAC)"},
        // Without retrying no retry interval is stored.
        {0, 5, "夜の生放送 - ニコニコ生放送|http://live.nicovideo.jp/watch/lv100|40972.5|0|0|PC MP4 (H.264/AAC)"},
    };
    for (const Case& c : cases) {
        // The table is emptied for each case, since StoredRows would otherwise return the row of
        // the case before as well.
        SqliteTestConnection(DatabasePath()).Exec("DELETE FROM liverec");
        SetDefaults(c.retire, c.retry, "PC MP4 (H.264/AAC)");
        const auto popup = Popup();
        // The dialog closes once the row is written.
        ExpectModal("ReservationPopupForm", {[](TDialogForm& dialog) {
                        static_cast<TReservationPopupForm&>(dialog).btnReservation->click();
                        // This has to run inside the script, while the modal loop is still going:
                        // the finished write gives the dialog its mrOk, and without it ShowModal
                        // would not return.
                        SettleWrites();
                    }});
        EXPECT_EQ(popup->ShowModal(), mrOk);
        EXPECT_EQ(StoredRows(), c.row);
        // With a retire of 0 the saved interval becomes 0 too, so the 5 set before the second case
        // does not survive the reservation.
        EXPECT_EQ(DefaultsNow(), std::make_tuple(c.retire, c.retire ? c.retry : 0, std::string("PC MP4 (H.264/AAC)")));
    }
    EXPECT_TRUE(Recordings().empty());
}

// An unknown title (index -1) and a heading (a real index, but no format) must end in the same
// question. The popup is shown without a modal loop, so its result and visibility can be read
// after the click.
TEST_F(ReservationPopupTest, WithoutAUsableFormatTheButtonAsksForOneAndStoresNothing) {
    for (const char* saved : {"消えた形式", "――― PSP ―――"}) {
        SetDefaults(10, 5, saved);
        const auto popup = Popup();
        popup->show();
        ExpectMessageBox("変換フォーマットを選択して下さい。", "入力されていない項目があります",
                         platform::MB_ICONINFORMATION | platform::MB_OK, platform::IDOK);
        popup->btnReservation->click();
        EXPECT_EQ(popup->ModalResult(), mrNone) << saved;
        EXPECT_TRUE(popup->isVisible()) << saved;
        EXPECT_EQ(DefaultsNow(), std::make_tuple(10, 5, std::string(saved)));
    }
    EXPECT_EQ(StoredRows(), "");
    EXPECT_TRUE(Recordings().empty());
}

// Moving the bar from the saved 15 to 20 tells the two sources apart: the task and the new
// defaults must both carry 20, while the interval keeps its 3. Nothing has to settle, as the
// recording is in the task list when ShowModal returns.
TEST_F(ReservationPopupTest, RecordingNowHandsTheRowToTheTaskListAndStoresNoRow) {
    SetDefaults(15, 3, "PC MP4 (H.264/AAC)");
    const auto popup = Popup(TReservationPopupForm::RecordNow);
    popup->tbRetireMinutes->setValue(20);
    ExpectModal("ReservationPopupForm",
                {[](TDialogForm& dialog) { static_cast<TReservationPopupForm&>(dialog).btnReservation->click(); }});
    EXPECT_EQ(popup->ShowModal(), mrOk);
    EXPECT_EQ(Recordings(),
              std::vector<std::string>{"夜の生放送 - ニコニコ生放送 | http://live.nicovideo.jp/watch/lv100 | 20/3 | "
                                       "PC MP4 (H.264/AAC)"});
    EXPECT_EQ(StoredRows(), "");
    EXPECT_EQ(DefaultsNow(), std::make_tuple(20, 3, std::string("PC MP4 (H.264/AAC)")));
}

TEST_F(ReservationPopupTest, AnErrorOfTheHandOverOrTheDatabaseLeavesTheDialogOpenAndTheDefaultsAlone) {
    // A format that came after the task list read its list: the task list does not know it.
    WriteTextFile(program / "Transcoding.ini", kFormats + "[Item3]\nTitle=新しい形式\nType=pc\nCommand0=x\n");
    SetDefaults(10, 5, "新しい形式");
    const auto now = Popup(TReservationPopupForm::RecordNow);
    now->show();
    // The popup does find the new title, or its own question for a format would appear in place of
    // this error. The refusal comes from the task list, and no defaults may be saved after it.
    ExpectMessageBox("変換フォーマットが見つかりません。", "orbitClip3", kErrorBox, platform::IDOK);
    now->btnReservation->click();
    EXPECT_EQ(now->ModalResult(), mrNone);
    EXPECT_TRUE(now->isVisible());
    EXPECT_TRUE(Recordings().empty());
    EXPECT_EQ(StoredRows(), "");
    EXPECT_EQ(DefaultsNow(), std::make_tuple(10, 5, std::string("新しい形式")));

    // The Scheduler's program holds the database's write lock.
    SetDefaults(10, 5, "PC MP4 (H.264/AAC)");
    const auto reserve = Popup();
    reserve->show();
    reserve->tbRetireMinutes->setValue(30);
    {
        SqliteTestConnection other(DatabasePath());
        // BEGIN IMMEDIATE takes the write lock without changing anything, so the reservation's
        // insert waits for its short time and then fails.
        other.Exec("BEGIN IMMEDIATE");
        ExpectMessageBox("予約録画データの追加に失敗しました。", "orbitClip3", kErrorBox, platform::IDOK);
        reserve->btnReservation->click();
        EXPECT_FALSE(reserve->btnReservation->isEnabled()) << "no second row while the first is written";
        SettleWrites();
        EXPECT_TRUE(reserve->btnReservation->isEnabled());
        EXPECT_EQ(reserve->ModalResult(), mrNone);
        EXPECT_TRUE(reserve->isVisible());
        // The bar stands at 30 but the defaults still say 10: they are saved after the row was
        // written, not at the click.
        EXPECT_EQ(DefaultsNow(), std::make_tuple(10, 5, std::string("PC MP4 (H.264/AAC)")));
        other.Exec("ROLLBACK");
    }
    // Once the lock is gone the same click stores the row.
    reserve->btnReservation->click();
    SettleWrites();
    EXPECT_EQ(reserve->ModalResult(), mrOk);
    EXPECT_EQ(StoredRows(),
              "夜の生放送 - ニコニコ生放送|http://live.nicovideo.jp/watch/lv100|40972.5|30|5|PC MP4 (H.264/AAC)");
    EXPECT_EQ(DefaultsNow(), std::make_tuple(30, 5, std::string("PC MP4 (H.264/AAC)")));
}

// --- The painted texts -------------------------------------------------------------------------

class ReservationPopupPaintTest : public ReservationPopupTest {
protected:
    // The dialog's own drawing, without its controls: every pixel that is not the background.
    static std::vector<QPoint> PaintedPixels(TReservationPopupForm& popup) {
        QImage image(popup.size(), QImage::Format_ARGB32);
        // A transparent pixel differs from an opaque window colour, so an area that the dialog
        // left unpainted would be counted as painted and fail the box test.
        image.fill(Qt::transparent);
        // Passing DrawWindowBackground without DrawChildren keeps the labels, bars and button out
        // of the image. What differs from the background afterwards is the form's own text.
        popup.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        const QRgb background = popup.palette().color(QPalette::Window).rgba();
        std::vector<QPoint> painted;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != background) painted.emplace_back(x, y);
            }
        }
        return painted;
    }

    // Tokyo is nine hours ahead of UTC throughout the year, which makes the expected local times
    // independent of the machine's own zone.
    TimeZoneScope tokyo{"Asia/Tokyo"};
};

// Noon UTC becomes 21:00 on the same day, and 15:00 UTC becomes 00:00 on the 5th. At exactly
// midnight the text carries the date alone, without 00:00:00.
TEST_F(ReservationPopupPaintTest, TheStartIsShownInLocalTime) {
    EXPECT_EQ(Popup()->DateTimeText(), "放送開始: 2012/03/04 21:00:00");
    schedule.start = EncodeDate(2012, 3, 4) + EncodeTime(15, 0, 0, 0);
    EXPECT_EQ(Popup()->DateTimeText(), "放送開始: 2012/03/05");
}

TEST_F(ReservationPopupPaintTest, EachTextStaysInsideItsBox) {
    // Long enough to need wrapping and more lines than its box has room for.
    schedule.title.clear();
    for (int i = 0; i < 12; ++i) schedule.title += L"とても長い番組のタイトル Very long programme title ";
    schedule.url = "http://live.nicovideo.jp/watch/lv100?" + std::string(400, 'x');
    const auto popup = Popup();
    const std::vector<QPoint> painted = PaintedPixels(*popup);
    int inBox[3] = {0, 0, 0};
    for (const QPoint& point : painted) {
        // The boxes do not overlap: they cover rows 8 to 94, 118 to 137 and 138 to 157. A point
        // therefore counts for one box at most.
        const QRect boxes[3] = {popup->shapeTitle->geometry(), popup->shapeDateTime->geometry(),
                                popup->shapeUrl->geometry()};
        bool inside = false;
        for (int i = 0; i < 3; ++i) {
            if (boxes[i].contains(point)) {
                ++inBox[i];
                inside = true;
            }
        }
        EXPECT_TRUE(inside) << point.x() << "," << point.y();
        // One stray pixel is enough to report; going on could print a failure for thousands of
        // them.
        if (!inside) break;
    }
    // The lower bound proves that text was drawn in each box. Without it a dialog that painted
    // nothing would pass.
    for (int count : inBox) EXPECT_GT(count, 20);
}

TEST_F(ReservationPopupPaintTest, AStartBeyondTheCalendarPaintsWithoutAnError) {
    // A thousand days after 31 December 9999 there is no calendar date to show. The text then
    // keeps its label and leaves the date blank, and painting goes on.
    schedule.start = EncodeDate(9999, 12, 31) + 1000.0;
    const auto popup = Popup();
    EXPECT_EQ(popup->DateTimeText(), "放送開始: ");
    EXPECT_FALSE(PaintedPixels(*popup).empty());
}

}  // namespace
