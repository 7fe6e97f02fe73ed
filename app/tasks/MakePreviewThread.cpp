#include "app/tasks/MakePreviewThread.h"

#include <thread>

#include "app/foundation/FileUtilsA.h"
#include "app/foundation/TempFolder.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramPath.h"

void TMakePreviewThread::SetSource(const AnsiString& sourceFile, const AnsiString& sourceKey) {
    SourceFile = sourceFile;
    SourceKey = sourceKey;
}

void TMakePreviewThread::Run() {
    PreviewFile = CreateTempFile("preview", ".jpg");
    if (PreviewFile.empty()) {
        ReportPreview("");
        return;
    }
    const std::string program = platform::ProgramFolder();
    int error = 0;
    const std::unique_ptr<platform::ChildProcess> converter =
        platform::ChildProcess::Start({program + "/ffmpeg/ffmpeg", "-y", "-i", SourceFile, "-s", "320x240", "-f",
                                       "image2", "-vframes", "1", "-ss", "4", PreviewFile},
                                      program, error);
    if (!converter) return;
    {
        std::lock_guard lock(ConverterMutex);
        // A Cancel that came before the converter was known.
        if (Terminated()) converter->Terminate(-1);
        Converter = converter.get();
    }
    // The converter's chatter is read away, so that a full pipe never holds it up.
    std::thread drain([&converter] {
        char buffer[4096];
        while (converter->ReadOutput(buffer, sizeof buffer) > 0) {}
    });
    const bool ended = converter->Wait(TimeoutMs) && !Terminated();
    if (!ended) converter->Terminate(-1);
    drain.join();
    {
        std::lock_guard lock(ConverterMutex);
        Converter = nullptr;
    }
    if (ended) {
        ReportPreview(PreviewFile);
    } else {
        ShellDeleteFileA(PreviewFile, FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI);
        ReportPreview("");
    }
}

void TMakePreviewThread::Cancel() {
    Terminate();
    std::lock_guard lock(ConverterMutex);
    if (Converter) Converter->Terminate(-1);
}

void TMakePreviewThread::ReportPreview(const AnsiString& fileName) {
    // The event is looked at on the main thread, where an owner that abandons the thread clears it.
    Synchronize([&] {
        PreviewFile = fileName;
        if (OnPreviewDone) OnPreviewDone(PreviewFile, SourceKey);
    });
}
