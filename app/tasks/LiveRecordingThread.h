#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/CPPThread.h"
#include "app/foundation/MyCriticalSection.h"
#include "app/tasks/LogStream.h"
#include "app/tasks/RecParser.h"
#include "app/tasks/TaskRecords.h"

namespace platform {
class ChildProcess;
}

// The recorder's argument vector and the line the task log shows for it.
struct TRecorderCommand {
    std::vector<std::string> Arguments;
    std::wstring Text;
};

// The worker behind a live-recording task: it runs the recorder (orbitClipRec of the program
// folder) with its UTF-16 log on the one pipe of its output, writes every output line into the
// task log and hands it to the report parser, which the task list reads through the locked
// queries while it runs. Before a niconico live recording it logs in to niconico and waits for
// that.
//
// The owner creates it suspended, sets OnTerminate and LogStream, starts it, and reads Stopped,
// Succeeded and GetFiles in OnTerminate.
class TLiveRecordingThread : public TCPPThread {
public:
    // `outputFolder` is the folder the recorder writes into.
    TLiveRecordingThread(bool CreateSuspended, std::string url, const std::wstring& outputFolder, int retireMinutes,
                         int retryIntervalMinutes);
    ~TLiveRecordingThread() override;

    // Ends the recording from the main thread: the recorder is killed, the thread told to end.
    // Raises Exception "子プロセスを終了できません。" when the recorder cannot be killed.
    void Stop();

    std::uint64_t GetSize();
    // The title of the last reported file; empty before the first.
    std::wstring GetTitle();
    // The recording time in milliseconds as the recorder reported it.
    std::wstring GetTime();
    // The reported files, in report order.
    std::vector<TDownloadedFileInfo> GetFiles();

    // The URL is an argument of its own, so nothing in it can add options; the retry options
    // follow only when both values are above 0.
    TRecorderCommand MakeCommandLine() const;

    const std::string Url;
    const std::wstring OutputFolder;  // with a trailing "/"
    const int RetireMinutes;
    const int RetryIntervalMinutes;
    std::atomic<bool> Succeeded{false};     // the recorder ended by itself with exit code 0
    std::atomic<bool> Stopped{false};       // Stop was called
    std::shared_ptr<TLogStream> LogStream;  // the task's log; may be empty
    TRecParser Parser;                      // guarded by Lock
    TMyCriticalSection Lock;                // Parser and Process

protected:
    void Run() override;
    // Logs in to niconico with the stored account and waits for the end of that.
    virtual void LoginNicoSync();
    // Hands every complete line of PendingOutput to the log and the parser and drops it.
    void ProcessOutput();
    void WriteLogLine(const std::wstring& line);

    std::wstring PendingOutput;

private:
    void RunRecorder();
    void ReadOutput(platform::ChildProcess& recorder);

    // The running recorder, owned by the body that reads its output; Stop only kills it.
    platform::ChildProcess* Process = nullptr;
};
