#pragma once

#include <cstdint>
#include <deque>
#include <string>

// One closed sample of the speed counter.
struct TCountData {
    std::uint32_t Elapsed = 0;    // milliseconds the sample covers
    std::uint32_t StartTick = 0;  // tick count when it began
    std::uint64_t Bytes = 0;
};

// A transfer speed over the latest samples of at least half a second each, on the program's
// 32-bit tick count. The bytes of the open sample are not counted yet, but the time since the
// last closed sample is, so the speed sinks while nothing arrives.
class TSpeedCounter {
public:
    explicit TSpeedCounter(std::uint32_t maxSamples);

    // The first count after a start or a reset only starts the open sample; so does a count after
    // the tick count wrapped around, which forgets the samples.
    void AddBytes(std::uint64_t bytes);
    void Reset();
    // Bytes per second.
    double GetSpeed() const;
    // "1.50MB/s", "512KB/s", "0B/s".
    std::wstring GetSpeedText() const;

private:
    std::uint32_t MaxSamples;
    std::uint32_t SampleStart = 0;  // 0: not started
    std::uint64_t PendingBytes = 0;
    std::deque<TCountData> Samples;  // oldest first
};
