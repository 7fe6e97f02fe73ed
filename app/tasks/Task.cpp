/*
 * Drives one job through its steps as a state machine. Requeue turns StartKind into a waiting
 * state, Start runs the step that state stands for, and the end handler of the step's thread moves
 * State on to the next waiting state or to a final one. Files travel from the download or
 * recording through ReceivedFiles, whose front is the one being converted, into OutputFiles.
 * StartKind moves forward along with State, so a retry resumes at the step that failed. State, the
 * progress counters and the log are shared by the steps, and the column texts are computed from
 * them on request.
 */
#include "app/tasks/Task.h"

#include "app/foundation/ConfigManager.h"
#include "app/foundation/FileUtilsW.h"
#include "app/foundation/TempFolder.h"
#include "app/foundation/UrlEncoding.h"
#include "app/tasks/TaskManager.h"
#include "app/tasks/TaskThreadFactory.h"
#include "common/UrlCracker.h"
#include "platform/text/Format.h"
#include "platform/text/Number.h"
#include "platform/vcl/Exception.h"

namespace {

constexpr std::uint32_t kSpeedSamples = 30;

// Waits for a thread that was started; its end event may run meanwhile.
void WaitForThread(TThread* thread) {
    // A thread still suspended has never run and so would never end; waiting for it would block
    // for good.
    if (thread && !thread->Suspended()) thread->WaitFor();
}

}  // namespace

TTask::TTask(TTaskManager* owner, const TTaskRequest& request)
    : Owner(owner),
      Request(request),
      Host(TUrlCracker<std::string>(request.Url).HostName),
      SpeedCounter(kSpeedSamples) {
    CreateGuid(Id);
    // A local file comes first and goes straight to conversion, as if it had just been received,
    // titled with its own base name. A request with neither a file nor a URL keeps skNone, which
    // Requeue leaves in tsNew. State is not touched here, so nothing runs before Requeue.
    if (Request.LocalFile && !Request.InputFile.empty()) {
        TDownloadedFileInfo input;
        input.FullPath = Request.InputFile;
        input.Title = ExtractFileBaseNameW(Request.InputFile);
        ReceivedFiles.push_back(input);
        StartKind = skConvert;
    } else if (Request.LiveRecording && !Request.Url.empty()) {
        StartKind = skRecord;
    } else if (!Request.Url.empty()) {
        StartKind = skDownload;
    }
}

TTask::~TTask() {
    WaitForThread(TranscodeThread.get());
    WaitForThread(DownloaderThread.get());
    WaitForThread(RecordingThread.get());
}

void TTask::Requeue() {
    // Waiting, running and completed tasks are left alone. StartKind may have moved on since the
    // constructor: when a download succeeded and its conversion failed, it is skConvert, so the
    // retry waits for conversion and the file is not fetched again.
    if (State != tsNew && State != tsError && State != tsCancelled) return;
    switch (StartKind) {
    case skNone: break;
    case skDownload: State = tsWaitDownload; break;
    case skConvert: State = tsWaitConversion; break;
    case skRecord: State = tsWaitRecording; break;
    case skAutoCopy: State = tsWaitCopy; break;
    }
}

bool TTask::IsActive() const {
    // Waiting states count as active too. The states are named one by one because the numbers give
    // no usable range: tsWaitHost is 12, above the final states.
    return State != tsNew && State != tsCompleted && State != tsError && State != tsCancelled;
}

void TTask::Poll() {
    // Starts the download without going through Start, which has already opened the log and waited
    // for the old threads when it entered tsWaitHost.
    if (State == tsWaitHost && Owner->GetHostWaitTime(Request.Url) == 0) StartDownload();
    if (State == tsDownloading && DownloaderThread) DisplayTitle = DownloaderThread->GetTitle();
}

void TTask::Start() {
    // These waits must come before the switch, since the end handler of a thread that is just
    // finishing can still change State.
    WaitForThread(DownloaderThread.get());
    WaitForThread(TranscodeThread.get());
    WaitForThread(RecordingThread.get());
    if (!LogStream) OpenLogStream();
    switch (State) {
    case tsWaitDownload:
        if (Owner->GetHostWaitTime(Request.Url) != 0) {
            State = tsWaitHost;
            LogW(L"連続アクセスを避ける為、しばらく待機します...");
        } else {
            StartDownload();
        }
        break;
    case tsWaitRecording: StartLiveRecording(); break;
    case tsWaitConversion: StartConversion(); break;
    case tsWaitCopy: StartAutoCopy(); break;
    default: break;
    }
}

