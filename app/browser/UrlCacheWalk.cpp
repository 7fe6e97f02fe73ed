/*
 * Lists the browser's cache folder once, then turns its entry files into records on demand and
 * copies a body out when asked. Open takes the snapshot of names, Next passes them in turn to
 * ReadEntry, and ReadEntry parses a file, filters it by key and headers and fills the caller's
 * record. An accepted entry leaves its open file, body range and target path in the members that
 * CopyBody works from, so CopyBody belongs after a Next that returned true. The free functions
 * convert keys, headers, names and times, and read the disk for the walk.
 */
#include "app/browser/UrlCacheWalk.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "app/browser/BrowserCacheFolder.h"
#include "app/browser/CacheEntryFile.h"
#include "app/foundation/TempFolder.h"
#include "app/foundation/UrlEncoding.h"
#include "common/UrlCracker.h"
#include "common/ValidFileName.h"
#include "platform/fs/File.h"
#include "platform/http/HttpDate.h"
#include "platform/text/Encoding.h"
#include "platform/text/Number.h"
#include "platform/vcl/PathUtils.h"

namespace {

constexpr std::size_t kHashLength = 16;
constexpr std::size_t kCopyBlock = 1 << 20;
// The longest file name the file systems take, in bytes.
constexpr std::size_t kMaxFileName = 255;
// A file time counts ticks of 100 ns, so a second has ten million of them and a microsecond ten.
constexpr std::uint64_t kTicksPerSecond = 10000000;
constexpr std::uint64_t kTicksPerMicrosecond = 10;
// A file time's range ends where its ticks no longer fit a signed 64-bit count (the year 30828).
constexpr std::uint64_t kMaxTicks = std::numeric_limits<std::int64_t>::max();

bool IsEntryFileName(const std::string& name) {
    // The first character that is no lower-case hex digit must be the underscore at index 16, so
    // one search checks all the digits before it. An upper-case digit would be found sooner and
    // the name refused.
    return name.size() == kHashLength + 2 && name.ends_with("_0") &&
           name.find_first_not_of("0123456789abcdef") == kHashLength;
}

std::string ToLower(std::string text) {
    // Only the ASCII letters change, whatever the locale, so the bytes of UTF-8 text pass through
    // as they are.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // Text of blanks alone ends here, which keeps npos out of the length sum below.
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// The lines of the header block: the status line first, then "Name: value" each.
std::vector<std::string> HeaderLines(const std::string& block) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < block.size()) {
        // Lines end with a NUL, and min lets a last line without one run to the end of the block.
        // Empty pieces are dropped: "A", NUL, "B", NUL, NUL gives just "A" and "B".
        const std::size_t end = std::min(block.find('\0', start), block.size());
        if (end > start) lines.push_back(block.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The value of the first header of that name (lower case), without blanks around it.
std::optional<std::string> HeaderValue(const std::vector<std::string>& lines, const std::string& name) {
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t colon = lines[i].find(':');
        // Only the first colon splits the line, so a value such as "12:30:00" keeps its own
        // colons.
        if (colon != std::string::npos && ToLower(Trim(std::string_view(lines[i]).substr(0, colon))) == name) {
            return Trim(std::string_view(lines[i]).substr(colon + 1));
        }
    }
    return std::nullopt;
}

// The address of the cache key "<n>/<n>/<URL>"; a key split by the page's site carries the sites
// first, each followed by a space. Empty for a key of another kind.
std::string SourceUrlOfKey(const std::string& key) {
    std::size_t start = 0;
    for (int field = 0; field < 2; ++field) {
        const std::size_t slash = key.find('/', start);
        // Each of the two fields must be a non-empty run of digits that ends right at its slash.
        if (slash == std::string::npos || slash == start || key.find_first_not_of("0123456789", start) != slash) {
            return {};
        }
        start = slash + 1;
    }
    // The URL follows the last space, if there is one after the fields. For "1/0/S T U" start is 4
    // and the last space is at 7, which gives "U"; for "1/0/U" there is no space and the text from
    // 4 on is taken.
    const std::size_t space = key.rfind(' ');
    return key.substr(space == std::string::npos || space < start ? start : space + 1);
}

FILETIME FromTicks(std::uint64_t ticks) { return platform::FileTimeFromTicks(ticks); }

// Microseconds since 1601 as a file time; no time for none or one past the file time's range.
FILETIME FromMicroseconds(std::int64_t microseconds) {
    // The sign is tested before the cast, which would turn a negative count into a huge one.
    // Comparing with the divided limit keeps the multiplication below from overflowing.
    if (microseconds <= 0 || static_cast<std::uint64_t>(microseconds) > kMaxTicks / kTicksPerMicrosecond) {
        return FILETIME();
    }
    return FromTicks(static_cast<std::uint64_t>(microseconds) * kTicksPerMicrosecond);
}

FILETIME HttpDateTime(const std::optional<std::string>& value) {
    // A missing header and a date that does not parse both end as the zero file time, which
    // ExpireTime tests for.
    if (!value) return FILETIME();
    const std::optional<std::int64_t> seconds = platform::ParseHttpDate(*value);
    return seconds ? platform::FileTimeFromUnix(*seconds, 0) : FILETIME();
}

// "max-age" of a "Cache-Control" value, in seconds.
std::optional<std::uint64_t> MaxAge(const std::optional<std::string>& cacheControl) {
    if (!cacheControl) return std::nullopt;
    std::size_t start = 0;
    while (start <= cacheControl->size()) {
        const std::size_t end = std::min(cacheControl->find(',', start), cacheControl->size());
        const std::string directive = ToLower(Trim(std::string_view(*cacheControl).substr(start, end - start)));
        // The first such directive decides, and later ones are not looked at. "public, Max-Age=60"
        // is split at the comma, trimmed and lowered to "max-age=60", and the number is read from
        // index 8.
        if (directive.starts_with("max-age=")) {
            return platform::ParseNumber<std::uint64_t>(std::string_view(directive).substr(8));
        }
        start = end + 1;
    }
    return std::nullopt;
}

FILETIME ExpireTime(const std::vector<std::string>& lines, FILETIME responseTime) {
    const FILETIME expires = HttpDateTime(HeaderValue(lines, "expires"));
    // An "Expires" that does not parse counts as none, so "max-age" still gets its turn.
    if (platform::FileTimeTicks(expires) != 0) return expires;
    const std::optional<std::uint64_t> maxAge = MaxAge(HeaderValue(lines, "cache-control"));
    const std::uint64_t response = platform::FileTimeTicks(responseTime);
    // Without a response time there is nothing to add the age to. The limit is divided rather than
    // the age multiplied, so neither the product nor the sum below can wrap around.
    if (!maxAge || response == 0 || *maxAge > (kMaxTicks - response) / kTicksPerSecond) {
        return FILETIME();
    }
    return FromTicks(response + *maxAge * kTicksPerSecond);
}

// The last segment of the address's path, decoded and made a valid file name; `fallback` when
// that leaves no usable name.
std::string LocalName(const std::string& urlPath, const std::string& fallback) {
    // Without a slash rfind gives npos, and npos + 1 is 0, so the whole path is the segment. A
    // path that ends in a slash gives an empty one and so the fallback.
    const std::string segment = urlPath.substr(urlPath.rfind('/') + 1);
    // Decoding comes first, so that a character hidden as an escape, such as "%2F" for a slash, is
    // there when the name is made valid.
    const std::string name = platform::WideToUtf8(MakeValidFileNameW(platform::Utf8ToWide(UrlDecode(segment))));
    // "." and ".." would name folders. The length counts UTF-8 bytes: 100 characters of three
    // bytes each are 300 and too long.
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxFileName) return fallback;
    return name;
}

std::string Extension(const std::string& urlPath) {
    const std::string segment = urlPath.substr(urlPath.rfind('/') + 1);
    const std::size_t dot = segment.rfind('.');
    // The segment is not decoded here, and the last dot counts: "a.tar.gz" gives "gz", and "a."
    // gives an empty extension.
    return dot == std::string::npos ? std::string() : segment.substr(dot + 1);
}

// Reads exactly `count` bytes at `offset`.
bool ReadAt(platform::File& file, std::uint64_t offset, std::size_t count, char* out) {
    // An offset beyond the signed range would turn negative in the cast for Seek.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
        file.Seek(static_cast<std::int64_t>(offset), SEEK_SET) < 0) {
        return false;
    }
    while (count > 0) {
        const std::int64_t read = file.Read(out, count);
        // A read may deliver less than asked, so the loop goes on until all is there. The end of
        // the file counts as failure, and `out` may then be partly filled.
        if (read <= 0) return false;
        out += read;
        count -= static_cast<std::size_t>(read);
    }
    return true;
}

