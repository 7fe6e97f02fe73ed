#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/tasks/TaskManager.h"
#include "tests/support/ManualClock.h"

namespace {

TEST(TaskManagerTest, HostIntervals) {
    const TTaskManager manager;
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"www.nicovideo.jp", 20000}, {"nicovideo", 20000}, {"smile-com00.nicovideo.jp", 20000},
        {"www.NICOVIDEO.jp", 10000}, {"www.youtube.com", 10000},  {"", 10000},
    };
    for (const auto& [host, interval] : cases) EXPECT_EQ(manager.GetHostInterval(host), interval) << host;
}

TEST(TaskManagerTest, TheWaitRunsDownFromTheLastDownloadStartOnTheHost) {
    ManualClock clock;
    TTaskManager manager;
    clock.tick = 50000;
    EXPECT_EQ(manager.GetHostWaitTime("http://www.nicovideo.jp/watch/sm9"), 0u) << "a host never used";

    manager.RecordHostAccess("http://www.nicovideo.jp/watch/sm9");
    EXPECT_EQ(manager.GetHostWaitTime("http://www.nicovideo.jp/watch/sm10"), 20000u) << "the full interval";
    EXPECT_EQ(manager.GetHostWaitTime("http://WWW.nicovideo.jp/watch/sm10"), 0u) << "hosts compare byte for byte";
    EXPECT_EQ(manager.GetHostWaitTime("http://www.youtube.com/watch?v=1"), 0u);

    clock.tick += 19999;
    EXPECT_EQ(manager.GetHostWaitTime("http://www.nicovideo.jp/watch/sm10"), 1u);
    clock.tick += 1;
    EXPECT_EQ(manager.GetHostWaitTime("http://www.nicovideo.jp/watch/sm10"), 0u);
    clock.tick += 100000;
    EXPECT_EQ(manager.GetHostWaitTime("http://www.nicovideo.jp/watch/sm10"), 0u) << "and stays 0";

    manager.RecordHostAccess("http://www.youtube.com/watch?v=1");
    clock.tick += 2500;
    EXPECT_EQ(manager.GetHostWaitTime("https://www.youtube.com/watch?v=2"), 7500u);
}

TEST(TaskManagerTest, TheWaitSurvivesTheTickCountWrappingAround) {
    ManualClock clock;
    TTaskManager manager;
    clock.tick = 0xFFFFF000;  // 4096 ms before the wrap
    manager.RecordHostAccess("http://www.youtube.com/watch?v=1");
    clock.tick = 1000;
    EXPECT_EQ(manager.GetHostWaitTime("http://www.youtube.com/watch?v=2"), 10000u - 5096u);
    clock.tick = 6000;
    EXPECT_EQ(manager.GetHostWaitTime("http://www.youtube.com/watch?v=2"), 0u);
}

TEST(TaskManagerTest, UrlsThatDoNotSplitShareTheEmptyHost) {
    ManualClock clock;
    TTaskManager manager;
    clock.tick = 1000;
    manager.RecordHostAccess("not a url");
    EXPECT_EQ(manager.GetHostWaitTime("::::"), 10000u);
    EXPECT_EQ(manager.GetHostWaitTime("http://a.example/"), 0u);
}

}  // namespace
