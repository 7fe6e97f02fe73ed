#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Entry files of the embedded browser's disk cache (app/browser/CacheEntryFile.h) built byte by
// byte, for the cache reader's tests.

struct CacheEntrySpec {
    std::string key;                   // such as "1/0/http://www.example.test/v/a.flv"
    std::vector<std::string> headers;  // "Name: value", after the status line
    std::string body;
    std::string statusLine = "HTTP/1.1 200 OK";
    // Microseconds since 1601-01-01 UTC.
    std::int64_t requestTime = 13300000000000000;
    std::int64_t responseTime = 13300000001000000;
    // The key's SHA-256 before the last end record (its flag 2), as the engine writes it.
    bool keySha256 = true;
};

// The stream 0 pickle of the response information.
std::string CacheResponseInfo(const CacheEntrySpec& spec);
// The whole entry file.
std::string CacheEntryBytes(const CacheEntrySpec& spec);
// The file's bytes in front of the body and behind it, for a body written apart (a large one,
// left as a hole).
std::string CacheEntryHead(const CacheEntrySpec& spec);
std::string CacheEntryTail(const CacheEntrySpec& spec, std::uint64_t bodySize);

// "<16 hex digits>_0", a hash of the key.
std::string CacheEntryFileName(const std::string& key);
// Writes the entry into `folder` (made when missing) under CacheEntryFileName; answers the path.
std::string WriteCacheEntry(const std::string& folder, const CacheEntrySpec& spec);
// The same with a body of `bodySize` bytes of zeros that takes no room on disk.
std::string WriteCacheEntryWithHole(const std::string& folder, const CacheEntrySpec& spec, std::uint64_t bodySize);
