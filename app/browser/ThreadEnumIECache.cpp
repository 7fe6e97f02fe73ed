#include "app/browser/ThreadEnumIECache.h"

#include <algorithm>

#include "platform/vcl/PathUtils.h"
#include "platform/vcl/SysUtils.h"

namespace {

bool IsVideoExtension(const AnsiString& extension) {
    return std::any_of(TEnumIECacheThread::kVideoExtensions.begin(), TEnumIECacheThread::kVideoExtensions.end(),
                       [&extension](const char* video) { return CompareText(extension, video) == 0; });
}

}  // namespace

bool TEnumIECacheThread::HasVideoExtension(const AnsiString& Path) {
    // From the name's last "." on, as ExtractFileExt takes it.
    const AnsiString extension = ExtractFileExt(Path);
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
    TUrlCacheEntry entry;
    while (!Terminated() && walk.Next(entry)) {
        if (!IsVideoEntry(entry)) continue;
        const TUrlCacheWalk::TCopyResult copied = walk.CopyBody([this] { return Terminated(); });
        if (copied == TUrlCacheWalk::TCopyResult::Stopped) break;
        if (copied == TUrlCacheWalk::TCopyResult::Copied) NotifyEntry(entry);
    }
    walk.Close();
}

void TEnumIECacheThread::NotifyEntry(const TUrlCacheEntry& Entry) {
    CurrentEntry = &Entry;
    Synchronize([this] { DoEntry(); });
    CurrentEntry = nullptr;
}

void TEnumIECacheThread::DoEntry() {
    if (OnCacheEntry && CurrentEntry) OnCacheEntry(*CurrentEntry);
}
