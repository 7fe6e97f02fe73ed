/*
 * Checks the life of an application and its forms: creation, the main loop, closing and shutdown.
 * CreateForm fills a global pointer, and the first form made becomes the main form, whose closing
 * ends Run. Steps that must happen while Run is blocking are queued beforehand with zero timers.
 * The forms log their creation and deletion in a shared list, and workers show what shutdown does
 * to threads that are waiting. The last test deals with a single form's show handler and needs no
 * application.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QShowEvent>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/GuiApplication.h"
#include "platform/ui/MessageBox.h"
#include "tests/platform/gui/HookedForms.h"
#include "tests/support/FunctionThread.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace {

// Shared by the logging forms of the whole program, so the test that reads it clears it first.
std::vector<std::string> lifeEvents;

class LoggedForm : public HookedForm {
public:
    LoggedForm(QWidget* owner, const char* name) : HookedForm(owner, name) {
        lifeEvents.push_back(std::string("create ") + name);
    }
    ~LoggedForm() override { lifeEvents.push_back("delete " + objectName().toStdString()); }
};

class FirstForm : public LoggedForm {
public:
    explicit FirstForm(QWidget* owner) : LoggedForm(owner, "FirstForm") {}
    QWidget* dockSite = new QWidget(this);
};

class DockedForm : public LoggedForm {
public:
    explicit DockedForm(QWidget* owner) : LoggedForm(owner, "DockedForm") {}
};

class LastForm : public LoggedForm {
public:
    explicit LastForm(QWidget* owner) : LoggedForm(owner, "LastForm") {}
};

// CreateForm writes the new form into the pointer it is given, and the application sets the
// pointer back to null when the form goes.
FirstForm* First = nullptr;
DockedForm* Docked = nullptr;
LastForm* Last = nullptr;

TEST(GuiApplicationTest, FormsAreMadeInOrderAndDeletedInReverseOnceEachWithTheirGlobalsNulled) {
    lifeEvents.clear();
    // The constructor replaces the global Application, and the end of the block must bring the
    // former one back.
    TApplication* before = Application;
    {
        TGuiApplication application;
        EXPECT_EQ(Application, &application);
        application.CreateForm(First);
        application.CreateForm(Docked);
        application.CreateForm(Last);
        EXPECT_EQ(application.MainForm(), First);
        // Docked into the first form, as the task list is into the main window.
        Docked->setParent(First->dockSite);
        application.Shutdown();
        EXPECT_EQ(First, nullptr);
        EXPECT_EQ(Docked, nullptr);
        EXPECT_EQ(Last, nullptr);
        application.Shutdown();  // once only
    }
    EXPECT_EQ(Application, before);
    EXPECT_EQ(lifeEvents, (std::vector<std::string>{"create FirstForm", "create DockedForm", "create LastForm",
                                                    "delete LastForm", "delete DockedForm", "delete FirstForm"}));
}

TEST(GuiApplicationTest, AFormThatFreesItselfLeavesTheApplicationAndNullsItsGlobal) {
    TGuiApplication application;
    application.CreateForm(First);
    application.CreateForm(Last);
    Last->OnClose = [](TCloseAction& action) { action = caFree; };
    Last->show();
    Last->close();
    // Closing with caFree only schedules the deletion, and no loop runs here, so the deferred
    // delete is carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Last, nullptr);
    EXPECT_NE(First, nullptr);
}

TEST(GuiApplicationTest, RunShowsTheMainFormAndEndsWhenTheMainFormCloses) {
    TGuiApplication application;
    application.CreateForm(First);
    application.CreateForm(Last);
    bool mainFormShown = false;
    bool runningAfterOtherClosed = false;
    QTimer::singleShot(0, [&] {
        mainFormShown = First->isVisible();
        Last->show();
        Last->close();
        // A second timer from inside the first shows that the loop still turns after a form other
        // than the main one has closed.
        QTimer::singleShot(0, [&] {
            runningAfterOtherClosed = true;
            First->close();
        });
    });
    application.Run();
    EXPECT_TRUE(mainFormShown);
    EXPECT_TRUE(runningAfterOtherClosed);
    EXPECT_TRUE(application.Terminated());
    // Run has already deleted the forms by the time it returns, without a call to Shutdown here.
    EXPECT_EQ(First, nullptr);
    EXPECT_EQ(Last, nullptr);
}

TEST(GuiApplicationTest, WithoutShowMainFormRunLeavesTheMainFormHidden) {
    TGuiApplication application;
    application.CreateForm(First);
    application.ShowMainForm = false;
    bool visible = true;
    QTimer::singleShot(0, [&] {
        visible = First->isVisible();
        application.Terminate();
    });
    application.Run();
    EXPECT_FALSE(visible);
}

TEST(GuiApplicationTest, AMainFormThatRefusesToCloseKeepsTheProgramRunning) {
    TGuiApplication application;
    application.CreateForm(First);
    int queries = 0;
    // The first query gives 1 > 1, a refusal; the second gives 2 > 1 and lets the form close.
    First->OnCloseQuery = [&](bool& canClose) { canClose = ++queries > 1; };
    QTimer::singleShot(0, [&] {
        First->close();
        EXPECT_FALSE(application.Terminated());
        EXPECT_TRUE(First->isVisible());
        First->close();
    });
    application.Run();
    EXPECT_EQ(queries, 2);
}

TEST(GuiApplicationTest, AMainFormWhoseCloseQueryRaisesShowsTheErrorAndStays) {
    TGuiApplication application;
    application.Title = "orbitClip3";
    application.CreateForm(First);
    bool closed = false;
    // An exception counts as a refusal: OnClose is not reached and the form stays visible.
    First->OnCloseQuery = [](bool&) { throw Exception("設定を保存できません。"); };
    First->OnClose = [&](TCloseAction&) { closed = true; };
    First->show();
    ExpectMessageBox("設定を保存できません。", "orbitClip3", platform::MB_OK | platform::MB_ICONERROR, platform::IDOK);
    First->close();
    EXPECT_EQ(ExpectedMessageBoxesLeft(), 0);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(application.Terminated());
    EXPECT_TRUE(First->isVisible());
}

TEST(GuiApplicationTest, OnceShutdownBeginsAWorkersSynchronizeReturnsAtOnceAndEndsTheThread) {
    TGuiApplication application;
    application.BeginShutdown();
    bool synchronizedRan = false;
    bool terminated = false;
    auto thread = MakeThread<FunctionThread>(false, [&](FunctionThread& self) {
        self.Synchronize([&] { synchronizedRan = true; });
        terminated = self.Terminated();
    });
    // Waiting runs calls handed over by workers, so a Synchronize that still queued its call would
    // set synchronizedRan here.
    thread->WaitFor();
    EXPECT_FALSE(synchronizedRan);
    EXPECT_TRUE(terminated);
}

// What a self-freeing worker waits on, which cancelling it does not end, is ended by OnShutdown
// before the workers are waited for.
TEST(GuiApplicationTest, OnShutdownRunsBeforeTheWorkersAreWaitedFor) {
    std::atomic<bool> released{false};
    std::atomic<bool> sawRelease{false};
    {
        TGuiApplication application;
        application.OnShutdown = [&] { released = true; };
        // Created suspended, so that FreeOnTerminate is set before it can run. After Start the
        // worker may delete itself at any time, so the pointer is not used again.
        auto* worker = NewThread<FunctionThread>(true, [&](FunctionThread&) {
            // The loop does not look at Terminated, so only OnShutdown releases it early; the
            // limit of 20 seconds turns a wrong order into a failure instead of a hang.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!released && std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            sawRelease = released.load();
        });
        worker->FreeOnTerminate = true;
        worker->Start();
        application.Shutdown();
    }
    // Shutdown has waited for the worker, so its last write is done by now.
    EXPECT_TRUE(sawRelease);
}

// Qt sends a restored window a show event of its own; the form's show handler runs only when
// the form becomes visible, so it does not redo what it did then (the main window's placement).
TEST(FormShowTest, TheShowHandlerRunsOncePerShowingOfTheForm) {
    HookedForm form;
    int shows = 0;
    form.OnShow = [&] { ++shows; };
    form.show();
    QShowEvent again;
    // The form is already visible when this event arrives, so the count stays at 1; only hiding
    // and showing it again makes it 2.
    QCoreApplication::sendEvent(&form, &again);
    EXPECT_EQ(shows, 1);
    form.hide();
    form.show();
    EXPECT_EQ(shows, 2);
}

}  // namespace
