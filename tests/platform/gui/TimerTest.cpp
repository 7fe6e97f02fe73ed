/*
 * Checks when TTimer ticks and when it stays silent. Ticks are awaited for at most ten seconds;
 * silence is judged by letting a second timer tick twice and then finding the first one's count
 * unchanged.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "platform/gui/Timer.h"
#include "tests/platform/gui/HookedForms.h"

namespace {

// Runs the loop until a timer of `interval` started now has ticked twice: by then a timer of that
// interval or a shorter one started before would have ticked.
bool WaitForTwoTicksOfALaterTimer(int interval) {
    TTimer later;
    int ticks = 0;
    later.OnTimer = [&](QObject*) { ++ticks; };
    later.SetInterval(interval);
    // Gives false after ten seconds without two ticks; callers assert on it, as an unchanged count
    // would then prove nothing.
    return QTest::qWaitFor([&] { return ticks >= 2; }, 10000);
}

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
        // A new timer is already enabled at 1000 ms, so disabling it first means that the {10,
        // false} case never runs at 10 ms.
        timer.SetEnabled(c.enabled);
        timer.SetInterval(c.interval);
        if (c.fires) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 2; }, 10000));
            EXPECT_EQ(sender, &timer);
        } else {
            ASSERT_TRUE(WaitForTwoTicksOfALaterTimer(10));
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
    // No event loop turn lies between the disabling and this read, so the count is final.
    const int seen = ticks;
    ASSERT_TRUE(WaitForTwoTicksOfALaterTimer(5));
    EXPECT_EQ(ticks, seen);

    timer.SetEnabled(true);
    // The timer stays enabled; it is the bound handler that must fall silent with the form.
    form.BeginDestroy();
    ASSERT_TRUE(WaitForTwoTicksOfALaterTimer(5));
    EXPECT_EQ(ticks, seen);
}

}  // namespace
