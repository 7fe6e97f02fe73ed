#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/app/tasks/TaskFixture.h"
#include "tests/app/tasks/TaskTestAccess.h"
#include "tests/support/ScopedEnv.h"

namespace {

using Events = std::vector<int>;

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Adds nothing of its own: the manager, the scripted threads, the event list and the scratch
// folder used below come from TaskFixture.
class TaskStateTest : public TaskFixture {};

TEST_F(TaskStateTest, WhatTheRequestAsksDecidesTheFirstStep) {
    const auto nothing = Add(TTaskRequest());
    TTaskRequest recordingWithoutUrl = Recording("");
    const auto neverRecords = Add(recordingWithoutUrl);
    // Tries each way to set a task going, several times over. A request with nothing to do has to
    // stay new, neither failing nor starting a thread.
    for (int i = 0; i < 3; ++i) {
        manager.Schedule();
        nothing->Requeue();
        manager.StartTask(&neverRecords->Id);
    }
    EXPECT_EQ(nothing->State, tsNew);
    EXPECT_EQ(neverRecords->State, tsNew);

    // A local input wins over the URL and the recording: it is converted, nothing downloaded.
    const std::string input = scratch / "downloads/夜の港.flv";
    WriteTextFile(input, "FLV");
    // Begins as a complete recording request, so that the local file really has something to win
    // over.
    TTaskRequest local = Recording();
    local.LocalFile = true;
    local.InputFile = platform::Utf8ToWide(input);
    const auto converts = Add(local);
    EXPECT_EQ(converts->StartKind, skConvert);
    ScheduleUntilInactive(converts);
    EXPECT_EQ(converts->State, tsCompleted);
    EXPECT_TRUE(threads->DownloaderThreads.empty());
    EXPECT_TRUE(threads->RecordingThreads.empty());
    ASSERT_EQ(threads->Jobs.size(), 1u);
    EXPECT_EQ(threads->Jobs[0].InputFile, input);
    // Without a download there is no title to go by: the output takes the input's base name,
    // 夜の港.flv becoming 夜の港.mp4.
    EXPECT_EQ(converts->OutputFiles, std::vector<std::wstring>{platform::Utf8ToWide(scratch / "out/夜の港.mp4")});
    EXPECT_TRUE(std::filesystem::exists(input)) << "a local input keeps its name";

    // A local flag without a file is a download.
    TTaskRequest noInput = Download();
    noInput.LocalFile = true;
    // StartKind is settled when the task is added, so it can be read without scheduling anything.
    EXPECT_EQ(Add(noInput, false)->StartKind, skDownload);
}

TEST_F(TaskStateTest, TheTaskKeepsItsOwnCopyOfTheRequest) {
    TTaskRequest request = Download();
    request.Title = L"元の題名";
    manager.AddTask(request, false);
    // Each change made after adding would upset one expectation below if the task still looked at
    // the caller's request: the title, the start kind and the number of commands.
    request.Title = L"変えた題名";
    request.Url.clear();
    request.Format.Commands.clear();
    const auto task = manager.Tasks.back();
    EXPECT_EQ(task->GetTitleText(), L"元の題名");
    EXPECT_EQ(task->StartKind, skDownload);
    EXPECT_EQ(task->Request.Format.Commands.size(), 1u);
}

TEST_F(TaskStateTest, ADownloadIsConvertedAndNamedAfterItsTitle) {
    // A slash would split the name into a folder and a file. It is replaced by the full-width ／,
    // in the download's name as well as in the output's.
    threads->Downloads.Default.Title = L"夜の港/灯台";
    const auto task = Add(Download());
    ScheduleUntilInactive(task);
    EXPECT_EQ(task->State, tsCompleted);
    EXPECT_EQ(events, (Events{teDownloadStarted, teDownloadCompleted, teConversionStarted, teConversionCompleted,
                              teTaskCompleted}));
    EXPECT_TRUE(std::filesystem::exists(scratch / "downloads/夜の港／灯台.flv"));
    EXPECT_EQ(task->OutputFiles, std::vector<std::wstring>{platform::Utf8ToWide(scratch / "out/夜の港／灯台.mp4")});
    const auto log = LogLines(*task);
    EXPECT_TRUE(Contains(log, "ダウンロード開始。"));
    EXPECT_TRUE(Contains(log, "ダウンロード完了。"));
    EXPECT_TRUE(Contains(log, "エンコード開始。"));
}

TEST_F(TaskStateTest, ATitleTooLongForAFileNameIsCutAndTheTaskCompletes) {
    // The title has 102 characters, about 300 bytes in UTF-8, while Linux file systems commonly
    // allow 255 bytes for a name. The carriage return becomes an underscore and the name is cut to
    // 80 characters: 夜, _ and 78 times 港, which makes 238 bytes before the extension.
    threads->Downloads.Default.Title = L"夜\r" + std::wstring(100, L'港');
    const auto task = Add(Download());
    ScheduleUntilInactive(task);
    EXPECT_EQ(task->State, tsCompleted);
    std::string name = "夜_";
    for (int i = 0; i < 78; ++i) name += "港";
    EXPECT_TRUE(std::filesystem::exists(scratch / ("downloads/" + name + ".flv")));
    EXPECT_EQ(task->OutputFiles, std::vector<std::wstring>{platform::Utf8ToWide(scratch / ("out/" + name + ".mp4"))});
}

TEST_F(TaskStateTest, StoppingAndStartingAgain) {
    // A completed download-only task shows as cancelled and downloads anew.
    TTaskRequest downloadOnly = Download();
    // An empty format has no commands, so the task is complete once the download is.
    downloadOnly.Format = TFormatItem();
    const auto task = Add(downloadOnly);
    ScheduleUntilInactive(task);
    ASSERT_EQ(task->State, tsCompleted);
    manager.StopTask(&task->Id, false);
    EXPECT_EQ(task->State, tsCancelled);
    manager.StartTask(&task->Id);
    ScheduleUntilInactive(task);
    EXPECT_EQ(task->State, tsCompleted);
    // The second thread shows that the restart fetched the movie again and did not reuse the first
    // download.
    EXPECT_EQ(threads->DownloaderThreads.size(), 2u);

    // Stopped while downloading: the end of the download sees the stop.
    events.clear();
    threads->Downloads.Default.Gate = std::make_shared<TStandInGate>();
    const auto stopped = Add(Download());
    ScheduleUntilState(stopped, tsDownloading);
    manager.StopTask(&stopped->Id, false);
    // Stopping only asks the thread to end. What follows from its end is handled on the main
    // thread, so that has to be pumped before the state is looked at.
    ASSERT_TRUE(PumpMainThreadUntil([&] { return TTaskTestAccess::DownloaderThread(*stopped)->Finished(); }));
    EXPECT_EQ(stopped->State, tsCancelled);
    // A cancelled download raises the same event as a failed one; the state and the log tell the
    // two apart.
    EXPECT_EQ(events, (Events{teDownloadStarted, teDownloadFailed}));
    EXPECT_TRUE(Contains(LogLines(*stopped), "ダウンロードはキャンセルされました。"));
}

TEST_F(TaskStateTest, AFailedDownloadIsAnError) {
    threads->Downloads.Default.Fail = true;
    const auto task = Add(Download());
    ScheduleUntilInactive(task);
    EXPECT_EQ(task->State, tsError);
    // No conversion event may follow, since a failed download leaves nothing to convert.
    EXPECT_EQ(events, (Events{teDownloadStarted, teDownloadFailed}));
    EXPECT_TRUE(Contains(LogLines(*task), "ダウンロード失敗。"));
}

TEST_F(TaskStateTest, ForcedConversionOfADownloadKeepsWhatArrived) {
    threads->Downloads.Default.Gate = std::make_shared<TStandInGate>();
    const auto task = Add(Download());
    ScheduleUntilState(task, tsDownloading);
    EXPECT_TRUE(manager.CanForceEncode(&task->Id));
    // Ends the download early, yet it counts as completed and not as cancelled, so the task goes
    // on to convert the part that has arrived.
    manager.ForceEncode(&task->Id);
    ScheduleUntilInactive(task);
    EXPECT_EQ(task->State, tsCompleted);
    EXPECT_EQ(events, (Events{teDownloadStarted, teDownloadCompleted, teConversionStarted, teConversionCompleted,
                              teTaskCompleted}));
}

TEST_F(TaskStateTest, StoppingARecordingOnlySaysSo) {
    threads->Recordings.Default.Gate = std::make_shared<TStandInGate>();
    // A recorded file is scripted so that the missing completion event below comes from the stop
    // and not from an empty recording.
    threads->Recordings.Default.RecordedFiles = {L"lv1"};
    const auto task = Add(Recording());
    ScheduleUntilState(task, tsRecording);
    manager.StopTask(&task->Id, false);
    ASSERT_TRUE(PumpMainThreadUntil([&] { return TTaskTestAccess::RecordingThread(*task)->Finished(); }));
    EXPECT_EQ(task->State, tsCancelled);
    // Unlike a stopped download, a stopped recording raises no failure event; only the start is on
    // record.
    EXPECT_EQ(events, Events{teRecordingStarted});
    const auto log = LogLines(*task);
    EXPECT_TRUE(Contains(log, "ライブストリーム録画がキャンセルされました。"));
    EXPECT_FALSE(Contains(log, "ライブストリーム録画に失敗しました。"));
}

TEST_F(TaskStateTest, ForceConvertingARecordingConvertsWhatWasRecorded) {
    threads->Recordings.Default.Gate = std::make_shared<TStandInGate>();
    threads->Recordings.Default.RecordedFiles = {L"番組"};
    const auto task = Add(Recording());
    ScheduleUntilState(task, tsRecording);
    // Where StopTask would cancel the recording, this ends it as completed and hands its file to
    // the converter.
    manager.ForceEncode(&task->Id);
    ScheduleUntilInactive(task);
    EXPECT_EQ(task->State, tsCompleted);
    EXPECT_EQ(events, (Events{teRecordingStarted, teRecordingCompleted, teConversionStarted, teConversionCompleted,
                              teTaskCompleted}));
    ASSERT_EQ(threads->Jobs.size(), 1u);
    // The job gets the file under the recorder's name, from the recordings folder.
    EXPECT_EQ(threads->Jobs[0].InputFile, scratch / "recordings/番組.flv");
}

// A recorder that ends well without reporting a file recorded nothing (a closed broadcast),
// whether or not there is anything to convert.
TEST_F(TaskStateTest, ARecordingWithoutAFileIsAnError) {
    for (const bool withCommands : {true, false}) {
        events.clear();
        TTaskRequest request = Recording();
        if (!withCommands) request.Format = TFormatItem();
        const auto task = Add(request);
        ScheduleUntilInactive(task);
        EXPECT_EQ(task->State, tsError) << withCommands;
        // The recorder itself ended well, so its completion is still reported. The error comes
        // afterwards, when the task finds no file to go on with.
        EXPECT_EQ(events, (Events{teRecordingStarted, teRecordingCompleted})) << withCommands;
        EXPECT_TRUE(Contains(LogLines(*task), "ファイルが存在しない為、エンコードを中止します。"));
    }
}

TEST_F(TaskStateTest, ARecordingWithoutCommandsKeepsTheRecordersNames) {
    threads->Recordings.Default.RecordedFiles = {L"番組"};
    TTaskRequest request = Recording();
    request.Format = TFormatItem();
    const auto task = Add(request);
    ScheduleUntilInactive(task);
    EXPECT_EQ(task->State, tsCompleted);
    // With no commands the conversion events are left out altogether, and the task completes right
    // after the recording.
    EXPECT_EQ(events, (Events{teRecordingStarted, teRecordingCompleted, teTaskCompleted}));
    EXPECT_TRUE(std::filesystem::exists(scratch / "recordings/番組.flv"));
}

TEST_F(TaskStateTest, AFailedRecordingIsAnError) {
    threads->Recordings.Default.Fail = true;
    const auto task = Add(Recording());
    ScheduleUntilInactive(task);
    EXPECT_EQ(task->State, tsError);
    // Here the recorder itself fails, which raises teRecordingFailed; a recorder that ends well
    // without a file raises teRecordingCompleted and still leaves the task in error.
    EXPECT_EQ(events, (Events{teRecordingStarted, teRecordingFailed}));
    EXPECT_TRUE(Contains(LogLines(*task), "ライブストリーム録画に失敗しました。"));
}

TEST_F(TaskStateTest, ThreeFilesAreConvertedOneAfterAnother) {
    threads->Recordings.Default.RecordedFiles = {L"一", L"二", L"三"};
    const auto task = Add(Recording());
    ScheduleUntilInactive(task);
    EXPECT_EQ(task->State, tsCompleted);
    // Each file announces its own start, but the completion comes once, after the last of them.
    EXPECT_EQ(events, (Events{teRecordingStarted, teRecordingCompleted, teConversionStarted, teConversionStarted,
                              teConversionStarted, teConversionCompleted, teTaskCompleted}));
    EXPECT_EQ(task->OutputFiles.size(), 3u);
}

TEST_F(TaskStateTest, ARestartBeginsWithTheFileThatFailed) {
    threads->Recordings.Default.RecordedFiles = {L"一", L"二", L"三"};
    // Conversions use up the queued scripts in order and then fall back to the default. So 一
    // succeeds, 二 fails, and everything after the restart succeeds.
    threads->Conversions.Queued = {TStandInScript(), TStandInScript()};
    threads->Conversions.Queued[1].Fail = true;
    const auto task = Add(Recording());
    ScheduleUntilInactive(task);
    EXPECT_EQ(task->State, tsError);
    EXPECT_EQ(events.back(), teConversionFailed);
    // A file leaves the list once it is converted. 一 is gone, while the failed 二 and the untouched
    // 三 remain, in that order.
    ASSERT_EQ(task->ReceivedFiles.size(), 2u);
    // The failed file took its final name; the record followed it.
    EXPECT_EQ(task->ReceivedFiles.front().FullPath, platform::Utf8ToWide(scratch / "recordings/二.flv"));

    manager.StartTask(&task->Id);
    ScheduleUntilInactive(task);
    EXPECT_EQ(task->State, tsCompleted);
    // Four jobs for three files: 一 and 二 in the first run, then 二 again and 三. The recording is
    // not repeated.
    ASSERT_EQ(threads->Jobs.size(), 4u);
    EXPECT_EQ(threads->Jobs[1].InputFile, scratch / "recordings/二.flv");
    EXPECT_EQ(threads->Jobs[2].InputFile, scratch / "recordings/二.flv");
    EXPECT_EQ(threads->Jobs[3].InputFile, scratch / "recordings/三.flv");
    // The output of the first run is kept over the restart, and the failed attempt adds none.
    EXPECT_EQ(task->OutputFiles.size(), 3u);
}

TEST_F(TaskStateTest, StoppingAConversionCancelsIt) {
    threads->Conversions.Default.Gate = std::make_shared<TStandInGate>();
    const auto task = Add(Download());
    ScheduleUntilState(task, tsConverting);
    manager.StopTask(&task->Id, false);
    // Opened only after the stop, so the conversion finds itself cancelled when it goes on.
    threads->Conversions.Default.Gate->Open();
    ASSERT_TRUE(PumpMainThreadUntil([&] { return TTaskTestAccess::TranscodeThread(*task)->Finished(); }));
    EXPECT_EQ(task->State, tsCancelled);
    EXPECT_EQ(events.back(), teConversionFailed);
    EXPECT_TRUE(Contains(LogLines(*task), "変換はキャンセルされました。"));
    EXPECT_EQ(task->ReceivedFiles.size(), 1u) << "queued for a restart";

    // With nothing queued, a restart goes straight to what follows the conversions.
    events.clear();
    threads->Conversions.Default.Gate->Open();
    manager.StartTask(&task->Id);
    ScheduleUntilInactive(task);
    ASSERT_EQ(task->State, tsCompleted);
    events.clear();
    // The stop makes the completed task startable again. All its files are converted by now, so
    // the queue is empty.
    manager.StopTask(&task->Id, false);
    manager.StartTask(&task->Id);
    ScheduleUntilInactive(task);
    EXPECT_EQ(task->State, tsCompleted);
    // The completion is reported without a start before it, because no conversion runs this time.
    EXPECT_EQ(events, (Events{teConversionCompleted, teTaskCompleted}));
}

TEST_F(TaskStateTest, ProgressReports) {
    threads->Downloads.Default.Gate = std::make_shared<TStandInGate>();
    // A progress pair is bytes done and bytes in total: 50 of 200 gives 0.25. The gate keeps the
    // download from moving on while the counters are read.
    threads->Downloads.Default.Progress = {{50, 200}};
    const auto task = Add(Download());
    ScheduleUntil([&] { return TTaskTestAccess::DoneBytes(*task) == 50; });
    EXPECT_FLOAT_EQ(TTaskTestAccess::Progress(*task), 0.25f);
    EXPECT_EQ(TTaskTestAccess::TotalBytes(*task), 200);

    // Five billion bytes do not fit into 32 bits, which end at 4294967295. The total of 0 means
    // unknown; progress then stays at 0 and nothing is divided by it.
    threads->Downloads.Default.Progress = {{5000000000, 0}};
    const auto unknownTotal = Add(Download("http://example.com/v"));
    ScheduleUntil([&] { return TTaskTestAccess::DoneBytes(*unknownTotal) == 5000000000u; });
    EXPECT_EQ(TTaskTestAccess::Progress(*unknownTotal), 0);
    threads->Downloads.Default.Gate->Open();
}

TEST_F(TaskStateTest, TheTransferToTheMediaLibrary) {
    // The music folder of a home without user-dirs.dirs.
    const ScopedEnv home("HOME", scratch.path());
    // Set as well as HOME, because a value from the surroundings would lead to the real user's
    // folder settings.
    const ScopedEnv config("XDG_CONFIG_HOME", scratch / "config");
    const std::string music = scratch / "Music";
    std::filesystem::create_directories(music);
    threads->Downloads.Default.Title = L"歌";
    TTaskRequest iPod = Download();
    iPod.Format.Type = ftIPod;
    // The transfer to the media library takes place even with automatic copying switched off; only
    // NoAutoCopy in the request, tried at the end, prevents it.
    manager.AutoCopy = false;
    const auto task = Add(iPod);
    ScheduleUntilInactive(task);
    EXPECT_EQ(task->State, tsCompleted);
    EXPECT_EQ(task->AutoCopyDestination, L"MUSICFOLDER");
    EXPECT_EQ(events.back(), teTaskCompleted);
    EXPECT_TRUE(std::filesystem::exists(music + "/歌.mp4"));

    // Transferred once more after a restart.
    manager.StopTask(&task->Id, false);
    manager.StartTask(&task->Id);
    // The restart goes straight to waiting for the copy, as the converted file is already there.
    EXPECT_EQ(task->State, tsWaitCopy);
    ScheduleUntilInactive(task);
    EXPECT_EQ(task->State, tsCompleted);
    // The earlier copy is not overwritten: the second one gets a number in its name.
    EXPECT_TRUE(std::filesystem::exists(music + "/歌(1).mp4"));

    iPod.NoAutoCopy = true;
    const auto notCopied = Add(iPod);
    ScheduleUntilInactive(notCopied);
    EXPECT_EQ(notCopied->State, tsCompleted);
    EXPECT_EQ(notCopied->AutoCopyDestination, L"");
}

TEST_F(TaskStateTest, TheLogOpensOnlyOnceThereIsOne) {
    const auto task = Add(Download(), false);
    // The task has not been started and so has no log yet. The call must then open nothing.
    manager.ShowTaskLog(&task->Id);
    EXPECT_TRUE(threads->OpenedDocuments.empty());
    manager.StartTask(&task->Id);
    ScheduleUntilInactive(task);
    manager.ShowTaskLog(&task->Id);
    // One entry, although the log was asked for twice: the first call left no trace.
    EXPECT_EQ(threads->OpenedDocuments, std::vector<std::wstring>{task->LogFileName});
}

}  // namespace
