#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/tasks/TaskThreadFactory.h"

// Stand-ins for the task engine's worker threads, so that tasks run through their states without
// sites, recorders or converters: each thread follows a script, writes real files where the real
// one would, and may hold until the test opens its gate (or the task stops it).

// Opened once by the test; a held stand-in ends when it is open.
class TStandInGate {
public:
    void Open() { open_ = true; }
    bool IsOpen() const { return open_; }

private:
    std::atomic<bool> open_{false};
};

// What one stand-in thread does.
struct TStandInScript {
    std::shared_ptr<TStandInGate> Gate;  // hold until it opens; none: end at once
    bool Fail = false;
    // Download: the title and note the site gave, the extension and the bytes of the file.
    std::wstring Title = L"stand-in title";
    std::wstring Note;
    std::wstring Extension = L".flv";
    std::string Content = "FLV";
    // Download and conversion: the progress reports before the end (done, total).
    std::vector<std::pair<std::int64_t, std::int64_t>> Progress;
    // Recording: the recorder's output lines, each file reported with its title and written
    // into the output folder; Fail makes the recorder's exit code non-zero.
    std::vector<std::wstring> RecordedFiles;  // base names, ".flv" added
    // Conversion: one file per extension, named after the run's output name; its output lines.
    std::vector<std::wstring> OutputExtensions = {L".mp4"};
    std::vector<std::string> OutputLines;
};

// The scripts for one kind of thread: the next queued one, else the default.
struct TStandInScripts {
    TStandInScript Default;
    std::deque<TStandInScript> Queued;

    TStandInScript Next();
};

// The factory the stand-ins come from. Threads are owned by their tasks; the lists name every
// thread made so far (valid while its task holds it).
class TStandInTaskThreads : public TTaskThreadFactory {
public:
    ThreadPtr<TMovieDownloaderThread> NewDownloaderThread(const std::wstring& downloadFolder,
                                                          const std::string& url) override;
    ThreadPtr<TLiveRecordingThread> NewLiveRecordingThread(const std::string& url, const std::wstring& outputFolder,
                                                           int retireMinutes, int retryIntervalMinutes) override;
    ThreadPtr<TTranscodeThread> NewTranscodeThread(const TEncodeTask& job) override;
    // Records the path; hands it to the desktop too, as the program does, when OpenOnTheDesktop.
    void OpenDocument(const std::wstring& path) override {
        OpenedDocuments.push_back(path);
        if (OpenOnTheDesktop) TTaskThreadFactory::OpenDocument(path);
    }

    TStandInScripts Downloads;
    TStandInScripts Recordings;
    TStandInScripts Conversions;
    std::vector<TMovieDownloaderThread*> DownloaderThreads;
    std::vector<TLiveRecordingThread*> RecordingThreads;
    std::vector<TTranscodeThread*> TranscodeThreads;
    std::vector<TEncodeTask> Jobs;  // every conversion job, in order
    std::vector<std::wstring> OpenedDocuments;
    bool OpenOnTheDesktop = false;
};

// Runs the calls workers hand the main thread until `done` holds; false when it still does not
// after `limitMs` (a hung test ends with a failure instead of its timeout).
bool PumpMainThreadUntil(const std::function<bool()>& done, int limitMs = 30000);
