/*
 * Builds the worker threads with MakeThread, passing `true` as the suspended flag to the download,
 * recording and conversion threads, so that their events can be set before they run.
 */
#include "app/tasks/TaskThreadFactory.h"

#include "app/foundation/DesktopOpen.h"
#include "platform/text/Encoding.h"

ThreadPtr<TMovieDownloaderThread> TTaskThreadFactory::NewDownloaderThread(const std::wstring& downloadFolder,
                                                                          const std::string& url) {
    return MakeThread<TMovieDownloaderThread>(true, downloadFolder, url);
}

ThreadPtr<TLiveRecordingThread> TTaskThreadFactory::NewLiveRecordingThread(const std::string& url,
                                                                           const std::wstring& outputFolder,
                                                                           int retireMinutes,
                                                                           int retryIntervalMinutes) {
    return MakeThread<TLiveRecordingThread>(true, url, outputFolder, retireMinutes, retryIntervalMinutes);
}

// The thread's constructor copies the job's fields, so `job` need not outlive the call.
ThreadPtr<TTranscodeThread> TTaskThreadFactory::NewTranscodeThread(const TEncodeTask& job) {
    return MakeThread<TTranscodeThread>(true, job);
}

ThreadPtr<TMakePreviewThread> TTaskThreadFactory::NewMakePreviewThread() { return MakeThread<TMakePreviewThread>(); }

// The desktop side takes the path as UTF-8, hence the conversion.
void TTaskThreadFactory::OpenDocument(const std::wstring& path) { OpenWithDesktop(platform::WideToUtf8(path)); }
