#pragma once

#include <functional>
#include <mutex>

#include "app/foundation/CPPThread.h"
#include "platform/text/AnsiString.h"

namespace platform {
class ChildProcess;
}

// Makes one still picture of a video with the converter: a 320x240 JPEG frame 4 seconds in,
// written to a new temporary file, and hands its name back on the main thread with the caller's
// key. A converter that takes longer than TimeoutMs is killed and the answer is the empty text.
// A converter that ends without a picture leaves the empty file, which is reported all the same.
// Always created suspended: the caller sets OnPreviewDone and the source, then starts it. A
// thread stopped (Terminate) waits for its converter as usual, then deletes the picture and
// answers the empty text; Cancel also kills the converter.
class TMakePreviewThread : public TCPPThread {
public:
    TMakePreviewThread() : TCPPThread(true) {}

    void SetSource(const AnsiString& sourceFile, const AnsiString& sourceKey);

    // For the end of the program: stops the thread and kills its converter at once. Callable from
    // any thread.
    void Cancel() override;

    // Runs on the main thread while the worker waits; may be unset.
    std::function<void(const AnsiString& previewFile, const AnsiString& sourceKey)> OnPreviewDone;
    AnsiString SourceFile;
    AnsiString PreviewFile;  // empty when none
    AnsiString SourceKey;    // handed back unchanged
    int TimeoutMs = 10000;

protected:
    void Run() override;

private:
    void ReportPreview(const AnsiString& fileName);

    std::mutex ConverterMutex;
    platform::ChildProcess* Converter = nullptr;  // while it runs; under ConverterMutex
};
