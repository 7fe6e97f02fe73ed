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
    // The converter's chatter is read away, so that a full pipe never holds it up.
    std::thread drain([&converter] {
        char buffer[4096];
        while (converter->ReadOutput(buffer, sizeof buffer) > 0) {}
    });
    const bool ended = converter->Wait(TimeoutMs);
    if (!ended) converter->Terminate(-1);
    drain.join();
    if (ended) {
        ReportPreview(PreviewFile);
    } else {
        ShellDeleteFileA(PreviewFile, FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI);
        ReportPreview("");
    }
}

void TMakePreviewThread::ReportPreview(const AnsiString& fileName) {
    if (!OnPreviewDone) return;
    Synchronize([&] {
        PreviewFile = fileName;
        OnPreviewDone(PreviewFile, SourceKey);
    });
}
