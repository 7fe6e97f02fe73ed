#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/GuidString.h"
#include "app/sites/ThreadMovieDownloader.h"
#include "app/tasks/FFMpegParser.h"
#include "app/tasks/LiveRecordingThread.h"
#include "app/tasks/LogStream.h"
#include "app/tasks/SpeedCounter.h"
#include "app/tasks/TaskRecords.h"
#include "app/tasks/TaskRequest.h"
#include "app/tasks/TranscodeThread.h"

class TTaskManager;

// Where a task stands; the manager compares the numbers.
enum TTaskState {
    tsNew = 0,
    tsWaitDownload = 1,
    tsWaitRecording = 2,
    tsDownloading = 3,
    tsRecording = 4,
    tsWaitConversion = 5,
    tsConverting = 6,
    tsWaitCopy = 7,
    tsCopying = 8,
    tsCompleted = 9,
    tsError = 10,
    tsCancelled = 11,
    tsWaitHost = 12,  // a download is due once the host's interval has passed
};

// Which waiting state a (re)start enters.
enum TTaskStartKind {
    skNone = 0,  // the task can never start
    skDownload = 1,
    skConvert = 2,
    skRecord = 3,
    skAutoCopy = 4,
};

// One job of the task list: it downloads a video or records a broadcast (or takes a local
// file), converts every received file, names the results after the title and may transfer them
// to a PSP, a memory stick or the media library. One worker thread per step, from the manager's
// thread factory. Main thread only: the threads' events reach it there.
class TTask {
public:
    TTask(TTaskManager* owner, const TTaskRequest& request);
    // Waits for the conversion, download and recording thread, in that order; their end events
    // may run meanwhile, on the intact task.
    ~TTask();
    TTask(const TTask&) = delete;
    TTask& operator=(const TTask&) = delete;

    // From tsNew, tsError or tsCancelled into the waiting state of StartKind.
    void Requeue();
    bool IsActive() const;
    // Each scheduling step: a download due after its host's interval starts, and a running
    // download's title is taken over.
    void Poll();
    // The next step, by the waiting state.
    void Start();
    // The user's stop, in any state. Raises Exception when the recorder cannot be ended.
    void Stop();
    // Ends the download or recording early and converts what has arrived.
    void FinishNow();
    // Opens the log in the desktop's program for it; nothing before the first start.
    void OpenLog();
    std::string GetUrl() const { return Request.Url; }

    // The texts of the task list's columns. The title and the size of a recording also take
    // over what the recording thread reports; the size is how a recording's bytes reach the
    // speed counter.
    std::wstring GetTitleText();
    std::wstring GetFormatText() const;
    std::wstring GetStatusText() const;
    std::wstring GetProgressText() const;
    std::wstring GetSizeText();
    std::wstring GetSpeedText() const;
    std::wstring GetUrlText() const;
    // The progress bar, 0 to 1.
    float GetProgress() const;
    // Bytes of the running download or recording, and the download's total (0 while unknown).
    std::uint64_t GetDoneBytes() const { return DoneBytes; }
    std::int64_t GetTotalBytes() const { return TotalBytes; }

    // Naming and transfer of the files (TaskOutputs.cpp). Failures are log lines and false.
    // Appends folder + name of every entry matching folder + baseName + ".*", unfiltered.
    void FindSiblingFiles(const std::wstring& folder, const std::wstring& baseName, std::vector<std::wstring>& files);
    // Renames each file, `oldText` in its base name replaced by the title (with the note in
    // brackets), made valid and unique; never replaces a file. The list follows the renames; one
    // that fails stops there, the earlier ones keep their new names.
    bool PlaceOutputFile(std::vector<std::wstring>& files, const std::wstring& oldText, const std::wstring& title,
                         const std::wstring& note);
    // Gives a received file and its siblings their final names; the record follows its file.
    bool StoreReceivedFile(TDownloadedFileInfo& info);
    // Renames a received file whose name the ANSI code page cannot hold; the record follows.
    bool MakeAnsiSafeFileName(TDownloadedFileInfo& info);
    std::wstring GetAutoCopyDestination() const;
    bool AutoCopy();
    bool CopyToPsp(const std::wstring& subFolder);
    bool CopyOutputsTo(const std::wstring& folder);
    bool CopyToITunes();

    void LogA(const char* text);
    void LogW(const std::wstring& text);
    void LogAnsi(const AnsiString& text);

    TTaskManager* Owner;  // not owned; asked for host intervals, threads and the transfer switch
    std::deque<TDownloadedFileInfo> ReceivedFiles;  // waiting for conversion, the one converting first
    std::vector<std::wstring> OutputFiles;          // final paths of the results, in naming order
    std::shared_ptr<TLogStream> LogStream;          // shared with the recording thread
    std::wstring LogFileName;
    TTaskRequest Request;
    std::string Host;  // of the request's URL, as the manager counts tasks per host
    TTaskState State = tsNew;
    TGuid Id;
    TTaskStartKind StartKind = skNone;
    bool FinishRequested = false;
    bool RemoveRequested = false;
    std::wstring DisplayTitle;         // learned from the download or recording
    std::wstring AutoCopyDestination;  // "PSPVIDEO", "PSPAUDIO", "MUSICFOLDER" or empty

private:
    // Tests set the counters and threads directly (tests/app/tasks/TaskTestAccess.h).
    friend struct TTaskTestAccess;

    ThreadPtr<TTranscodeThread> TranscodeThread;         // of the current or last conversion
    ThreadPtr<TMovieDownloaderThread> DownloaderThread;  // of the current or last download
    ThreadPtr<TLiveRecordingThread> RecordingThread;     // of the current or last recording
    TFFMpegParser OutputParser;
    float Progress = 0;  // of the running step
    std::uint64_t DoneBytes = 0;
    std::int64_t TotalBytes = 0;  // 0 while the thread does not know it
    TSpeedCounter SpeedCounter;

    void StartDownload();
    void StartLiveRecording();
    void StartConversion();
    void StartAutoCopy();
    void OnDownloadFinished();
    void OnLiveRecordingFinished();
    void OnConversionFinished();
    // Everything is converted: teConversionCompleted, then the transfer or the end.
    void FinishConversions();
    void OnProgress(std::int64_t done, std::int64_t total);
    void OnThreadLog(const AnsiString& text);
    void OnConverterOutput(const AnsiString& line);
    void FireEvent(int code);
    void ResetProgress();
    void OpenLogStream();
};

// Whether the ANSI code page cannot hold a character of the text, so that ToAnsiString would
// put "?" there: only what is no Unicode scalar value, the code page being UTF-8.
bool HasAnsiUnsafeChars(const std::wstring& text);
// The text with each such character as "_".
std::wstring ToAnsiSafeName(const std::wstring& text);

// A byte count as the task list shows it: "1023B", "1KB", "1.50MB", "2.00GB", "1.00TB".
std::wstring FormatSize(double bytes);
// Milliseconds as "hh:mm:ss", the hours with as many digits as they need; empty when the text
// is no whole decimal number.
std::wstring FormatElapsed(const std::wstring& milliseconds);
