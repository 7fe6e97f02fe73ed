#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/foundation/TranscodingFormats.h"

class TTask;

// What a task tells its request's handler, and when.
enum TTaskEvent {
    teDownloadStarted = 0,
    teDownloadCompleted = 1,  // also when ended early to convert what has arrived
    teDownloadFailed = 2,     // failed or cancelled
    teRecordingStarted = 3,
    teRecordingCompleted = 4,  // also when ended early to convert what has arrived
    teRecordingFailed = 5,     // failed without the user stopping it
    teConversionStarted = 6,
    teConversionCompleted = 7,  // the last received file is converted and named
    teConversionFailed = 8,     // failed or cancelled
    teFileNamingFailed = 9,
    teAutoCopyFailed = 10,
    teTaskCompleted = 11,
};

// Told of a task's events; may be empty. The handlers belong to windows that live for the whole
// run.
using TTaskEventHandler = std::function<void(TTask* task, int event)>;

// What a window asks the task list for: a page to download, a broadcast to record or a local
// file to convert, where the results go and how they are converted. A plain value: the task
// keeps its own copy.
struct TTaskRequest {
    std::wstring Title;      // shown until the task learns a better one
    std::string Url;         // page to download or broadcast to record, bytes as the caller has them
    std::wstring InputFile;  // a local file to convert, with LocalFile
    std::wstring OutputFolder;
    std::wstring DownloadFolder;
    bool AudioOnly = false;
    bool LocalFile = false;
    bool StartNow = false;
    bool LiveRecording = false;
    std::int32_t RetireMinutes = 0;
    std::int32_t RetryIntervalMinutes = 0;
    bool NoAutoCopy = false;
    bool DeleteInput = false;
    std::uint32_t ScheduleTransferMode = 0;  // 1: the results go to the favourite search's transfer queue
    bool UseWorkFolder = false;
    bool FormatGiven = false;  // the caller chose Format; the task list keeps it
    TFormatItem Format;        // no commands: no conversion
    TTaskEventHandler OnEvent;
};
