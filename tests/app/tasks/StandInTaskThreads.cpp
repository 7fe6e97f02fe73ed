/*
 * Plays the task engine's worker threads from scripts, without sites, recorders or converters. A
 * factory method takes the next script for its kind of thread, notes the new thread in a list and
 * returns it to the caller as owner. Run then reports progress, writes small files, waits in Hold
 * if the script has a gate, and sets the result fields. Progress and output handlers are called
 * through Synchronize, so the main thread has to keep pumping, which PumpMainThreadUntil does.
 */
#include "tests/app/tasks/StandInTaskThreads.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "app/foundation/GuidString.h"
#include "platform/text/Encoding.h"
#include "platform/thread/MainThread.h"

namespace {

// The temporary stream is closed at the end of the statement, so the file is complete when this
// returns.
void WriteFile(const std::wstring& path, const std::string& content) {
    std::ofstream(platform::WideToUtf8(path), std::ios::binary) << content;
}

// Waits for the gate, or until `stopped` says the owner ended the step.
void Hold(const TStandInScript& script, const std::function<bool()>& stopped) {
    // Polling, instead of blocking on the gate, lets a stopped thread end even if the test never
    // opens it.
    if (!script.Gate) return;
    while (!script.Gate->IsOpen() && !stopped()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class StandInDownloaderThread : public TMovieDownloaderThread {
public:
    StandInDownloaderThread(const std::wstring& folder, const std::string& url, TStandInScript script)
        : TMovieDownloaderThread(true, folder, url), script_(std::move(script)) {
        // Set at construction, so the title is there before Run starts; the other file details
        // follow only at the end of a successful run.
        FileInfo.Title = script_.Title;
    }

protected:
    void Run() override {
        for (const auto& [done, total] : script_.Progress) {
            if (OnProgress) Synchronize([&] { OnProgress(done, total); });
        }
        Hold(script_, [this] { return StopRequested(); });
        // Tested before Fail, so a cancelled run writes no file and is not marked as failed by the
        // script.
        if (Cancelled) return;
        if (script_.Fail) {
            Failed = true;
            return;
        }
        // A new GUID for each run keeps downloads into one folder from overwriting each other. The
        // path is joined without a separator, so Folder must already end with one.
        FileInfo.BaseName = MakeGuidString();
        FileInfo.FullPath = FileInfo.Folder + FileInfo.BaseName + script_.Extension;
        FileInfo.Note = script_.Note;
        WriteFile(FileInfo.FullPath, script_.Content);
    }

private:
    const TStandInScript script_;
};

class StandInRecordingThread : public TLiveRecordingThread {
public:
    StandInRecordingThread(const std::string& url, const std::wstring& folder, int retire, int retry,
                           TStandInScript script)
        : TLiveRecordingThread(true, url, folder, retire, retry), script_(std::move(script)) {}

protected:
    void Run() override {
        for (const std::wstring& name : script_.RecordedFiles) {
            const std::wstring path = OutputFolder + name + L".flv";
            WriteFile(path, script_.Content);
            // The title has to come before the path, because the parser gives a path to the newest
            // title entry. The name goes in unescaped, so a script must not use quotes or
            // backslashes in it.
            PendingOutput += L"! title:\"" + name + L"\"\r\n! file_path:\"" + path + L"\"\r\n";
        }
        PendingOutput += L"! size:1024 time:2000\r\n";
        // Processed before the hold, so a test can see titles, files and size while the recording
        // still appears to run.
        ProcessOutput();
        Hold(script_, [this] { return Terminated(); });
        // A stopped recording does not succeed, but the files written above stay.
        Succeeded = !Stopped && !script_.Fail;
    }

private:
    const TStandInScript script_;
};

class StandInTranscodeThread : public TTranscodeThread {
public:
    StandInTranscodeThread(const TEncodeTask& job, TStandInScript script)
        : TTranscodeThread(true, job), script_(std::move(script)) {}

protected:
    void Run() override {
        OutputName = platform::WideToUtf8(MakeGuidString());
        const std::wstring base = platform::Utf8ToWide(OutputFolder) + L"/" + platform::Utf8ToWide(OutputName);
        // The files share one base name and are written before the hold, so they exist even if the
        // run fails.
        for (const std::wstring& extension : script_.OutputExtensions) WriteFile(base + extension, "converted");
        for (const std::string& line : script_.OutputLines) {
            if (OnOutput) Synchronize([&] { OnOutput(AnsiString(line)); });
        }
        for (const auto& [done, total] : script_.Progress) {
            if (OnProgress) Synchronize([&] { OnProgress(done, total); });
        }
        Hold(script_, [this] { return Terminated(); });
        // The script alone decides the result here; being terminated only ends the wait.
        Succeeded = !script_.Fail;
    }

private:
    const TStandInScript script_;
};

}  // namespace

TStandInScript TStandInScripts::Next() {
    // The default can be used any number of times, a queued script once. Copies share the gate
    // pointer, so opening one gate releases every thread whose script holds it.
    if (Queued.empty()) return Default;
    // Copied before pop_front, which destroys the element.
    TStandInScript next = Queued.front();
    Queued.pop_front();
    return next;
}

ThreadPtr<TMovieDownloaderThread> TStandInTaskThreads::NewDownloaderThread(const std::wstring& downloadFolder,
                                                                           const std::string& url) {
    // The script is taken when the thread is made, so queued scripts follow the order of creation,
    // not the order in which threads start.
    ThreadPtr<TMovieDownloaderThread> thread(NewThread<StandInDownloaderThread>(downloadFolder, url, Downloads.Next()));
    DownloaderThreads.push_back(thread.get());
    return thread;
}

ThreadPtr<TLiveRecordingThread> TStandInTaskThreads::NewLiveRecordingThread(const std::string& url,
                                                                            const std::wstring& outputFolder,
                                                                            int retireMinutes,
                                                                            int retryIntervalMinutes) {
    ThreadPtr<TLiveRecordingThread> thread(
        NewThread<StandInRecordingThread>(url, outputFolder, retireMinutes, retryIntervalMinutes, Recordings.Next()));
    RecordingThreads.push_back(thread.get());
    return thread;
}

ThreadPtr<TTranscodeThread> TStandInTaskThreads::NewTranscodeThread(const TEncodeTask& job) {
    Jobs.push_back(job);
    ThreadPtr<TTranscodeThread> thread(NewThread<StandInTranscodeThread>(job, Conversions.Next()));
    TranscodeThreads.push_back(thread.get());
    return thread;
}

bool PumpMainThreadUntil(const std::function<bool()>& done, int limitMs) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // The condition is tested before the time limit, so one that already holds returns true
    // without pumping.
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        platform::CheckSynchronize(5);
    }
    return true;
}