void TTask::OpenLogStream() {
    // Without a log the task runs on; the next start tries again.
    try {
        const AnsiString file = CreateTempFile("log", ".txt");
        if (file.empty()) return;
        // The name is stored only after the stream was created, so that a raised Exception leaves
        // both members as they were and OpenLog, which tests LogStream, has nothing to open.
        LogStream = std::make_shared<TLogStream>(WidenString(file), leUtf8);
        LogFileName = WidenString(file);
    } catch (const Exception&) {}
}

void TTask::StartDownload() {
    Owner->RecordHostAccess(Request.Url);
    WaitForThread(DownloaderThread.get());
    LogW(L"ダウンロード開始。");
    DownloaderThread = Owner->ThreadFactory().NewDownloaderThread(Request.DownloadFolder, Request.Url);
    // The handlers, State and the cleared FinishRequested are all in place before the thread
    // starts, so its events meet a task that is ready for them. The handlers capture this, which
    // is why the destructor waits for the threads.
    DownloaderThread->OnTerminate = [this](TThread*) { OnDownloadFinished(); };
    DownloaderThread->OnLog = [this](const AnsiString& text) { OnThreadLog(text); };
    DownloaderThread->OnProgress = [this](std::int64_t done, std::int64_t total) { OnProgress(done, total); };
    State = tsDownloading;
    FinishRequested = false;
    FireEvent(teDownloadStarted);
    SpeedCounter.Reset();
    DownloaderThread->Start();
}

void TTask::OnDownloadFinished() {
    ResetProgress();
    TMovieDownloaderThread& thread = *DownloaderThread;
    // A download ended early keeps what arrived (FinishNow), so a received file is the test.
    if (thread.Failed || thread.Cancelled || thread.FileInfo.FullPath.empty()) {
        const wchar_t* message = L"ダウンロードはキャンセルされました。";
        // Stop has already set tsCancelled when the user ended the download; that state is kept
        // and only the message differs. In other cases the missing file is an error.
        if (State != tsCancelled) {
            State = tsError;
            message = L"ダウンロード失敗。";
        }
        FireEvent(teDownloadFailed);
        LogW(message);
        return;
    }
    DisplayTitle = thread.GetTitle();
    FireEvent(teDownloadCompleted);
    LogW(L"ダウンロード完了。");
    // With converter commands the file is queued under its present name and named after its
    // conversion. Without them this is the last step, so the file gets its final name here, on a
    // copy of the thread's record.
    if (!Request.Format.Commands.empty()) {
        ReceivedFiles.push_back(thread.FileInfo);
        State = tsWaitConversion;
        StartKind = skConvert;
        return;
    }
    TDownloadedFileInfo received = thread.FileInfo;
    if (StoreReceivedFile(received)) {
        State = tsCompleted;
        FireEvent(teTaskCompleted);
    } else {
        State = tsError;
        FireEvent(teFileNamingFailed);
    }
}

void TTask::StartLiveRecording() {
    WaitForThread(RecordingThread.get());
    LogW(L"ライブストリーム録画開始 。");
    // Into the settings' download folder, where the recorder's files are looked for.
    RecordingThread = Owner->ThreadFactory().NewLiveRecordingThread(
        Request.Url, WidenString(GetConfigManager()->Config.Dirs.Download), Request.RetireMinutes,
        Request.RetryIntervalMinutes);
    RecordingThread->OnTerminate = [this](TThread*) { OnLiveRecordingFinished(); };
    RecordingThread->LogStream = LogStream;
    State = tsRecording;
    FinishRequested = false;
    FireEvent(teRecordingStarted);
    SpeedCounter.Reset();
    RecordingThread->Start();
}

