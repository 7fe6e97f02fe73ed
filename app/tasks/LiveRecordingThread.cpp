#include "app/tasks/LiveRecordingThread.h"

#include "app/foundation/FileUtilsW.h"

TLiveRecordingThread::TLiveRecordingThread(const std::wstring& outputFolder)
    : OutputFolder(IncludeTrailingBackslashW(outputFolder)), Parser(OutputFolder) {}

std::uint64_t TLiveRecordingThread::GetSize() {
    TCriticalSectionLock lock(&Lock);
    return Parser.Size;
}

std::wstring TLiveRecordingThread::GetTitle() {
    TCriticalSectionLock lock(&Lock);
    return Parser.GetTitle();
}

std::wstring TLiveRecordingThread::GetTime() {
    TCriticalSectionLock lock(&Lock);
    return Parser.Time;
}
