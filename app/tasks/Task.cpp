#include "app/tasks/Task.h"

#include "app/foundation/UrlEncoding.h"
#include "app/tasks/TaskManager.h"
#include "platform/text/Format.h"
#include "platform/text/Number.h"

namespace {

constexpr std::uint32_t kSpeedSamples = 30;

}  // namespace

TTask::TTask(TTaskManager* owner, const TTaskRequest& request)
    : Owner(owner), Request(request), SpeedCounter(kSpeedSamples) {}

std::wstring TTask::GetTitleText() {
    if (RecordingThread) DisplayTitle = RecordingThread->GetTitle();
    return DisplayTitle.empty() ? Request.Title : DisplayTitle;
}

std::wstring TTask::GetFormatText() const { return WidenString(Request.Format.Title); }

std::wstring TTask::GetStatusText() const {
    const std::size_t files = ReceivedFiles.size();
    switch (State) {
        case tsNew: return L"";
        case tsWaitDownload: return L"ダウンロード待機中";
        case tsWaitRecording: return L"ライブストリーム録画待機中";
        case tsDownloading: return L"ダウンロード中";
        case tsRecording: return L"ライブストリーム録画中";
        case tsWaitConversion: return files < 2 ? L"変換待機中" : platform::Format(L"変換待機中(%d)", files);
        case tsConverting: return files < 2 ? L"変換中" : platform::Format(L"変換中(%d)", files);
        case tsWaitCopy: return L"転送待機中";
        case tsCopying: return L"転送中";
        case tsCompleted: return L"完了";
        case tsError: return L"エラー";
        case tsCancelled: return L"キャンセル済み";
        case tsWaitHost: {
            // A started second counts as one.
            const std::uint64_t wait = Owner->GetHostWaitTime(Request.Url);
            return platform::Format(L"%d秒後に開始します...", (wait + 999) / 1000);
        }
    }
    return L"";
}

std::wstring TTask::GetProgressText() const {
    if (State == tsRecording && RecordingThread) {
        const std::wstring time = RecordingThread->GetTime();
        return time.empty() ? std::wstring() : FormatElapsed(time);
    }
    if (State == tsConverting && !OutputParser.TotalFramesKnown && OutputParser.CurrentFrame != 0) {
        return platform::Format(L"%d", OutputParser.CurrentFrame);
    }
    if (State == tsDownloading || State == tsConverting) {
        return Progress < 0.001f ? L"0.0%" : platform::Format(L"%.1f%%", Progress * 100);
    }
    return L"";
}

std::wstring TTask::GetSizeText() {
    if (State == tsRecording && RecordingThread) {
        const std::uint64_t size = RecordingThread->GetSize();
        if (size > DoneBytes) SpeedCounter.AddBytes(size - DoneBytes);
        DoneBytes = size;
        TotalBytes = 0;
        return FormatSize(static_cast<double>(DoneBytes));
    }
    if (State == tsDownloading) {
        return FormatSize(static_cast<double>(DoneBytes)) + L"/" + FormatSize(static_cast<double>(TotalBytes));
    }
    return L"";
}

std::wstring TTask::GetSpeedText() const {
    if (State == tsDownloading || State == tsRecording) return SpeedCounter.GetSpeedText();
    if (State == tsConverting) return L"残り時間:" + OutputParser.RemainingTime;
    return L"";
}

std::wstring TTask::GetUrlText() const {
    if (!Request.Url.empty()) return WidenString(Request.Url);
    return Request.InputFile;
}

float TTask::GetProgress() const {
    if (State == tsRecording) return 0;
    if (State == tsCompleted) return 1;
    return Progress;
}

std::wstring FormatSize(double bytes) {
    constexpr double kKilo = 1024;
    constexpr double kMega = kKilo * 1024;
    constexpr double kGiga = kMega * 1024;
    constexpr double kTera = kGiga * 1024;
    if (bytes < kKilo) return platform::Format(L"%dB", static_cast<std::int64_t>(bytes));
    if (bytes < kMega) return platform::Format(L"%dKB", static_cast<std::int64_t>(bytes / kKilo));
    if (bytes < kGiga) return platform::Format(L"%.02fMB", bytes / kMega);
    if (bytes < kTera) return platform::Format(L"%.02fGB", bytes / kGiga);
    return platform::Format(L"%.02fTB", bytes / kTera);
}

std::wstring FormatElapsed(const std::wstring& milliseconds) {
    const auto value = platform::ParseNumber<std::int64_t>(milliseconds);
    if (!value) return L"";
    std::int64_t ms = *value;
    const std::int64_t hours = ms / 3600000;
    ms -= hours * 3600000;
    const std::int64_t minutes = ms / 60000;
    ms -= minutes * 60000;
    return platform::Format(L"%02d:%02d:%02d", hours, minutes, ms / 1000);
}