void TTask::OnLiveRecordingFinished() {
    ResetProgress();
    TLiveRecordingThread& thread = *RecordingThread;
    // FinishNow ends the recorder through the same Stop call as a cancellation. The flag tells the
    // two apart: an early finish skips both checks and goes on with the files recorded so far.
    if (!FinishRequested) {
        if (thread.Stopped) {
            LogW(L"ライブストリーム録画がキャンセルされました。");
            return;
        }
        if (!thread.Succeeded) {
            FireEvent(teRecordingFailed);
            LogW(L"ライブストリーム録画に失敗しました。");
            // Files still queued from an earlier run are converted although this recording failed;
            // the failed recorder's own files are not added to them.
            if (ReceivedFiles.empty()) {
                State = tsError;
            } else {
                State = tsWaitConversion;
                StartKind = skConvert;
            }
            return;
        }
    }
    FireEvent(teRecordingCompleted);
    LogW(L"ライブストリーム録画を完了しました。");
    const std::vector<TDownloadedFileInfo> files = thread.GetFiles();
    // A recorder that ends well without a file recorded nothing (a broadcast already closed):
    // that is no completed task, converted or not.
    if (Request.Format.Commands.empty() && !files.empty()) {
        State = tsCompleted;
        FireEvent(teTaskCompleted);
        return;
    }
    if (!Request.Format.Commands.empty()) ReceivedFiles.insert(ReceivedFiles.end(), files.begin(), files.end());
    // The queue is tested rather than the new files, because it may still hold some from an
    // earlier run. Without converter commands nothing was added above, so a recording without
    // files normally ends here as an error.
    if (ReceivedFiles.empty()) {
        LogW(L"ファイルが存在しない為、エンコードを中止します。");
        State = tsError;
        return;
    }
    State = tsWaitConversion;
    StartKind = skConvert;
}

void TTask::StartConversion() {
    WaitForThread(TranscodeThread.get());
    // Stopped after its last conversion: nothing is left to convert.
    if (ReceivedFiles.empty()) {
        FinishConversions();
        return;
    }
    TDownloadedFileInfo& front = ReceivedFiles.front();
    // Must run before the path is converted with ToAnsiString, which would put "?" for characters
    // the code page cannot hold. front is a reference, so the job below reads the path after the
    // rename.
    MakeAnsiSafeFileName(front);
    TEncodeTask job;
    job.InputFile = ToAnsiString(front.FullPath);
    job.OutputFolder = ToAnsiString(Request.OutputFolder);
    job.Commands = Request.Format.Commands;
    job.FormatName = Request.Format.Title;
    job.DeleteInput = Request.DeleteInput;
    job.UseWorkFolder = Request.UseWorkFolder;
    LogW(L"エンコード開始。");
    TranscodeThread = Owner->ThreadFactory().NewTranscodeThread(job);
    TranscodeThread->OnTerminate = [this](TThread*) { OnConversionFinished(); };
    TranscodeThread->OnProgress = [this](std::int64_t done, std::int64_t total) { OnProgress(done, total); };
    TranscodeThread->OnOutput = [this](const AnsiString& line) { OnConverterOutput(line); };
    State = tsConverting;
    FireEvent(teConversionStarted);
    TranscodeThread->Start();
}

void TTask::OnConversionFinished() {
    ResetProgress();
    const TTranscodeThread& thread = *TranscodeThread;
    // The file stays at the front of ReceivedFiles on this and the other early returns, so a
    // requeued task converts it again.
    if (State == tsCancelled) {
        LogW(L"変換はキャンセルされました。");
        FireEvent(teConversionFailed);
        return;
    }
    if (ReceivedFiles.empty()) {
        State = tsError;
        FireEvent(teConversionFailed);
        return;
    }
    TDownloadedFileInfo& front = ReceivedFiles.front();
    // The received file gets its final name before the result is checked, so it is well named even
    // after a failed conversion. An input already deleted has nothing to rename, and a local file
    // is the user's own and keeps its name.
    if (!thread.InputDeleted && !Request.LocalFile && !StoreReceivedFile(front)) {
        State = tsError;
        FireEvent(teFileNamingFailed);
        return;
    }
    if (!thread.Succeeded) {
        State = tsError;
        FireEvent(teConversionFailed);
        return;
    }
    std::vector<std::wstring> results;
    const std::wstring outputName = WidenString(thread.OutputName);
    FindSiblingFiles(IncludeTrailingBackslashW(WidenString(thread.OutputFolder)), outputName, results);
    // The converter's output name is replaced by the title: with the output name "abc" and the
    // title "Movie", "abc.mp4" becomes "Movie.mp4", provided that name is free.
    if (!PlaceOutputFile(results, outputName, front.Title, front.Note)) {
        State = tsError;
        FireEvent(teFileNamingFailed);
        return;
    }
    OutputFiles.insert(OutputFiles.end(), results.begin(), results.end());
    // Removed only now that its results are placed. The reference front is invalid from here on.
    ReceivedFiles.pop_front();
    if (!ReceivedFiles.empty()) {
        State = tsWaitConversion;
        StartKind = skConvert;
        return;
    }
    FinishConversions();
}

