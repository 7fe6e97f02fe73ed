#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/schedule/LiveScheduleDB.h"
#include "app/schedule/LiveSchedulePages.h"
#include "app/ui/FormMain.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/ProgramEntry.h"
#include "app/ui/controls/KxPaintButton.h"
#include "app/ui/schedule/FormReservation.h"
#include "common/SettingsFolder.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/Timer.h"
#include "platform/text/Encoding.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/ParamStr.h"
#include "tests/app/tasks/StandInTaskThreads.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ModalScripts.h"
#include "tests/support/ScriptedCollectors.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "tests/support/SettledWrites.h"
#include "tests/support/SqliteTestConnection.h"

namespace {

using Texts = std::vector<std::string>;

constexpr unsigned kErrorBox = platform::MB_OK | platform::MB_ICONERROR;

std::string DatabasePath() { return platform::WideToUtf8(GetSettingsFolder().Text() + L"LiveSchedules.db"); }

// A reservation of the broadcast `title`, starting in 2099.
TLiveScheduleDBRow Reservation(const std::string& title) {
    TLiveScheduleDBRow row;
    row.title = platform::Utf8ToWide(title);
    row.url = "http://live.nicovideo.jp/watch/" + title;
    row.datetime = EncodeDate(2099, 1, 1) + EncodeTime(21, 0, 0, 0);
    row.format_name = L"ダウンロードのみ";
    return row;
}

// The live timetable window, the browser a stand-in, opened by the main window over its real
// reservation database holding "a", "b" and "c", starting in 2099. The window's writes wait for
// another connection's lock for as long as the test takes: the test plays the Scheduler holding the
// file.
class ReservationListTest : public testing::Test {
protected:
    ReservationListTest() {
        std::filesystem::remove(DatabasePath());
        platform::SetCommandLineForTesting({"orbitClip3", "/nosplash"});
        application.Title = "orbitClip3";
        application.CreateForm(MainForm);
        taskList.reset(new TTranscodingForm(nullptr, std::make_unique<TStandInTaskThreads>()));
        TranscodingForm = taskList.get();
        TSqliteConnection::SetBusyTimeoutForTesting(600000);
        MainForm->GetLiveScheduleDB()->Open(platform::Utf8ToWide(DatabasePath()));
        for (const char* title : {"a", "b", "c"}) MainForm->GetLiveScheduleDB()->Add(Row(title));
        SettleWrites();
        Open();
        SettleWrites();
    }
    ~ReservationListTest() override {
        taskList.reset();
        TranscodingForm = nullptr;
        application.Shutdown();
        TSqliteConnection::SetBusyTimeoutForTesting(0);
        platform::SetCommandLineForTesting({});
    }

    static std::string Stored() { return SqliteCli(DatabasePath(), "SELECT group_concat(title) FROM liverec"); }
    static TLiveScheduleDBRow Row(const std::string& title) { return Reservation(title); }

    // As the main window's reservation button opens it; its list follows once the writes asked
    // before have run.
    void Open() {
        MainForm->pbtnReservationClick(nullptr);
        window = MainForm->findChild<TReservationForm*>("ReservationForm");
        ASSERT_NE(window, nullptr);
    }
    Texts Listed() const {
        Texts titles;
        for (const TLiveScheduleDBRow& row : window->ReservationRows())
            titles.push_back(platform::WideToUtf8(row.title));
        EXPECT_EQ(window->vstSchedules->RootNodeCount(), titles.size());
        return titles;
    }
    void Select(const std::vector<unsigned>& rows) {
        TVirtualList& list = *window->vstSchedules;
        list.ClearSelection();
        for (TVirtualNode* node = list.GetFirst(); node; node = list.GetNext(node)) {
            if (std::find(rows.begin(), rows.end(), node->Index) != rows.end()) list.SetSelected(node, true);
        }
    }

