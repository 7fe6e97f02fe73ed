#pragma once

#include <cstdint>
#include <string>

#include "app/foundation/MyCriticalSection.h"
#include "app/tasks/RecParser.h"

// The worker behind a live-recording task: it runs the recorder and hands every output line to
// its report parser, which the task list reads through the locked queries while it runs.
class TLiveRecordingThread {
public:
    // `outputFolder` is the folder the recorder writes into.
    explicit TLiveRecordingThread(const std::wstring& outputFolder);

    std::uint64_t GetSize();
    // The title of the last reported file; empty before the first.
    std::wstring GetTitle();
    // The recording time in milliseconds as the recorder reported it.
    std::wstring GetTime();

    std::wstring OutputFolder;  // with a trailing "/"
    TRecParser Parser;          // guarded by Lock
    TMyCriticalSection Lock;
};
