#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

#include "app/browser/CacheItem.h"
#include "app/browser/UrlCacheWalk.h"
#include "app/foundation/CPPThread.h"

// Walks the embedded browser's disk cache (TUrlCacheWalk) and reports, on the main thread and in
// the walk's order, every entry that looks like a video, once its body is copied out of the cache.
// An entry is one when, tested in this order:
//   1. its header text holds one of kVideoContentTypes (case-sensitive, anywhere);
//   2. its extension is one of kVideoExtensions (without regard to case);
//   3. its local file ends in "." and one of them;
//   4. its address ends in ".flv" (so one with a query after the name does not).
// It only reads the cache. The stop request (Terminate) is read before the walk opens, before
// each entry and between the blocks of a copy: a stopped copy leaves no file, and the walk ends;
// no entry is reported once it was asked to stop.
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

    // The walk hands its accepted entries to the main thread a batch at a time: when kHandOverMs
    // have passed since the last batch, when the batch holds kHandOverEntries or kHandOverBytes of
    // text, and at the walk's end. A round trip to the main thread for each entry made a large
    // cache's walk wait most of its time, and woke the window as often.
    static constexpr int kHandOverMs = 100;
    static constexpr std::size_t kHandOverEntries = 1000;
    static constexpr std::size_t kHandOverBytes = 1 << 20;

    TEnumIECacheThread() : TCPPThread(true) {}

    // One accepted entry and its item (TCacheItem::FromEntry), made on the walk's thread so that
    // the main thread only takes it; on the main thread while the walk waits with its batch. Both
    // are valid during the call only; the item may be moved from. May be empty.
    std::function<void(const TUrlCacheEntry& Entry, TCacheItem& Item)> OnCacheEntry;

    // Whether the entry passes one of the four tests.
    static bool IsVideoEntry(const TUrlCacheEntry& Entry);
    // Whether the path ends in "." and one of kVideoExtensions, without regard to case.
    static bool HasVideoExtension(const AnsiString& Path);

protected:
    void Run() override;

    struct TFound {
        TUrlCacheEntry Entry;
        TCacheItem Item;
    };

    // Runs DoEntries on the main thread with `Batch` as the current batch, and waits for it.
    void NotifyEntries(std::vector<TFound>& Batch);
    // Calls OnCacheEntry with each entry of the current batch, until the walk is asked to stop;
    // the event is looked at again for each, here on the main thread, where the owner clears it.
    void DoEntries();

private:
    std::vector<TFound>* CurrentBatch = nullptr;
};
