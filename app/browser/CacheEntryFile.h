#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

// One entry file "<16 hex digits>_0" of the embedded browser's disk cache (the engine's simple
// cache, entry version 5), as far as the cache reader needs it. All numbers are little-endian:
//   header     magic 0xfcfb6d1ba7725c30 (8), version 5 (4), key length (4), key hash (4), pad (4)
//   the key    "1/0/<URL>"
//   stream 1   the body as it was transferred, then an end record
//   stream 0   the response information, then the key's SHA-256 (32 bytes) when its end record's
//              flag 2 is set, then its end record
//   end record magic 0xf4fa6f45970d41d8 (8), flags (4), CRC-32 (4), stream size (4), pad (4)
// Stream 0 is a pickle: its payload size (4), then the flags (4, the version 3 in the low byte),
// the request and the response time (8 each, microseconds since 1601-01-01 UTC) and the header
// block as a length-prefixed string "HTTP/1.1 200 OK\0Name: value\0…\0\0"; what follows (the
// certificate, the peer) is not read.
struct TCacheEntryFile {
    std::string Key;
    // Where the body lies in the file.
    std::uint64_t BodyOffset = 0;
    std::uint64_t BodySize = 0;
    std::int64_t RequestTime = 0;
    std::int64_t ResponseTime = 0;
    // As stored, NUL-separated.
    std::string HeaderBlock;
};

// Fills `out` with `count` bytes from `offset`; false when the file does not hold them all.
using TReadEntryBytes = std::function<bool(std::uint64_t offset, std::size_t count, char* out)>;

// Reads an entry file of `fileSize` bytes. Nothing for a file that is not a complete entry: a
// magic number or version that differs, a key longer than 4 MiB, a response information longer
// than 1 MiB, sizes that do not fit in the file, a pickle whose fields run past its payload, an
// empty header block. A file the engine is still writing has no end records yet, so it is no
// entry either. Only the key, the response information and the records are read, never the body.
std::optional<TCacheEntryFile> ParseCacheEntryFile(std::uint64_t fileSize, const TReadEntryBytes& read);
std::optional<TCacheEntryFile> ParseCacheEntryFile(std::span<const std::uint8_t> bytes);
