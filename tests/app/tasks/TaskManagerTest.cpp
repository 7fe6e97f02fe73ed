#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/text/Format.h"

#include "app/tasks/TaskManager.h"
#include "tests/app/tasks/TaskFixture.h"
#include "tests/support/ManualClock.h"

namespace {

TEST(TaskManagerTest, HostIntervals) {
    const TTaskManager manager;
    // Intervals are in milliseconds. The lower-case text "nicovideo" anywhere in the host gives
    // 20000, while the upper-case spelling, other hosts and the empty host get 10000.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"www.nicovideo.jp", 20000}, {"nicovideo", 20000},       {"smile-com00.nicovideo.jp", 20000},
        {"www.NICOVIDEO.jp", 10000}, {"www.youtube.com", 10000}, {"", 10000},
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

    // 19999 of the 20000 ms have passed, so 1 ms is left. One tick later the wait is 0, and it
    // must stay there instead of wrapping to a huge unsigned number once the elapsed time exceeds
    // the interval.
    clock.tick += 19999;
    EXPECT_EQ(manager.GetHostWaitTime("http://www.nicovideo.jp/watch/sm10"), 1u);
    clock.tick += 1;
    EXPECT_EQ(manager.GetHostWaitTime("http://www.nicovideo.jp/watch/sm10"), 0u);
    clock.tick += 100000;
    EXPECT_EQ(manager.GetHostWaitTime("http://www.nicovideo.jp/watch/sm10"), 0u) << "and stays 0";

    manager.RecordHostAccess("http://www.youtube.com/watch?v=1");
    clock.tick += 2500;
    // The access was recorded under http and is asked for under https: the host alone is the key,
    // so 10000 - 2500 = 7500 ms remain.
    EXPECT_EQ(manager.GetHostWaitTime("https://www.youtube.com/watch?v=2"), 7500u);
}

TEST(TaskManagerTest, TheWaitSurvivesTheTickCountWrappingAround) {
    ManualClock clock;
    TTaskManager manager;
    clock.tick = 0xFFFFF000;  // 4096 ms before the wrap
    manager.RecordHostAccess("http://www.youtube.com/watch?v=1");
    // The counter has 32 bits: 4096 ms up to the wrap and 1000 after it make 5096 elapsed, which
    // an unsigned subtraction yields although the new tick is the smaller number. At tick 6000 the
    // elapsed time is 10096, past the interval of 10000.
    clock.tick = 1000;
    EXPECT_EQ(manager.GetHostWaitTime("http://www.youtube.com/watch?v=2"), 10000u - 5096u);
    clock.tick = 6000;
    EXPECT_EQ(manager.GetHostWaitTime("http://www.youtube.com/watch?v=2"), 0u);
}

TEST(TaskManagerTest, UrlsThatDoNotSplitShareTheEmptyHost) {
    ManualClock clock;
    TTaskManager manager;
    clock.tick = 1000;
    // Neither this text nor "::::" yields a host, so both are kept under the empty one with its
    // interval of 10000 ms. An address that does split is not held back by them.
    manager.RecordHostAccess("not a url");
    EXPECT_EQ(manager.GetHostWaitTime("::::"), 10000u);
    EXPECT_EQ(manager.GetHostWaitTime("http://a.example/"), 0u);
}

class TaskSchedulingTest : public TaskFixture {
protected:
    TaskSchedulingTest() { clock.tick = 1000; }
};

TEST_F(TaskSchedulingTest, TwoDownloadsPerHostStartTheHostsIntervalApart) {
    const std::pair<std::string, std::uint32_t> hosts[] = {{"http://www.youtube.com/watch?v=", 10000},
                                                           {"http://www.nicovideo.jp/watch/sm", 20000}};
    for (const auto& [page, interval] : hosts) {
        // One gate holds all the downloads of this round. The next round has another host and a
        // new gate, so neither the waits nor the opened gate of this one carry over.
        const auto gate = std::make_shared<TStandInGate>();
        threads->Downloads.Default.Gate = gate;
        const auto first = Add(Download(page + "1"));
        const auto second = Add(Download(page + "2"));
        const auto third = Add(Download(page + "3"));
        // A single step gives three different states. The first task starts and records the host
        // access, the second has a place but must wait the full interval, and the third finds both
        // places on the host taken.
        manager.Schedule();
        EXPECT_EQ(first->State, tsDownloading);
        EXPECT_EQ(second->State, tsWaitHost);
        EXPECT_EQ(second->GetStatusText(), platform::Format(L"%d秒後に開始します...", interval / 1000));
        EXPECT_EQ(third->State, tsWaitDownload);

        clock.tick += interval - 1;
        manager.Schedule();
        // Only 1 ms is left here, yet the text says one second: the remaining time is rounded up,
        // so the display does not reach 0 before the start is due.
        EXPECT_EQ(second->GetStatusText(), L"1秒後に開始します...");
        clock.tick += 1;
        manager.Schedule();
        EXPECT_EQ(second->State, tsDownloading);
        EXPECT_EQ(third->State, tsWaitDownload) << "two tasks on the host";
        EXPECT_FALSE(manager.IsHostBelowLimit(page + "4"));

        gate->Open();
        // The end of a download frees a place for the third task, but the second started at this
        // same tick, so the host's interval still applies in full. The clock stands still while
        // the steps run, so the test has to advance it before the third can start.
        ScheduleUntil([&] { return third->State == tsWaitHost; });
        clock.tick += interval;
        ScheduleUntilInactive(third);
        EXPECT_EQ(third->State, tsCompleted);
    }
}

TEST_F(TaskSchedulingTest, OneConversionAtATime) {
    const auto gate = std::make_shared<TStandInGate>();
    threads->Conversions.Default.Gate = gate;
    // Different hosts let both downloads run at once, with no interval between them, so the
    // conversion is the one thing they compete for.
    const auto first = Add(Download("http://a.example/1"));
    const auto second = Add(Download("http://b.example/2"));
    // The downloads end in either order; the first to wait converts.
    ScheduleUntil([&] { return first->State == tsWaitConversion || second->State == tsWaitConversion; });
    ScheduleUntil([&] { return first->State == tsConverting || second->State == tsConverting; });
    const auto waiting = first->State == tsConverting ? second : first;
    ScheduleUntil([&] { return waiting->State == tsWaitConversion; });
    // One more step with the gate still closed shows that the waiting task stays where it is, not
    // just that it passed through this state.
    manager.Schedule();
    EXPECT_EQ(waiting->State, tsWaitConversion);
    gate->Open();
    ScheduleUntil([&] { return !manager.HasActiveTask(); });
    // Two jobs for two tasks: each conversion was started once, and the repeated steps while
    // waiting started none.
    EXPECT_EQ(threads->Jobs.size(), 2u);

    // A transfer runs inside the step; while one is under way no other starts.
    TTaskRequest copied = Download("http://c.example/3");
    copied.Format.Type = ftIPod;
    const auto copy = Add(copied, false);
    // Requeue with this start kind makes the task wait for its transfer without any download or
    // conversion.
    copy->StartKind = skAutoCopy;
    copy->Requeue();
    // The state is set by hand because a real transfer begins and ends within one step, so it
    // could not be seen under way from here.
    first->State = tsCopying;
    manager.Schedule();
    EXPECT_EQ(copy->State, tsWaitCopy);
}

TEST_F(TaskSchedulingTest, ARecordingStartsBesideTwoDownloadsAndCountsForTheHost) {
    std::shared_ptr<TStandInGate> gates[3];
    for (auto& gate : gates) gate = std::make_shared<TStandInGate>();
    // The first two downloads take the queued gates in order, so each can be ended alone. The
    // third download has no gate and runs through once it may start.
    threads->Downloads.Queued.resize(2);
    threads->Downloads.Queued[0].Gate = gates[0];
    threads->Downloads.Queued[1].Gate = gates[1];
    threads->Recordings.Default.Gate = gates[2];
    const auto first = Add(Download("http://live.nicovideo.jp/watch/sm1"));
    manager.Schedule();
    clock.tick += 20000;
    const auto second = Add(Download("http://live.nicovideo.jp/watch/sm2"));
    manager.Schedule();
    ASSERT_EQ(second->State, tsDownloading);
    const auto recording = Add(Recording("http://live.nicovideo.jp/watch/lv3"));
    // Two downloads fill the host and the clock has not moved since the second began, so the
    // recording waits neither for a place nor for the interval.
    manager.Schedule();
    EXPECT_EQ(recording->State, tsRecording);

    // With the interval over, the limit alone can hold the third download, which is why it shows
    // tsWaitDownload and not tsWaitHost.
    clock.tick += 20000;
    const auto third = Add(Download("http://live.nicovideo.jp/watch/sm4"));
    manager.Schedule();
    EXPECT_EQ(third->State, tsWaitDownload);
    gates[0]->Open();
    ScheduleUntil([&] { return !first->IsActive(); });
    // The second download and the recording still make two on the host. The third starts only
    // after the recording ends as well.
    manager.Schedule();
    EXPECT_EQ(third->State, tsWaitDownload) << "the recording counts for the host";
    gates[2]->Open();
    ScheduleUntilInactive(third);
    EXPECT_EQ(third->State, tsCompleted);
    gates[1]->Open();
    ScheduleUntil([&] { return !manager.HasActiveTask(); });
}

TEST_F(TaskSchedulingTest, HostsDifferingInCaseCountApartButNotForTheLimit) {
    threads->Downloads.Default.Gate = std::make_shared<TStandInGate>();
    const auto lower = Add(Download("http://www.example.com/1"));
    const auto upper = Add(Download("http://WWW.EXAMPLE.COM/2"));
    manager.Schedule();
    EXPECT_EQ(lower->State, tsDownloading);
    EXPECT_EQ(upper->State, tsDownloading);
    EXPECT_FALSE(manager.IsHostBelowLimit("http://Www.Example.Com/3"));
    EXPECT_TRUE(manager.IsHostBelowLimit("http://example.com/3"));
    threads->Downloads.Default.Gate->Open();
    ScheduleUntil([&] { return !manager.HasActiveTask(); });
}

TEST_F(TaskSchedulingTest, ARemovedTaskGoesAtTheNextStepAfterItsHandler) {
    TTaskRequest downloadOnly = Download();
    // A format without commands leaves nothing to convert, so the task is at rest after its
    // download.
    downloadOnly.Format = TFormatItem();
    const auto task = Add(downloadOnly);
    ScheduleUntilInactive(task);
    const TGuid id = task->Id;
    std::vector<bool> listedWhenRemoved;
    manager.OnTaskRemoved = [&](TTaskManager* sender, const TGuid* removed) {
        EXPECT_EQ(sender, &manager);
        EXPECT_EQ(*removed, id);
        listedWhenRemoved.push_back(manager.GetTask(removed) != nullptr);
    };
    // Stopping with true marks the task for removal and leaves it in the list as cancelled. The
    // next Schedule calls the handler while GetTask still finds the task, and then drops it. The
    // single true recorded shows that the handler ran once.
    manager.StopTask(&id, true);
    EXPECT_EQ(task->State, tsCancelled);
    EXPECT_TRUE(manager.CanStartTask(&id));
    manager.Schedule();
    EXPECT_EQ(listedWhenRemoved, std::vector<bool>{true});
    EXPECT_EQ(manager.GetTask(&id), nullptr);
    EXPECT_TRUE(manager.Tasks.empty());
}

TEST_F(TaskSchedulingTest, UnknownIdsChangeNothing) {
    std::vector<const TGuid*> added;
    manager.OnTaskAdded = [&](TTaskManager*, const TGuid* id) { added.push_back(id); };
    const auto task = Add(Download(), false);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(*added[0], task->Id);
    TGuid unknown = task->Id;
    // Flipping the lowest bit of the last byte gives an id that differs from the real one as
    // little as possible, so a comparison that stops early would be caught.
    unknown.Data4[7] ^= 1;
    for (const TGuid* id : std::vector<const TGuid*>{&unknown, nullptr}) {
        manager.StartTask(id);
        manager.StopTask(id, true);
        manager.ForceEncode(id);
        manager.ShowTaskLog(id);
        EXPECT_FALSE(manager.CanStartTask(id));
        EXPECT_FALSE(manager.IsTaskCompleted(id));
        EXPECT_FALSE(manager.CanForceEncode(id));
        EXPECT_EQ(manager.GetTask(id), nullptr);
        EXPECT_EQ(manager.GetTitleText(id), L"");
        EXPECT_EQ(manager.GetFormatText(id), L"");
        EXPECT_EQ(manager.GetStatusText(id), L"");
        EXPECT_EQ(manager.GetProgressText(id), L"");
        EXPECT_EQ(manager.GetUrlText(id), L"");
        EXPECT_EQ(manager.GetSizeText(id), L"");
        EXPECT_EQ(manager.GetSpeedText(id), L"");
        EXPECT_EQ(manager.GetProgress(id), 0);
    }
    // StopTask was called with true above, so a step is needed to show that no removal was left
    // pending. The task was added without a start and must still be tsNew.
    manager.Schedule();
    EXPECT_EQ(manager.Tasks.size(), 1u);
    EXPECT_EQ(task->State, tsNew);
    EXPECT_FALSE(manager.HasActiveTask());
    EXPECT_EQ(manager.GetFormatText(&task->Id), L"PC MP4 (H.264/AAC)");
}

}  // namespace
