/*
 * Sends SIGTERM and SIGHUP to the test's own process and checks that EndSessionSignals turns them
 * into a request to close the application. One test runs the application's loop and compares the
 * signal handlers before and after; the other pumps events itself while the main form's close
 * query first refuses and then agrees.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <QTest>
#include <QTimer>
#include <csignal>

#include "platform/gui/EndSessionSignals.h"
#include "platform/gui/GuiApplication.h"
#include "tests/platform/gui/HookedForms.h"

namespace {

TEST(EndSessionSignalsTest, TheSessionsSignalsEndTheLoopAndTheFormerHandlersComeBack) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        struct sigaction before {};
        sigaction(signal, nullptr, &before);
        {
            // Must exist before kill is called, since by default either signal ends the process.
            // Declared first, it is also destroyed after the application.
            platform::EndSessionSignals endSession;
            TGuiApplication application;
            application.ShowMainForm = false;
            // Sent before the loop runs: it waits in the pipe.
            ASSERT_EQ(kill(getpid(), signal), 0);
            bool ended = true;
            QTimer guard;  // only so that a failure cannot hang the test
            QObject::connect(&guard, &QTimer::timeout, [&] {
                ended = false;
                application.Terminate();
            });
            guard.start(30000);
            application.Run();
            EXPECT_TRUE(ended) << signal;
        }
        struct sigaction after {};
        sigaction(signal, nullptr, &after);
        EXPECT_EQ(after.sa_handler, before.sa_handler) << signal;
    }
}

// As at a log-off, the main form is asked: a refusal keeps the program running.
TEST(EndSessionSignalsTest, TheSignalClosesTheMainFormThroughItsCloseQuery) {
    platform::EndSessionSignals endSession;
    TGuiApplication application;
    HookedForm* form = nullptr;
    application.CreateForm(form);
    int queries = 0;
    bool allow = false;
    form->OnCloseQuery = [&](bool& canClose) {
        ++queries;
        canClose = allow;
    };
    form->show();
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queries == 1; }, 30000));
    EXPECT_FALSE(application.Terminated());
    EXPECT_TRUE(form->isVisible());

    // The refusal must not use up the mechanism: a second signal asks again, queries goes from 1
    // to 2, and now the application ends.
    allow = true;
    ASSERT_EQ(kill(getpid(), SIGHUP), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queries == 2; }, 30000));
    EXPECT_TRUE(application.Terminated());
}

}  // namespace
