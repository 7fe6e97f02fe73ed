/*
 * Runs ParseCacheEntryFile over an entry file written by the engine, over entries that
 * CacheEntryBytes builds from a CacheEntrySpec, and over cut or damaged copies of such an entry.
 * The good ones pin where key, body, times and headers are found; for the rest the parser must
 * return an empty optional. The damage is done by overwriting one number at an offset worked out
 * from the layout: a 24-byte header, the key, the body, a 24-byte end record, then the response
 * information.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/browser/CacheEntryFile.h"
#include "platform/text/LittleEndian.h"
#include "tests/support/CacheEntryBytes.h"
#include "tests/support/ScratchFolder.h"

namespace {

// A literal's bytes, NULs included.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
    // N counts the NUL that the compiler appends, so N - 1 drops that one and keeps those written
    // in the literal: "a\0\0" has N = 4 and gives 3 bytes.
    return std::string(text, N - 1);
}

// Exactly the file's bytes, so that AddressSanitizer reports any read past them.
std::optional<TCacheEntryFile> Parse(const std::string& file) {
    const std::vector<std::uint8_t> bytes(file.begin(), file.end());
    return ParseCacheEntryFile(bytes);
}

CacheEntrySpec Video() {
    CacheEntrySpec spec;
    spec.key = "1/0/http://www.example.test/v/a.flv";
    spec.headers = {"Content-Type: video/x-flv", "Content-Length: 7"};
    // The hex escape takes the "b" along: \x01b is the single byte 0x1B, followed by "ody". The
    // body is therefore 7 bytes long, as the Content-Length above says.
    spec.body = "FLV\x01body";
    return spec;
}

void PutNumber(std::string& file, std::size_t offset, std::uint32_t value) {
    std::string bytes;
    platform::AppendLittleEndian(bytes, value);
    // Four bytes replace four, so the file keeps its length and offsets worked out beforehand stay
    // valid.
    file.replace(offset, 4, bytes);
}

TEST(CacheEntryFileTest, AnEntryOfTheEngineGivesItsKeyBodyTimesAndHeaders) {
    // Written by the engine for a 404 answer of the fixture web server.
    const auto entry = Parse(ReadTextFile(std::string(CACHE_ENTRY_SEEDS) + "/engine-404-gzip"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Key, "1/0/http://www.example.test/favicon.ico");
    // The key has 39 characters here, so the body starts at 63.
    EXPECT_EQ(entry->BodyOffset, 24u + entry->Key.size());
    EXPECT_EQ(entry->BodySize, 29u);
    EXPECT_EQ(
        entry->HeaderBlock,
        Bytes("HTTP/1.1 404 Not Found\0Content-Encoding: gzip\0Content-Length: 29\0Content-Type: text/plain\0\0"));
    EXPECT_GT(entry->ResponseTime, entry->RequestTime);
    EXPECT_GT(entry->RequestTime, 13'300'000'000'000'000) << "microseconds since 1601, in 2022 or later";
}

TEST(CacheEntryFileTest, HandMadeEntriesReadTheSameWithAndWithoutTheKeysDigest) {
    for (const bool digest : {true, false}) {
        CacheEntrySpec spec = Video();
        spec.keySha256 = digest;
        const std::string file = CacheEntryBytes(spec);
        const auto entry = Parse(file);
        ASSERT_TRUE(entry) << digest;
        EXPECT_EQ(entry->Key, spec.key);
        EXPECT_EQ(file.substr(entry->BodyOffset, entry->BodySize), spec.body);
        EXPECT_EQ(entry->RequestTime, spec.requestTime);
        EXPECT_EQ(entry->ResponseTime, spec.responseTime);
        EXPECT_EQ(entry->HeaderBlock, Bytes("HTTP/1.1 200 OK\0Content-Type: video/x-flv\0Content-Length: 7\0\0"));
    }
    CacheEntrySpec empty = Video();
    empty.body.clear();
    EXPECT_EQ(Parse(CacheEntryBytes(empty))->BodySize, 0u);
}

TEST(CacheEntryFileTest, EveryCutOfAnEntryIsRefused) {
    const std::string file = CacheEntryBytes(Video());
    for (std::size_t size = 0; size < file.size(); ++size) {
        EXPECT_FALSE(Parse(file.substr(0, size))) << "cut at " << size;
    }
}

TEST(CacheEntryFileTest, DamagedNumbersAndOversizedLengthsAreRefused) {
    const CacheEntrySpec spec = Video();
    const std::string good = CacheEntryBytes(spec);
    // With a key of 35 bytes and a body of 7, bodyEnd is 66, pickle 90 and headerLength 114.
    const std::size_t bodyEnd = 24 + spec.key.size() + spec.body.size();
    const std::size_t pickle = bodyEnd + 24;
    const std::size_t headerLength = pickle + 4 + 4 + 8 + 8;
    // Works on a copy of the good file, so that a case differs from it in a single number.
    const auto changed = [&good](std::size_t offset, std::uint32_t value) {
        std::string file = good;
        PutNumber(file, offset, value);
        return file;
    };
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"the first magic number", changed(0, 0xa7725c31)},
        {"version 4", changed(8, 4)},
        {"a key longer than 4 MiB", changed(12, (4u << 20) + 1)},
        {"a key longer than the file", changed(12, 0xFFFFFFF0)},
        {"the body's end record", changed(bodyEnd, 0)},
        {"the last end record", changed(good.size() - 24, 0)},
        {"a response information longer than 1 MiB", changed(good.size() - 8, (1u << 20) + 1)},
        {"a response information longer than the file", changed(good.size() - 8, 0x7FFFFFFF)},
        {"a pickle longer than its stream", changed(pickle, 0xFFFF)},
        {"response information of version 2", changed(pickle + 4, 2)},
        {"a header block past the pickle", changed(headerLength, 0xFFFF)},
        {"a header block of negative length", changed(headerLength, 0xFFFFFFFF)},
        {"an empty header block", changed(headerLength, 0)},
    };
    // Shows that the unchanged file is accepted; without this the refusals below could come from
    // the builder's bytes instead of the changed number.
    ASSERT_TRUE(Parse(good));
    for (const auto& c : cases) {
        EXPECT_FALSE(Parse(c.file)) << c.what;
    }
}

}  // namespace