void TTask::FinishConversions() {
    FireEvent(teConversionCompleted);
    AutoCopyDestination.clear();
    if (!Request.NoAutoCopy) {
        // The iPod format goes to the media library whatever the owner's AutoCopy switch says;
        // only NoAutoCopy prevents it. Other formats need the switch and may still get an empty
        // destination, which completes the task.
        if (Request.Format.Type == ftIPod) {
            AutoCopyDestination = L"MUSICFOLDER";
        } else if (Owner->AutoCopy) {
            AutoCopyDestination = GetAutoCopyDestination();
        }
    }
    if (AutoCopyDestination.empty()) {
        State = tsCompleted;
        FireEvent(teTaskCompleted);
    } else {
        // From here on a retry repeats the transfer alone.
        StartKind = skAutoCopy;
        State = tsWaitCopy;
    }
}

void TTask::StartAutoCopy() {
    // The transfer runs inside this call, not on a worker thread of the task, so State is final
    // when Start returns.
    State = tsCopying;
    if (AutoCopy()) {
        State = tsCompleted;
        LogW(L"自動転送を完了しました。");
        FireEvent(teTaskCompleted);
    } else {
        State = tsError;
        LogW(L"自動転送に失敗しました。");
        FireEvent(teAutoCopyFailed);
    }
}

void TTask::Stop() {
    if (DownloaderThread) DownloaderThread->Cancel();
    if (TranscodeThread) TranscodeThread->Stop();
    // Raises when the recorder cannot be ended, which leaves Progress and State unchanged. State
    // is set without waiting for the threads; their end handlers run later and find tsCancelled.
    if (RecordingThread) RecordingThread->Stop();
    Progress = 0;
    State = tsCancelled;
}

void TTask::FinishNow() {
    // Set before the threads are told to end, since OnLiveRecordingFinished reads it. A running
    // conversion is not touched.
    FinishRequested = true;
    if (DownloaderThread) DownloaderThread->FinishNow();
    if (RecordingThread) RecordingThread->Stop();
}

void TTask::OpenLog() {
    if (LogStream) Owner->ThreadFactory().OpenDocument(LogFileName);
}

void TTask::OnProgress(std::int64_t done, std::int64_t total) {
    const auto doneBytes = static_cast<std::uint64_t>(done);
    // The thread reports running totals while the counter wants increments: 1000 followed by 1500
    // adds 500. A smaller total adds nothing and becomes the new base, which keeps the unsigned
    // difference from wrapping.
    if (doneBytes > DoneBytes) SpeedCounter.AddBytes(doneBytes - DoneBytes);
    DoneBytes = doneBytes;
    TotalBytes = total;
    Progress = total == 0 ? 0 : static_cast<float>(static_cast<double>(done) / static_cast<double>(total));
}

void TTask::OnThreadLog(const AnsiString& text) { LogAnsi(text); }

void TTask::OnConverterOutput(const AnsiString& line) {
    LogAnsi(line);
    OutputParser.ParseLine(line);
    Progress = OutputParser.Progress;
}

void TTask::FireEvent(int code) {
    if (Request.OnEvent) Request.OnEvent(this, code);
}

void TTask::ResetProgress() {
    Progress = 0;
    DoneBytes = 0;
    TotalBytes = 0;
}

void TTask::LogA(const char* text) { LogAnsi(AnsiString(text ? text : "")); }

void TTask::LogW(const std::wstring& text) {
    if (!LogStream) return;
    // A log that cannot be written loses the line, never the task's step.
    try {
        LogStream->WriteW(text + L"\r\n");
    } catch (const Exception&) {}
}

void TTask::LogAnsi(const AnsiString& text) {
    if (!LogStream) return;
    try {
        LogStream->WriteA(AnsiString(text + "\r\n"));
    } catch (const Exception&) {}
}

std::wstring TTask::GetTitleText() {
    if (RecordingThread) DisplayTitle = RecordingThread->GetTitle();
    return DisplayTitle.empty() ? Request.Title : DisplayTitle;
}

std::wstring TTask::GetFormatText() const { return WidenString(Request.Format.Title); }

