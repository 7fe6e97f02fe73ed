#pragma once

#include <cstdint>

#include <QCollator>

#include "app/browser/UrlCacheWalk.h"
#include "platform/text/AnsiString.h"
#include "platform/vcl/DateTime.h"

// One row of the browser-cache viewer, copied from a reported cache entry.
struct TCacheItem {
    AnsiString Url;
    // The name part of LocalPath.
    AnsiString FileName;
    // The copy of the body in the program's temporary folder.
    AnsiString LocalPath;
    std::uint64_t Size = 0;
    // Local times; 0 for none.
    TDateTime ExpireTime;
    TDateTime LastSyncTime;
    TDateTime LastModifiedTime;
    TDateTime LastAccessTime;

    static TCacheItem FromEntry(const TUrlCacheEntry& entry);
};

// The viewer's sort order: by key 1 to 7, the columns "URL", "ファイル名", "サイズ",
// "最終同期日時", "最終アクセス日時", "最終更新日時" and "有効期限日時"; texts compare by the user's
// locale without regard to case. Descending puts a before b when b is before a. For a stable sort.
class TCacheItemCompare {
public:
    TCacheItemCompare(int sortKey, bool descending);

    bool operator()(const TCacheItem& a, const TCacheItem& b) const;

private:
    bool Before(const TCacheItem& a, const TCacheItem& b) const;

    int sortKey_;
    bool descending_;
    QCollator collator_;
};
