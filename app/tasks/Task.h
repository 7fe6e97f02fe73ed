#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "app/tasks/FFMpegParser.h"
#include "app/tasks/LiveRecordingThread.h"
#include "app/tasks/SpeedCounter.h"
#include "app/tasks/TaskRecords.h"
#include "app/tasks/TaskRequest.h"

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

// One job of the task list: it downloads a video or records a broadcast (or takes a local
// file), converts every received file and names the results. Main thread only.
class TTask {
public:
    TTask(TTaskManager* owner, const TTaskRequest& request);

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

    std::unique_ptr<TLiveRecordingThread> RecordingThread;  // of the current or last recording
    TTaskManager* Owner;  // not owned; asked for host intervals
    std::deque<TDownloadedFileInfo> ReceivedFiles;  // waiting for conversion, the one converting first
    TTaskRequest Request;
    TTaskState State = tsNew;
    TFFMpegParser OutputParser;
    std::wstring DisplayTitle;  // learned from the download or recording
    float Progress = 0;  // of the running step
    std::uint64_t DoneBytes = 0;
    std::int64_t TotalBytes = 0;  // 0 while the thread does not know it
    TSpeedCounter SpeedCounter;
};

// A byte count as the task list shows it: "1023B", "1KB", "1.50MB", "2.00GB", "1.00TB".
std::wstring FormatSize(double bytes);
// Milliseconds as "hh:mm:ss", the hours with as many digits as they need; empty when the text
// is no whole decimal number.
std::wstring FormatElapsed(const std::wstring& milliseconds);
