#include "app/tasks/TaskThreadFactory.h"

#include "platform/process/DetachedStart.h"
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

ThreadPtr<TTranscodeThread> TTaskThreadFactory::NewTranscodeThread(const TEncodeTask& job) {
    return MakeThread<TTranscodeThread>(true, job);
}

ThreadPtr<TMakePreviewThread> TTaskThreadFactory::NewMakePreviewThread() { return MakeThread<TMakePreviewThread>(); }

void TTaskThreadFactory::OpenDocument(const std::wstring& path) {
    // The path is one argument: whatever it holds, it cannot become an option or a second file.
    platform::StartDetached("xdg-open", {"xdg-open", platform::WideToUtf8(path)}, "",
                            {platform::ProgramSearch::PathOnly});
}
