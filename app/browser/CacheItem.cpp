/*
 * Turns reported cache entries into viewer rows and orders those rows by one chosen column.
 * FromEntry converts the file times once, so that sorting compares ready local times.
 */
#include "app/browser/CacheItem.h"

#include <QString>

#include "common/TimeConversion.h"
#include "platform/vcl/PathUtils.h"

TCacheItem TCacheItem::FromEntry(const TUrlCacheEntry& entry) {
    TCacheItem item;
    item.Url = entry.SourceUrlName;
    item.FileName = ExtractFileName(entry.LocalFileName);
    item.LocalPath = entry.LocalFileName;
    item.Size = entry.Size;
    item.ExpireTime = FileTimeToLocalDateTime(entry.ExpireTime);
    item.LastSyncTime = FileTimeToLocalDateTime(entry.LastSyncTime);
    item.LastModifiedTime = FileTimeToLocalDateTime(entry.LastModifiedTime);
    item.LastAccessTime = FileTimeToLocalDateTime(entry.LastAccessTime);
    return item;
}

TCacheItemCompare::TCacheItemCompare(int sortKey, bool descending) : sortKey_(sortKey), descending_(descending) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

bool TCacheItemCompare::operator()(const TCacheItem& a, const TCacheItem& b) const {
    // Descending swaps the arguments instead of negating the result: equal rows must answer false
    // both ways, or the order would not be a valid one for sorting.
    return descending_ ? Before(b, a) : Before(a, b);
}

bool TCacheItemCompare::Before(const TCacheItem& a, const TCacheItem& b) const {
    const auto text = [this](const AnsiString& x, const AnsiString& y) {
        return collator_.compare(QString::fromStdString(x), QString::fromStdString(y)) < 0;
    };
    switch (sortKey_) {
    case 1: return text(a.Url, b.Url);
    case 2: return text(a.FileName, b.FileName);
    case 3: return a.Size < b.Size;
    case 4: return a.LastSyncTime < b.LastSyncTime;
    case 5: return a.LastAccessTime < b.LastAccessTime;
    case 6: return a.LastModifiedTime < b.LastModifiedTime;
    case 7: return a.ExpireTime < b.ExpireTime;
    // With an unknown key no row comes before another, so a stable sort leaves the rows in the
    // order they had.
    default: return false;
    }
}
