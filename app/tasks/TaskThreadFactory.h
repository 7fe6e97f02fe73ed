#pragma once

#include <string>

#include "app/sites/ThreadMovieDownloader.h"
#include "app/tasks/LiveRecordingThread.h"
#include "app/tasks/MakePreviewThread.h"
#include "app/tasks/TaskRecords.h"
#include "app/tasks/TranscodeThread.h"
#include "platform/thread/Thread.h"

// Where the task engine gets its workers and how it hands a file to the desktop. Every thread
// comes suspended; the caller sets its events and starts it. The task list uses the real one;
// tests and benchmarks put in stand-ins (tests/app/tasks, library `tasks_testing`).
class TTaskThreadFactory {
public:
    virtual ~TTaskThreadFactory() = default;

    virtual ThreadPtr<TMovieDownloaderThread> NewDownloaderThread(const std::wstring& downloadFolder,
                                                                  const std::string& url);
    virtual ThreadPtr<TLiveRecordingThread> NewLiveRecordingThread(const std::string& url,
                                                                   const std::wstring& outputFolder, int retireMinutes,
                                                                   int retryIntervalMinutes);
    virtual ThreadPtr<TTranscodeThread> NewTranscodeThread(const TEncodeTask& job);
    virtual ThreadPtr<TMakePreviewThread> NewMakePreviewThread();
    // Opens the file in the program the desktop associates with it, without waiting; tells the user
    // when there is none (app/foundation/DesktopOpen.h).
    virtual void OpenDocument(const std::wstring& path);
};
