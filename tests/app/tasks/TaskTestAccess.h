#pragma once

#include "app/tasks/Task.h"

// The task's own threads and counters, for tests that set a state up or watch a step.
struct TTaskTestAccess {
    static ThreadPtr<TTranscodeThread>& TranscodeThread(TTask& task) { return task.TranscodeThread; }
    static ThreadPtr<TMovieDownloaderThread>& DownloaderThread(TTask& task) { return task.DownloaderThread; }
    static ThreadPtr<TLiveRecordingThread>& RecordingThread(TTask& task) { return task.RecordingThread; }
    static TFFMpegParser& OutputParser(TTask& task) { return task.OutputParser; }
    static float& Progress(TTask& task) { return task.Progress; }
    static std::uint64_t& DoneBytes(TTask& task) { return task.DoneBytes; }
    static std::int64_t& TotalBytes(TTask& task) { return task.TotalBytes; }
};
