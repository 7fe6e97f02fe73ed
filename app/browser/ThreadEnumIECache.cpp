/*
 * Goes through the cache on a worker thread, picks the video entries, copies their bodies and
 * passes them to the main thread in batches. Run fills a batch and NotifyEntries lends it to
 * DoEntries through CurrentBatch, with no lock, because the worker stands still in Synchronize
 * while the main thread reads it. A stop request is looked at on both sides.
 */
#include "app/browser/ThreadEnumIECache.h"

#include <algorithm>
#include <chrono>

#include "platform/vcl/PathUtils.h"
#include "platform/vcl/SysUtils.h"

namespace {

// The text of an entry, which outside input sizes; its item holds parts of it again.
std::size_t TextBytes(const TUrlCacheEntry& entry) {
    return entry.SourceUrlName.size() + entry.LocalFileName.size() + entry.HeaderInfo.size() +
           entry.FileExtension.size();
}

bool IsVideoExtension(const AnsiString& extension) {
    return std::any_of(TEnumIECacheThread::kVideoExtensions.begin(), TEnumIECacheThread::kVideoExtensions.end(),
                       [&extension](const char* video) { return CompareText(extension, video) == 0; });
}

}  // namespace

bool TEnumIECacheThread::HasVideoExtension(const AnsiString& Path) {
    // From the name's last "." on, as ExtractFileExt takes it.
    const AnsiString extension = ExtractFileExt(Path);
    // ExtractFileExt keeps the dot, which the table's entries lack: ".mp4" is compared as "mp4".
    return !extension.empty() && IsVideoExtension(AnsiString(extension.substr(1)));
}

bool TEnumIECacheThread::IsVideoEntry(const TUrlCacheEntry& Entry) {
    const bool videoHeader =
        std::any_of(kVideoContentTypes.begin(), kVideoContentTypes.end(),
                    [&Entry](const char* type) { return Entry.HeaderInfo.find(type) != std::string::npos; });
    return videoHeader || IsVideoExtension(Entry.FileExtension) || HasVideoExtension(Entry.LocalFileName) ||
           CompareText(ExtractFileExt(Entry.SourceUrlName), ".flv") == 0;
}

void TEnumIECacheThread::Run() {
    if (Terminated()) return;
    TUrlCacheWalk walk;
    if (!walk.Open()) return;
    std::vector<TFound> batch;
    std::size_t batchBytes = 0;
    auto handedOver = std::chrono::steady_clock::now();
    const auto handOver = [&] {
        if (!batch.empty()) NotifyEntries(batch);
        batch.clear();
        batchBytes = 0;
        handedOver = std::chrono::steady_clock::now();
    };
    TUrlCacheEntry entry;
    while (!Terminated() && walk.Next(entry)) {
        if (IsVideoEntry(entry)) {
            const TUrlCacheWalk::TCopyResult copied = walk.CopyBody([this] { return Terminated(); });
            // Only the loop ends here: the closing steps below still run, and DoEntries reports
            // nothing once the stop is set.
            if (copied == TUrlCacheWalk::TCopyResult::Stopped) break;
            if (copied == TUrlCacheWalk::TCopyResult::Copied) {
                // Counted, and the item made, before the entry is moved into the batch and gives
                // up its texts.
                batchBytes += TextBytes(entry);
                TCacheItem item = TCacheItem::FromEntry(entry);
                batch.push_back({std::move(entry), std::move(item)});
            }
        }
        // Tested after rejected entries too, so that a found video does not wait for the next one;
        // an empty batch only restarts the clock.
        if (batch.size() >= kHandOverEntries || batchBytes >= kHandOverBytes ||
            std::chrono::steady_clock::now() - handedOver >= std::chrono::milliseconds(kHandOverMs)) {
            handOver();
        }
    }
    walk.Close();
    handOver();
}

void TEnumIECacheThread::NotifyEntries(std::vector<TFound>& Batch) {
    CurrentBatch = &Batch;
    Synchronize([this] { DoEntries(); });
    CurrentBatch = nullptr;
}

void TEnumIECacheThread::DoEntries() {
    if (!CurrentBatch) return;
    for (TFound& found : *CurrentBatch) {
        // Asked before each entry, as a handler may itself request the stop partway through the
        // batch.
        if (Terminated()) return;
        if (OnCacheEntry) OnCacheEntry(found.Entry, found.Item);
    }
}
