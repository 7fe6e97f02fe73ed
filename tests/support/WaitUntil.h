#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Looks every millisecond, at most `limit` long, whether `condition` holds; true once it does.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