    FreshRegistry registry;
    TGuiApplication application;
    FormPtr<TTranscodingForm> taskList;
    TReservationForm* window = nullptr;
};

// The list is reloaded once the deletes have been written, by the window that asked for them or by
// the one opened after it closed: they go on when the window closes meanwhile.
TEST_F(ReservationListTest, TheListShowsTheDeletesOnceTheyAreWritten) {
    SqliteTestConnection other(DatabasePath());
    other.Exec("BEGIN IMMEDIATE");
    Select({0, 1});
    window->miDeleteLiveSchedule->trigger();
    other.Exec("ROLLBACK");
    SettleWrites();
    EXPECT_EQ(Stored(), "c");
    EXPECT_EQ(Listed(), Texts{"c"});

    MainForm->GetLiveScheduleDB()->Add(Row("d"));
    SettleWrites();
    window->RefreshReservationList();
    ASSERT_EQ(Listed(), (Texts{"c", "d"}));
    other.Exec("BEGIN IMMEDIATE");
    Select({0, 1});
    window->miDeleteLiveSchedule->trigger();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Open();
    other.Exec("ROLLBACK");
    SettleWrites();
    EXPECT_EQ(Stored(), "");
    EXPECT_EQ(Listed(), Texts{});
}

// The deletes of the selected rows are made one after the other: the first the file refuses ends
// them, as a delete that raised did; its box shows, and the list shows what the file kept.
TEST_F(ReservationListTest, ADeleteRefusedEndsTheDeletesOfTheSelection) {
    SqliteCli(DatabasePath(),
              "CREATE TRIGGER keep BEFORE DELETE ON liverec WHEN old.title = 'b' BEGIN SELECT "
              "RAISE(ABORT, 'kept'); END");
    Select({0, 1, 2});
    ExpectMessageBox("予約録画データの削除に失敗しました。", "orbitClip3", kErrorBox, platform::IDOK);
    window->miDeleteLiveSchedule->trigger();
    SettleWrites();
    EXPECT_EQ(Stored(), "b,c");
    EXPECT_EQ(Listed(), (Texts{"b", "c"}));
}

// A broadcast offered again right after its reservation was deleted here is no duplicate: the
// check waits for the delete.
TEST_F(ReservationListTest, ABroadcastWhoseReservationWasJustDeletedIsOfferedAgain) {
    SqliteTestConnection other(DatabasePath());
    other.Exec("BEGIN IMMEDIATE");
    Select({0});
    window->miDeleteLiveSchedule->trigger();
    TLiveSchedule again;
    const TLiveScheduleDBRow deleted = Row("a");
    again.title = deleted.title;
    again.url = deleted.url;
    again.start = deleted.datetime;
    window->AddReservation(again);
    ExpectModal("ReservationPopupForm", {[](TDialogForm& dialog) { dialog.SetModalResult(mrCancel); }});
    other.Exec("ROLLBACK");
    SettleWrites();
    EXPECT_EQ(Stored(), "b,c");
}

// The program's windows as the entry makes them over a reservation file holding 100 reservations,
// in a fresh settings folder; no host name resolves. The test plays the Scheduler, whose hold of
// the file keeps the program's writes waiting for as long as the test likes.
class ReservationListEndTest : public testing::Test {
protected:
    ReservationListEndTest() {
        EXPECT_TRUE(EnsureSettingsFolder());
        std::filesystem::remove(DatabasePath());
        {
            TLiveScheduleDB earlier;
            earlier.Open(platform::Utf8ToWide(DatabasePath()));
            for (int i = 0; i < kReservations; ++i) earlier.Add(Reservation(std::to_string(i)));
        }
        TSqliteConnection::SetBusyTimeoutForTesting(600000);
        platform::SetCommandLineForTesting({"orbitClip3", "/nosplash"});
        CreateProgramWindows(application);
        TranscodingForm->tmTick->SetEnabled(false);
        SettleWrites();
    }
    ~ReservationListEndTest() override {
        application.Shutdown();
        TSqliteConnection::SetBusyTimeoutForTesting(0);
        platform::SetCommandLineForTesting({});
    }

    static constexpr int kReservations = 100;

    FreshRegistry registry;
    HostOverrideScope noHosts{{}};
    ScriptedCollectors collectors;
    TGuiApplication application;
    std::optional<SqliteTestConnection> scheduler;  // its hold ends once the program's end has begun
};

// A user deletes every reservation and closes the program at once, while the Scheduler holds the
// file from before the click until the program's end has begun: the end makes every delete, and
// the Scheduler finds none of them left to fire.
TEST_F(ReservationListEndTest, TheDeletesOfASelectionAreAllMadeWhenTheProgramEndsRightAfterThem) {
    MainForm->pbtnReservationClick(nullptr);
    auto* window = MainForm->findChild<TReservationForm*>("ReservationForm");
    ASSERT_NE(window, nullptr);
    SettleWrites();
    TVirtualList& list = *window->vstSchedules;
    ASSERT_EQ(list.RootNodeCount(), unsigned{kReservations});

    scheduler.emplace(DatabasePath());
    scheduler->Exec("BEGIN IMMEDIATE");
    application.OnShutdown = [this] { scheduler->Exec("ROLLBACK"); };
    // In the program's loop, as the entry runs it to its end.
    QTimer::singleShot(0, [&] {
        for (TVirtualNode* node = list.GetFirst(); node; node = list.GetNext(node)) list.SetSelected(node, true);
        emit window->pmReservationMenu->aboutToShow();
        EXPECT_TRUE(window->miDeleteLiveSchedule->isEnabled());
        window->miDeleteLiveSchedule->trigger();
        MainForm->pbtnCloseClick(MainForm->pbtnClose);
        EXPECT_TRUE(application.Terminated());
    });
    application.Run();

    EXPECT_EQ(SqliteCli(DatabasePath(), "SELECT count(*) FROM liverec"), "0");
}

}  // namespace
