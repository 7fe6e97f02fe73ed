#pragma once

#include <cstdint>
#include <queue>

// Decides whether a failed network read may be tried again: a few retries per run of failures,
// and none at all after four failures within one minute.
struct RetryLimiter {
    std::uint32_t MaxRetries = 3;
    std::uint32_t Count = 0;                // the owner may set it back to 0 after a success
    std::int64_t Window = 60;               // seconds
    std::queue<std::int64_t> FailureTimes;  // seconds since 1970, oldest first; never cleared

    // Called once per failure: true when it may be retried.
    bool Allow();
};
