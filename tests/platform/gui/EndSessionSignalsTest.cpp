#include <gtest/gtest.h>

#include <QTimer>
#include <csignal>
#include <unistd.h>

#include "platform/gui/EndSessionSignals.h"
#include "platform/gui/GuiApplication.h"

namespace {

TEST(EndSessionSignalsTest, TheSessionsSignalsEndTheLoopAndTheFormerHandlersComeBack) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        struct sigaction before{};
        sigaction(signal, nullptr, &before);
        {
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
        struct sigaction after{};
        sigaction(signal, nullptr, &after);
        EXPECT_EQ(after.sa_handler, before.sa_handler) << signal;
    }
}

}  // namespace
