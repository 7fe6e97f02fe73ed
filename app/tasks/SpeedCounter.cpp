/*
 * Turns byte counts into a speed: AddBytes gathers them in an open sample and closes it into a
 * bounded queue once it has run long enough, and GetSpeed divides the queued bytes by the time
 * since the oldest queued sample began.
 */
#include "app/tasks/SpeedCounter.h"

#include "platform/text/Format.h"
#include "platform/time/Clock.h"

namespace {

constexpr std::uint32_t kSampleMilliseconds = 500;

}  // namespace

TSpeedCounter::TSpeedCounter(std::uint32_t maxSamples) : MaxSamples(maxSamples) {}

void TSpeedCounter::AddBytes(std::uint64_t bytes) {
    const std::uint32_t now = platform::GetClock().TickCount();
    if (SampleStart == 0) {
        SampleStart = now;
        return;
    }
    if (now < SampleStart) {
        SampleStart = now;
        PendingBytes = 0;
        Samples.clear();
        return;
    }
    PendingBytes += bytes;
    if (now - SampleStart >= kSampleMilliseconds) {
        Samples.push_back({now - SampleStart, SampleStart, PendingBytes});
        PendingBytes = 0;
        SampleStart = now;
        while (Samples.size() > MaxSamples) Samples.pop_front();
    }
}

void TSpeedCounter::Reset() {
    Samples.clear();
    PendingBytes = 0;
    SampleStart = 0;
}

double TSpeedCounter::GetSpeed() const {
    if (Samples.empty()) return 0;
    std::uint64_t bytes = 0;
    for (const TCountData& sample : Samples) bytes += sample.Bytes;
    // With 1,000,000 bytes queued and the oldest sample begun 2000 ms ago the result is 500,000;
    // at 4000 ms without new bytes it is 250,000.
    const std::uint32_t elapsed = platform::GetClock().TickCount() - Samples.front().StartTick;
    if (elapsed == 0) return 0;
    return static_cast<double>(bytes) / (elapsed * 0.001);
}

std::wstring TSpeedCounter::GetSpeedText() const {
    const double speed = GetSpeed();
    // Both limits are exclusive and the casts cut the fraction: 1024 reads "1024B/s", 1535 reads
    // "1KB/s".
    if (speed > 1048576) return platform::Format(L"%0.2fMB/s", speed / 1048576);
    if (speed > 1024) return platform::Format(L"%dKB/s", static_cast<std::uint64_t>(speed / 1024));
    return platform::Format(L"%dB/s", static_cast<std::uint64_t>(speed));
}
