#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "platform/gui/Timer.h"
#include "tests/platform/gui/HookedForms.h"

namespace {

TEST(TimerTest, ATimerFiresOnlyWhileEnabledWithAnInterval) {
    struct Case {
        int interval;
        bool enabled;
        bool fires;
    };
    for (const Case& c : std::vector<Case>{{10, true, true}, {0, true, false}, {10, false, false}, {-5, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.interval << (c.enabled ? " enabled" : " disabled"));
        TTimer timer;
        EXPECT_EQ(timer.Interval(), 1000);
        EXPECT_TRUE(timer.Enabled());
        int ticks = 0;
        QObject* sender = nullptr;
        timer.OnTimer = [&](QObject* s) {
            ++ticks;
            sender = s;
        };
        timer.SetEnabled(c.enabled);
        timer.SetInterval(c.interval);
        if (c.fires) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 2; }, 10000));
            EXPECT_EQ(sender, &timer);
        } else {
            QTest::qWait(50);
            EXPECT_EQ(ticks, 0);
        }
    }
}

TEST(TimerTest, DisablingStopsItAndABoundHandlerEndsWithItsForm) {
    HookedForm form;
    int ticks = 0;
    TTimer timer;
    timer.SetInterval(5);
    timer.OnTimer = Bind(&form, [&](QObject*) { ++ticks; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > 0; }, 10000));
    timer.SetEnabled(false);
    const int seen = ticks;
    QTest::qWait(30);
    EXPECT_EQ(ticks, seen);

    timer.SetEnabled(true);
    form.BeginDestroy();
    QTest::qWait(30);
    EXPECT_EQ(ticks, seen);
}

}  // namespace
