#pragma once

#include <array>
#include <functional>

#include "app/browser/UrlCacheWalk.h"
#include "app/foundation/CPPThread.h"

// Walks the embedded browser's disk cache (TUrlCacheWalk) and reports, on the main thread, every
// entry that looks like a video, once its body is copied out of the cache. An entry is one when,
// tested in this order:
//   1. its header text holds one of kVideoContentTypes (case-sensitive, anywhere);
//   2. its extension is one of kVideoExtensions (without regard to case);
//   3. its local file ends in "." and one of them;
//   4. its address ends in ".flv" (so one with a query after the name does not).
// It only reads the cache. The stop request (Terminate) is read before the walk opens, before
// each entry and between the blocks of a copy: a stopped copy leaves no file, and the walk ends.
//
// The owner, on the main thread: creates it with NewThread<TEnumIECacheThread>() (suspended),
// sets OnCacheEntry, OnTerminate and FreeOnTerminate and starts it; forgets its pointer in
// OnTerminate; or abandons it with Detach (clearing OnCacheEntry), after which nothing reaches
// the owner.
class TEnumIECacheThread : public TCPPThread {
public:
    static constexpr std::array<const char*, 8> kVideoContentTypes{"video/flv",      "video/x-flv",     "video/mp4",
                                                                   "video/mpeg",     "video/x-msvideo", "video/msvideo",
                                                                   "video/x-ms-asf", "video/x-ms-wmv"};
    static constexpr std::array<const char*, 7> kVideoExtensions{"asf", "avi", "flv", "wmv", "mp4", "mpeg", "mpg"};

    TEnumIECacheThread() : TCPPThread(true) {}

    // One accepted entry, on the main thread while the walk waits; valid during the call only.
    // May be empty.
    std::function<void(const TUrlCacheEntry& Entry)> OnCacheEntry;

    // Whether the entry passes one of the four tests.
    static bool IsVideoEntry(const TUrlCacheEntry& Entry);
    // Whether the path ends in "." and one of kVideoExtensions, without regard to case.
    static bool HasVideoExtension(const AnsiString& Path);

protected:
    void Run() override;

    // Runs DoEntry on the main thread with `Entry` as the current entry, and waits for it.
    void NotifyEntry(const TUrlCacheEntry& Entry);
    // Calls OnCacheEntry with the current entry, looked at again here on the main thread, where
    // the owner clears it.
    void DoEntry();

private:
    const TUrlCacheEntry* CurrentEntry = nullptr;
};
