/*
 * Checks the texts and the progress value that a TTask shows in its various states, and the two
 * formatting functions for sizes and elapsed time. The tests set State directly and reach the
 * task's inner values through TTaskTestAccess. For a recording, the values come from report lines
 * fed to the Parser of its thread. Some getters also update the task: GetSizeText takes over the
 * recorder's size and feeds the speed counter at the current tick, so the order of clock, report
 * and getter calls matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/tasks/Task.h"
#include "app/tasks/TaskManager.h"
#include "tests/app/tasks/TaskTestAccess.h"
#include "tests/support/ManualClock.h"

namespace {

constexpr char kUrl[] = "http://www.youtube.com/watch?v=abc";

class TaskDisplayTextTest : public ::testing::Test {
protected:
    // The task gets a pointer to the fixture's manager, which must outlive it. The request's title
    // is what GetTitleText falls back to when there is no better one.
    TTask MakeTask() {
        TTaskRequest request;
        request.Title = L"依頼の題名";
        request.Url = kUrl;
        request.Format.Title = "PSP 480x272 (H.264/AAC)";
        return TTask(&manager, request);
    }

    // The thread is there for its Parser, which the tests feed by hand in place of a recorder's
    // output.
    void StartRecording(TTask& task) {
        task.State = tsRecording;
        TTaskTestAccess::RecordingThread(task) = MakeThread<TLiveRecordingThread>(true, "", L"/rec", 0, 0);
    }

    ManualClock clock;
    TTaskManager manager;
};

TEST(FormatSizeTest, ByteCounts) {
    // B and KB are cut to whole numbers, so 1023.9 gives 1023B and 1048575 gives 1023KB. From MB
    // on there are two rounded decimals, which is why one byte less than 1 GB reads 1024.00MB. TB
    // is the largest unit, so larger values just grow. Unlike the speed text, exactly 1024 is
    // already 1KB.
    const std::pair<double, const wchar_t*> cases[] = {
        {0, L"0B"},
        {1023, L"1023B"},
        {1023.9, L"1023B"},
        {1024, L"1KB"},
        {1048575, L"1023KB"},
        {1048576, L"1.00MB"},
        {1572864, L"1.50MB"},
        {1073741823, L"1024.00MB"},
        {1073741824, L"1.00GB"},
        {5000000000.0, L"4.66GB"},
        {1099511627776.0, L"1.00TB"},
        {3.5 * 1099511627776.0 * 1024, L"3584.00TB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatSize(bytes), text) << bytes;
}

TEST(FormatElapsedTest, MillisecondsAsHoursMinutesSeconds) {
    // 3725000 ms are 3725 s, or 1 h, 2 min and 5 s. Hours do not roll over into days and may take
    // more than two digits. Text that is not entirely a number, or does not fit a signed 64-bit
    // integer, gives an empty result instead of zeros.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"0", L"00:00:00"},
        {L"999", L"00:00:00"},
        {L"3725000", L"01:02:05"},
        {L"86399999", L"23:59:59"},
        {L"360000000", L"100:00:00"},
        {L"9223372036854775807", L"2562047788015:12:55"},
        {L"", L""},
        {L"12a", L""},
        {L" 12", L""},
        {L"-", L""},
        {L"9223372036854775808", L""},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(FormatElapsed(ms), text) << ms;
}

TEST_F(TaskDisplayTextTest, StateTexts) {
    struct Case {
        TTaskState state;
        std::size_t files;
        const wchar_t* text;
    };
    // The number of files appears only in the two conversion states, and only from two files on.
    // Waiting for a host shows 0 seconds here because no access to it has been recorded.
    const Case cases[] = {
        {tsNew, 0, L""},
        {tsWaitDownload, 0, L"ダウンロード待機中"},
        {tsWaitRecording, 0, L"ライブストリーム録画待機中"},
        {tsDownloading, 0, L"ダウンロード中"},
        {tsRecording, 0, L"ライブストリーム録画中"},
        {tsWaitConversion, 1, L"変換待機中"},
        {tsWaitConversion, 2, L"変換待機中(2)"},
        {tsConverting, 3, L"変換中(3)"},
        {tsConverting, 1, L"変換中"},
        {tsWaitCopy, 0, L"転送待機中"},
        {tsCopying, 0, L"転送中"},
        {tsCompleted, 0, L"完了"},
        {tsError, 0, L"エラー"},
        {tsCancelled, 0, L"キャンセル済み"},
        {tsWaitHost, 0, L"0秒後に開始します..."},
    };
    for (const Case& c : cases) {
        TTask task = MakeTask();
        task.State = c.state;
        // Empty entries are enough, since only their number reaches the text.
        task.ReceivedFiles.resize(c.files);
        EXPECT_EQ(task.GetStatusText(), c.text) << c.state;
    }
}

TEST_F(TaskDisplayTextTest, WaitingForTheHostShowsTheSecondsLeft) {
    TTask task = MakeTask();
    task.State = tsWaitHost;
    clock.tick = 100000;
    // The wait is counted from the tick at which the access is recorded, so the clock has to be
    // set first.
    manager.RecordHostAccess(kUrl);
    // The wait is 10000 ms and the seconds left are rounded up: after 8999 ms, 1001 ms remain and
    // show as 2, while exactly 1000 ms show as 1.
    const std::pair<std::uint32_t, const wchar_t*> cases[] = {
        {0, L"10秒後に開始します..."},    // 10000 ms left
        {8999, L"2秒後に開始します..."},  // 1001 ms
        {9000, L"1秒後に開始します..."},  // 1000 ms
        {9999, L"1秒後に開始します..."},  // 1 ms: a started second counts as one
        {10000, L"0秒後に開始します..."},
    };
    for (const auto& [passed, text] : cases) {
        clock.tick = 100000 + passed;
        EXPECT_EQ(task.GetStatusText(), text) << passed;
    }
}

TEST_F(TaskDisplayTextTest, ProgressTexts) {
    struct Case {
        TTaskState state;
        float progress;
        std::uint32_t frame;
        bool framesKnown;
        const wchar_t* text;
    };
    // The percentage is cut, not rounded, to one decimal: 0.0005 is 0.05 percent and shows as
    // 0.0%. A conversion shows its frame number instead when it has counted frames but does not
    // know the total; a download ignores the frame values.
    const Case cases[] = {
        {tsDownloading, 0.0005f, 0, false, L"0.0%"}, {tsDownloading, 0.1234f, 0, false, L"12.3%"},
        {tsDownloading, 1, 0, false, L"100.0%"},     {tsConverting, 0.5f, 0, false, L"50.0%"},
        {tsConverting, 0.5f, 150, false, L"150"},  // frames, but no estimate
        {tsConverting, 0.5f, 150, true, L"50.0%"},   {tsDownloading, 0.5f, 150, false, L"50.0%"},
        {tsRecording, 0.5f, 0, false, L""},  // without a recording thread
        {tsWaitConversion, 0.5f, 0, false, L""},     {tsCompleted, 1, 0, false, L""},
    };
    for (const Case& c : cases) {
        TTask task = MakeTask();
        task.State = c.state;
        TTaskTestAccess::Progress(task) = c.progress;
        TTaskTestAccess::OutputParser(task).CurrentFrame = c.frame;
        TTaskTestAccess::OutputParser(task).TotalFramesKnown = c.framesKnown;
        EXPECT_EQ(task.GetProgressText(), c.text) << c.state << " " << c.progress;
    }
}

TEST_F(TaskDisplayTextTest, ARecordingShowsTheRecorderTime) {
    TTask task = MakeTask();
    StartRecording(task);
    EXPECT_EQ(task.GetProgressText(), L"") << "no time reported yet";
    TTaskTestAccess::RecordingThread(task)->Parser.ParseLine(L"! size:100 time:3725000");
    EXPECT_EQ(task.GetProgressText(), L"01:02:05");
    // The bar stays at 0 while the text shows the recorded time.
    EXPECT_EQ(task.GetProgress(), 0);
}

TEST_F(TaskDisplayTextTest, SizesOfADownload) {
    TTask task = MakeTask();
    task.State = tsDownloading;
    TTaskTestAccess::DoneBytes(task) = 1572864;
    EXPECT_EQ(task.GetSizeText(), L"1.50MB/0B") << "a total not known yet";
    // Both counts are above the 32-bit range, so a narrower type anywhere on the way would change
    // the text.
    TTaskTestAccess::DoneBytes(task) = 5000000000;
    TTaskTestAccess::TotalBytes(task) = 6000000000;
    EXPECT_EQ(task.GetSizeText(), L"4.66GB/5.59GB");
    task.State = tsConverting;
    // The counts are still set, but the text belongs to the download and recording states.
    EXPECT_EQ(task.GetSizeText(), L"");
}

TEST_F(TaskDisplayTextTest, ARecordingsSizeFeedsTheSpeedCounter) {
    TTask task = MakeTask();
    StartRecording(task);
    // A leftover total, planted to show that GetSizeText clears it for a recording.
    TTaskTestAccess::TotalBytes(task) = 77;
    clock.tick = 1000;
    TTaskTestAccess::RecordingThread(task)->Parser.ParseLine(L"! size:1000 time:1");
    // This first call only starts the speed counter, so these 1000 bytes never count towards the
    // speed.
    EXPECT_EQ(task.GetSizeText(), L"1000B");
    EXPECT_EQ(TTaskTestAccess::TotalBytes(task), 0);

    clock.tick = 2000;
    TTaskTestAccess::RecordingThread(task)->Parser.ParseLine(L"! size:3048 time:2");
    // The recorder reports a running total, so the counter is given the difference, 3048 - 1000 =
    // 2048 bytes. The size itself, 3048 bytes, is cut to 2KB.
    EXPECT_EQ(task.GetSizeText(), L"2KB");
    EXPECT_EQ(task.GetSpeedText(), L"2KB/s");  // 2048 bytes in 1 s

    // Past 4 GiB the count goes on.
    clock.tick = 3000;
    TTaskTestAccess::RecordingThread(task)->Parser.ParseLine(L"! size:5000003048 time:3");
    EXPECT_EQ(task.GetSizeText(), L"4.66GB");
    EXPECT_EQ(TTaskTestAccess::DoneBytes(task), 5000003048u);
    EXPECT_EQ(task.GetSpeedText(), L"2384.19MB/s");  // (2048 + 5000000000) bytes in 2 s

    // A size that did not grow adds nothing.
    clock.tick = 4000;
    EXPECT_EQ(task.GetSizeText(), L"4.66GB");
    clock.tick = 4500;
    // Called for its effect on the speed counter, so the text is dropped. The measured time now
    // runs from tick 1000 to 4500.
    task.GetSizeText();
    EXPECT_EQ(task.GetSpeedText(), L"1362.39MB/s");  // the same bytes over 3.5 s
}

TEST_F(TaskDisplayTextTest, SpeedTexts) {
    TTask task = MakeTask();
    // Set for every state below, to show that only a conversion displays it.
    TTaskTestAccess::OutputParser(task).RemainingTime = L"00:01:50";
    const std::pair<TTaskState, const wchar_t*> cases[] = {
        {tsDownloading, L"0B/s"}, {tsRecording, L"0B/s"}, {tsConverting, L"残り時間:00:01:50"},
        {tsWaitConversion, L""},  {tsCompleted, L""},
    };
    for (const auto& [state, text] : cases) {
        task.State = state;
        EXPECT_EQ(task.GetSpeedText(), text) << state;
    }
}

TEST_F(TaskDisplayTextTest, TitleFormatAndUrl) {
    TTask task = MakeTask();
    EXPECT_EQ(task.GetTitleText(), L"依頼の題名");
    task.DisplayTitle = L"動画の題名";
    EXPECT_EQ(task.GetTitleText(), L"動画の題名");
    EXPECT_EQ(task.GetFormatText(), L"PSP 480x272 (H.264/AAC)");
    EXPECT_EQ(task.GetUrlText(), L"http://www.youtube.com/watch?v=abc");

    StartRecording(task);
    // While recording, the DisplayTitle set above is passed over in favour of the request's title.
    EXPECT_EQ(task.GetTitleText(), L"依頼の題名") << "the recorder has reported no title yet";
    TTaskTestAccess::RecordingThread(task)->Parser.ParseLine(LR"(! title:"第1部")");
    TTaskTestAccess::RecordingThread(task)->Parser.ParseLine(LR"(! title:"第2部")");
    // The newest title wins when the recorder has begun another file.
    EXPECT_EQ(task.GetTitleText(), L"第2部");
    // GetTitleText also stores the recorder's title in the task, since the parser itself knows
    // nothing of the task.
    EXPECT_EQ(task.DisplayTitle, L"第2部");

    TTaskRequest local;
    local.InputFile = L"/home/user/動画/clip.flv";
    local.LocalFile = true;
    EXPECT_EQ(TTask(&manager, local).GetUrlText(), L"/home/user/動画/clip.flv");
    // With neither a URL nor a local file the text is empty.
    EXPECT_EQ(TTask(&manager, TTaskRequest()).GetUrlText(), L"");
}

TEST_F(TaskDisplayTextTest, TheProgressBar) {
    TTask task = MakeTask();
    TTaskTestAccess::Progress(task) = 0.25f;
    // The stored 0.25 is shown as it is while downloading, converting or after an error. A
    // recording always gives 0 and a completed task 1, whatever is stored.
    const std::pair<TTaskState, float> cases[] = {
        {tsDownloading, 0.25f}, {tsConverting, 0.25f}, {tsRecording, 0}, {tsCompleted, 1}, {tsError, 0.25f},
    };
    for (const auto& [state, progress] : cases) {
        task.State = state;
        EXPECT_EQ(task.GetProgress(), progress) << state;
    }
}

}  // namespace