// Regular files only: a FIFO named like an entry would make the walk wait for ever.
platform::File OpenForReading(const std::string& path) {
    return platform::File::OpenRegularForReading(path, platform::kShareRead | platform::kShareWrite);
}

}  // namespace

bool TUrlCacheWalk::Open() {
    // Starting from an empty state means that a failed Open leaves nothing for Next to walk.
    Close();
    cacheFolder_ = BrowserCacheFolder();
    const AnsiString temp = GetAppTempFolder();
    if (cacheFolder_.empty() || temp.empty()) return false;
    // No separator is added here, so the temporary folder's path has to end with one.
    copyFolder_ = temp + "BrowserCache/";
    std::optional<std::vector<platform::FoundFile>> files = platform::ListFolder(cacheFolder_);
    if (!files) return false;
    for (const platform::FoundFile& file : *files) {
        // The sparse hashes are gathered before the erase below, which drops these names from the
        // listing.
        if (!file.IsDirectory && file.Name.size() == kHashLength + 2 && file.Name.ends_with("_s")) {
            sparse_.insert(file.Name.substr(0, kHashLength));
        }
    }
    std::erase_if(*files,
                  [](const platform::FoundFile& file) { return file.IsDirectory || !IsEntryFileName(file.Name); });
    std::sort(files->begin(), files->end(),
              [](const platform::FoundFile& a, const platform::FoundFile& b) { return a.Name < b.Name; });
    files_ = std::move(*files);
    return true;
}