std::wstring TTask::GetStatusText() const {
    const std::size_t files = ReceivedFiles.size();
    switch (State) {
    case tsNew: return L"";
    case tsWaitDownload: return L"ダウンロード待機中";
    case tsWaitRecording: return L"ライブストリーム録画待機中";
    case tsDownloading: return L"ダウンロード中";
    case tsRecording: return L"ライブストリーム録画中";
    // The count includes the file being converted, and is shown from two files on.
    case tsWaitConversion: return files < 2 ? L"変換待機中" : platform::Format(L"変換待機中(%d)", files);
    case tsConverting: return files < 2 ? L"変換中" : platform::Format(L"変換中(%d)", files);
    case tsWaitCopy: return L"転送待機中";
    case tsCopying: return L"転送中";
    case tsCompleted: return L"完了";
    case tsError: return L"エラー";
    case tsCancelled: return L"キャンセル済み";
    case tsWaitHost: {
        // A started second counts as one.
        const std::uint64_t wait = Owner->GetHostWaitTime(Request.Url);
        // Rounds up: 1 ms and 1000 ms both show 1, 1001 ms shows 2.
        return platform::Format(L"%d秒後に開始します...", (wait + 999) / 1000);
    }
    }
    return L"";
}

std::wstring TTask::GetProgressText() const {
    if (State == tsRecording && RecordingThread) {
        const std::wstring time = RecordingThread->GetTime();
        return time.empty() ? std::wstring() : FormatElapsed(time);
    }
    // Without a total there is no percentage to show, so the bare frame number stands in for it.
    if (State == tsConverting && !OutputParser.TotalFramesKnown && OutputParser.CurrentFrame != 0) {
        return platform::Format(L"%d", OutputParser.CurrentFrame);
    }
    if (State == tsDownloading || State == tsConverting) {
        return Progress < 0.001f ? L"0.0%" : platform::Format(L"%.1f%%", Progress * 100);
    }
    return L"";
}

std::wstring TTask::GetSizeText() {
    if (State == tsRecording && RecordingThread) {
        const std::uint64_t size = RecordingThread->GetSize();
        if (size > DoneBytes) SpeedCounter.AddBytes(size - DoneBytes);
        DoneBytes = size;
        TotalBytes = 0;
        return FormatSize(static_cast<double>(DoneBytes));
    }
    if (State == tsDownloading) {
        // A total that is not known yet is 0 and reads "0B".
        return FormatSize(static_cast<double>(DoneBytes)) + L"/" + FormatSize(static_cast<double>(TotalBytes));
    }
    return L"";
}

std::wstring TTask::GetSpeedText() const {
    if (State == tsDownloading || State == tsRecording) return SpeedCounter.GetSpeedText();
    if (State == tsConverting) return L"残り時間:" + OutputParser.RemainingTime;
    return L"";
}

std::wstring TTask::GetUrlText() const {
    if (!Request.Url.empty()) return WidenString(Request.Url);
    return Request.InputFile;
}

float TTask::GetProgress() const {
    if (State == tsRecording) return 0;
    // The end handlers have reset Progress to 0, so a full bar must come from the state.
    if (State == tsCompleted) return 1;
    return Progress;
}

std::wstring FormatSize(double bytes) {
    constexpr double kKilo = 1024;
    constexpr double kMega = kKilo * 1024;
    constexpr double kGiga = kMega * 1024;
    constexpr double kTera = kGiga * 1024;
    if (bytes < kKilo) return platform::Format(L"%dB", static_cast<std::int64_t>(bytes));
    // Up to KB the fraction is cut, above that two decimals are shown: 1536 gives "1KB", 1572864
    // gives "1.50MB".
    if (bytes < kMega) return platform::Format(L"%dKB", static_cast<std::int64_t>(bytes / kKilo));
    if (bytes < kGiga) return platform::Format(L"%.02fMB", bytes / kMega);
    if (bytes < kTera) return platform::Format(L"%.02fGB", bytes / kGiga);
    return platform::Format(L"%.02fTB", bytes / kTera);
}

std::wstring FormatElapsed(const std::wstring& milliseconds) {
    const auto value = platform::ParseNumber<std::int64_t>(milliseconds);
    if (!value) return L"";
    std::int64_t ms = *value;
    // For "3725000": 1 hour leaves 125000, 2 minutes leave 5000, and the result is "01:02:05".
    // Leftover milliseconds are cut, not rounded.
    const std::int64_t hours = ms / 3600000;
    ms -= hours * 3600000;
    const std::int64_t minutes = ms / 60000;
    ms -= minutes * 60000;
    return platform::Format(L"%02d:%02d:%02d", hours, minutes, ms / 1000);
}
