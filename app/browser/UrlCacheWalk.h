#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/fs/File.h"
#include "platform/fs/FindFiles.h"
#include "platform/text/AnsiString.h"
#include "platform/time/FileTime.h"

// One entry of the embedded browser's disk cache, in the terms of the system's URL cache.
struct TUrlCacheEntry {
    // The address the entry was fetched from.
    AnsiString SourceUrlName;
    // Where the walk copies the body (CopyBody): a file of the program's temporary folder.
    AnsiString LocalFileName;
    // The status line and the header lines, each ended by CR LF, then an empty line.
    AnsiString HeaderInfo;
    // The extension of the address's path, without the dot; empty when it has none.
    AnsiString FileExtension;
    // Bytes of the body.
    std::uint64_t Size = 0;
    // "Last-Modified"; no time without it.
    FILETIME LastModifiedTime;
    // "Expires", else the response time plus "max-age" of "Cache-Control"; no time without both.
    FILETIME ExpireTime;
    // When the entry file was last read.
    FILETIME LastAccessTime;
    // When the response arrived.
    FILETIME LastSyncTime;
};

// Walks the entries of the engine's disk cache (app/browser/CacheEntryFile.h) in the order of
// their file names, and copies the bodies the caller wants into the program's temporary folder,
// the engine keeping no plain files of its own. The entry files are outside input: a file that
// does not parse, or that the engine is still writing, is passed over, and so is an entry whose
// body the engine keeps in a sparse file ("<hash>_s", the ranges of a media element) or keeps
// encoded (a "Content-Encoding" other than "identity"). Never writes to the cache. One thread at a
// time.
class TUrlCacheWalk {
public:
    // Lists BrowserCacheFolder(); the bodies go to GetAppTempFolder() + "BrowserCache/". False
    // when the cache folder cannot be listed or the temporary folder cannot be had.
    bool Open();
    // The next entry that parses and is kept; false at the end of the walk.
    bool Next(TUrlCacheEntry& entry);
    // Forgets the listing; Next answers false until the next Open.
    void Close();

    enum class TCopyResult { Copied, Stopped, Failed };
    // Copies the body of the entry that Next gave last to its LocalFileName, in the folder
    // "<hash>/" of the copy folder; a file already there with the body's size is taken as the
    // copy. `stopRequested` is asked between blocks of 1 MiB: a stopped or failed copy removes
    // what it wrote.
    TCopyResult CopyBody(const std::function<bool()>& stopRequested);

private:
    // The entry that `file` holds; false when it is passed over.
    bool ReadEntry(const platform::FoundFile& file, TUrlCacheEntry& entry);

    std::string cacheFolder_;
    std::string copyFolder_;
    std::vector<platform::FoundFile> files_;
    // The hashes of the entries with a sparse file.
    std::unordered_set<std::string> sparse_;
    std::size_t next_ = 0;
    // The entry Next gave last: its file, open, where its body lies and where it goes.
    platform::File currentFile_;
    std::uint64_t currentBodyOffset_ = 0;
    std::uint64_t currentBodySize_ = 0;
    std::string currentTarget_;
};