void TUrlCacheWalk::Close() {
    files_.clear();
    sparse_.clear();
    next_ = 0;
    // Without an open file CopyBody answers Failed until Next accepts another entry.
    currentFile_ = platform::File();
}

bool TUrlCacheWalk::Next(TUrlCacheEntry& entry) {
    while (next_ < files_.size()) {
        // The index moves on before the file is read, so a file that is passed over is not tried
        // again.
        if (ReadEntry(files_[next_++], entry)) return true;
    }
    return false;
}

bool TUrlCacheWalk::ReadEntry(const platform::FoundFile& file, TUrlCacheEntry& entry) {
    const std::string hash = file.Name.substr(0, kHashLength);
    if (sparse_.contains(hash)) return false;
    const std::string path = cacheFolder_ + file.Name;
    // Kept open for CopyBody.
    platform::File input = OpenForReading(path);
    // The size of the file as it is now, not as it was listed.
    const std::int64_t size = input.IsOpen() ? input.Seek(0, SEEK_END) : -1;
    if (size < 0) return false;
    const std::optional<TCacheEntryFile> parsed = ParseCacheEntryFile(
        static_cast<std::uint64_t>(size),
        [&input](std::uint64_t offset, std::size_t count, char* out) { return ReadAt(input, offset, count, out); });
    if (!parsed) return false;

    const std::string url = SourceUrlOfKey(parsed->Key);
    const TUrlCracker<std::string> cracked(url);
    if (url.empty() || !cracked.IsValid) return false;
    const std::vector<std::string> lines = HeaderLines(parsed->HeaderBlock);
    const std::optional<std::string> encoding = HeaderValue(lines, "content-encoding");
    // CopyBody copies the bytes as stored, so an encoded body would not come out as the plain
    // file. An empty value counts as not encoded.
    if (encoding && !encoding->empty() && ToLower(*encoding) != "identity") return false;

    // Up to here a refused file has left the caller's record alone. The reset matters when a
    // record is reused, since HeaderInfo is built by appending.
    entry = TUrlCacheEntry();
    entry.SourceUrlName = url;
    // The folder named by the hash keeps entries apart whose addresses end in the same file name.
    entry.LocalFileName = copyFolder_ + hash + "/" + LocalName(cracked.UrlPath, hash);
    for (const std::string& line : lines) entry.HeaderInfo += line + "\r\n";
    entry.HeaderInfo += "\r\n";
    entry.FileExtension = Extension(cracked.UrlPath);
    entry.Size = parsed->BodySize;
    entry.LastSyncTime = FromMicroseconds(parsed->ResponseTime);
    entry.LastModifiedTime = HttpDateTime(HeaderValue(lines, "last-modified"));
    entry.ExpireTime = ExpireTime(lines, entry.LastSyncTime);
    // This time comes from the listing made by Open, so the reading done above does not show in
    // it.
    entry.LastAccessTime = file.LastAccessTime;

    // Only an accepted entry gets this far, so at the end of the walk the last accepted one can
    // still be copied.
    currentFile_ = std::move(input);
    currentBodyOffset_ = parsed->BodyOffset;
    currentBodySize_ = parsed->BodySize;
    currentTarget_ = entry.LocalFileName;
    return true;
}

TUrlCacheWalk::TCopyResult TUrlCacheWalk::CopyBody(const std::function<bool()>& stopRequested) {
    if (!currentFile_.IsOpen()) return TCopyResult::Failed;
    if (const std::optional<platform::FoundFile> existing = platform::FindFile(currentTarget_);
        existing && !existing->IsDirectory && existing->Size == currentBodySize_) {
        return TCopyResult::Copied;
    }
    // The new folders are open to the owner alone (mode 0700).
    if (!ForceDirectories(ExtractFilePath(currentTarget_), 0700)) return TCopyResult::Failed;
    TCopyResult result = TCopyResult::Copied;
    {
        platform::File output = platform::File::Open(currentTarget_, platform::kWriteAccess, platform::kShareRead,
                                                     platform::FileDisposition::CreateAlways);
        if (!output.IsOpen()) return TCopyResult::Failed;
        // An empty body gives an empty block and no pass of the loop, which leaves an empty file
        // and the answer Copied.
        std::vector<char> block(static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBlock, currentBodySize_)));
        // A body of 2.5 MiB takes three passes, of 1048576, 1048576 and 524288 bytes, and
        // `stopRequested` is asked before each.
        for (std::uint64_t done = 0; done < currentBodySize_;) {
            if (stopRequested()) {
                result = TCopyResult::Stopped;
                break;
            }
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), currentBodySize_ - done));
            // A short write counts as a failure, just as a short read does.
            if (!ReadAt(currentFile_, currentBodyOffset_ + done, count, block.data()) ||
                output.Write(block.data(), count) != static_cast<std::int64_t>(count)) {
                result = TCopyResult::Failed;
                break;
            }
            done += count;
        }
    }
    // The output's scope has ended, so the file is closed before it is deleted.
    if (result != TCopyResult::Copied) DeleteFile(currentTarget_);
    return result;
}
