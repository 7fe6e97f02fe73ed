#pragma once

#include <mutex>

// A Win32 critical section: a lock that the thread holding it may take again.
namespace platform {

class CriticalSection {
public:
    void Enter() { mutex_.lock(); }
    bool TryEnter() { return mutex_.try_lock(); }
    void Leave() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

}  // namespace platform
