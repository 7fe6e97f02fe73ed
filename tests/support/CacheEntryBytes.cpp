/*
 * Builds an entry file as a string from parts in a fixed order: head with key, body, end record,
 * response information, an optional 32 bytes for the key's hash, and a last end record.
 * CacheEntryBytes joins them in memory, while WriteCacheEntryWithHole writes head and tail around
 * a body that is never written. Both writers name the file by the key alone, so a second entry
 * with the same key in a folder replaces the first.
 */
#include "tests/support/CacheEntryBytes.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/text/LittleEndian.h"

namespace {

using platform::AppendLittleEndian;

constexpr std::uint64_t kInitialMagic = 0xfcfb6d1ba7725c30ULL;
constexpr std::uint64_t kFinalMagic = 0xf4fa6f45970d41d8ULL;

std::string EndRecord(std::uint32_t flags, std::uint32_t streamSize) {
    std::string record;
    AppendLittleEndian(record, kFinalMagic);
    AppendLittleEndian(record, flags | 1u);  // a CRC-32 is said to follow; nobody checks it
    AppendLittleEndian(record, std::uint32_t{0x12345678});
    AppendLittleEndian(record, streamSize);
    AppendLittleEndian(record, std::uint32_t{0});
    return record;
}

// The outer remainder keeps full multiples unchanged: 9 bytes get 3 zeros, 8 bytes get none.
void PadToFour(std::string& bytes) { bytes.append((4 - bytes.size() % 4) % 4, '\0'); }

}  // namespace

std::string CacheResponseInfo(const CacheEntrySpec& spec) {
    std::string headerBlock = spec.statusLine + '\0';
    for (const std::string& header : spec.headers) headerBlock += header + '\0';
    // A second zero ends the list. The default status line without headers makes 15 + 1 + 1 = 17
    // bytes; that size is stored, and the padding after it is not counted.
    headerBlock += '\0';
    std::string payload;
    AppendLittleEndian(payload, std::int32_t{3});
    AppendLittleEndian(payload, spec.requestTime);
    AppendLittleEndian(payload, spec.responseTime);
    AppendLittleEndian(payload, static_cast<std::int32_t>(headerBlock.size()));
    payload += headerBlock;
    PadToFour(payload);
    // The peer, which the reader passes over.
    const std::string peer = "127.0.0.1";
    AppendLittleEndian(payload, static_cast<std::int32_t>(peer.size()));
    payload += peer;
    PadToFour(payload);
    AppendLittleEndian(payload, std::uint16_t{80});
    PadToFour(payload);
    std::string pickle;
    // The leading size counts the payload only, not itself.
    AppendLittleEndian(pickle, static_cast<std::uint32_t>(payload.size()));
    return pickle + payload;
}

std::string CacheEntryHead(const CacheEntrySpec& spec) {
    std::string head;
    AppendLittleEndian(head, kInitialMagic);
    AppendLittleEndian(head, std::uint32_t{5});
    AppendLittleEndian(head, static_cast<std::uint32_t>(spec.key.size()));
    AppendLittleEndian(head, std::uint32_t{0xCAFE});
    AppendLittleEndian(head, std::uint32_t{0});
    return head + spec.key;
}

std::string CacheEntryTail(const CacheEntrySpec& spec, std::uint64_t bodySize) {
    const std::string info = CacheResponseInfo(spec);
    // This record closes the body and carries its size, which must fit in 32 bits.
    std::string tail = EndRecord(0, static_cast<std::uint32_t>(bodySize)) + info;
    // Filler of a digest's length, not the key's real SHA-256.
    if (spec.keySha256) tail += std::string(32, '\x5A');
    // The size here is that of the response information alone, without the 32 bytes. Flag 2 is set
    // only when they are present.
    return tail + EndRecord(spec.keySha256 ? 2 : 0, static_cast<std::uint32_t>(info.size()));
}

std::string CacheEntryBytes(const CacheEntrySpec& spec) {
    return CacheEntryHead(spec) + spec.body + CacheEntryTail(spec, spec.body.size());
}

std::string CacheEntryFileName(const std::string& key) {
    // FNV-1a: the engine uses part of a SHA-1, which no reader checks.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // The unsigned char keeps bytes above 0x7F from being sign-extended into the upper bits of the
    // hash.
    for (const unsigned char c : key) hash = (hash ^ c) * 0x100000001b3ULL;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx_0", static_cast<unsigned long long>(hash));
    return name;
}

std::string WriteCacheEntry(const std::string& folder, const CacheEntrySpec& spec) {
    std::filesystem::create_directories(folder);
    const std::string path = (std::filesystem::path(folder) / CacheEntryFileName(spec.key)).string();
    // The temporary stream closes at the end of the statement, so the file is complete when its
    // path is returned.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << CacheEntryBytes(spec);
    return path;
}

std::string WriteCacheEntryWithHole(const std::string& folder, const CacheEntrySpec& spec, std::uint64_t bodySize) {
    std::filesystem::create_directories(folder);
    const std::string path = (std::filesystem::path(folder) / CacheEntryFileName(spec.key)).string();
    const std::string head = CacheEntryHead(spec);
    {
        // The block closes the stream, so the head is on file before resize_file sets the length.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << head;
    }
    // Growing the file makes the added range read as zeros. Append mode then puts the tail right
    // behind it.
    std::filesystem::resize_file(path, head.size() + bodySize);
    std::ofstream(path, std::ios::binary | std::ios::app) << CacheEntryTail(spec, bodySize);
    return path;
}
