/*
 * Runs the cache-walking thread over a cache that a real page load has filled. The page's script
 * fetches six scripted files and changes its title once all have arrived. The test then polls the
 * cache folder until an entry for each file parses, since arrival in the page does not prove that
 * the entries are on disk. Only then does the walk start, and its reports are compared with the
 * served bodies by address and by bytes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/browser/BrowserCacheFolder.h"
#include "app/browser/CacheEntryFile.h"
#include "app/browser/ThreadEnumIECache.h"
#include "tests/app/ui/browser/BrowserTestEnvironment.h"
#include "tests/app/ui/browser/RecordingBrowser.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

const std::string kHost = "http://media.example.test";

// The keys of the entries the engine has finished writing.
std::set<std::string> CompleteKeys() {
    std::set<std::string> keys;
    // With an error code a folder that cannot be opened gives an end iterator instead of an
    // exception, so the result is an empty set and the caller polls again.
    std::error_code error;
    for (const auto& file : fs::directory_iterator(BrowserCacheFolder(), error)) {
        const std::string bytes = ReadTextFile(file.path().string());
        const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        // An entry that does not parse yet is passed over, not reported as a failure.
        if (const std::optional<TCacheEntryFile> entry = ParseCacheEntryFile(data)) keys.insert(entry->Key);
    }
    return keys;
}

// The cache reader over the cache the engine wrote: the page fetches six files, each cacheable
// for an hour, and the walk reports the four that look like videos, each copied byte for byte.
TEST(CacheReaderTest, TheWalkFindsTheVideosThePageFetched) {
    TestWeb().Reset();
    const struct {
        std::string path;
        std::string contentType;
        bool reported;
    } files[] = {
        {"/v/a.flv", "video/x-flv", true},
        {"/v/noext", "video/x-flv", true},
        {"/v/E.FLV", "application/octet-stream", true},
        {"/v/c.MPG", "application/octet-stream", true},
        {"/v/d.mov", "video/quicktime", false},
        {"/v/p.html", "text/html", false},
    };
    std::map<std::string, std::string> expected;
    std::string fetches;
    for (const auto& file : files) {
        std::string body;
        // Byte i is (i * 7 + path length) % 256. For "/v/a.flv", eight characters long, the body
        // begins 8, 15, 22, and it takes every byte value, zero included, so a copy made as text
        // would differ.
        for (int i = 0; i < 40000; ++i) body += static_cast<char>((i * 7 + file.path.size()) % 256);
        if (file.contentType == "text/html") body = "<html><body>" + std::string(5000, 'p') + "</body></html>";
        TestWeb().Script("media.example.test", file.path,
                         FixtureAnswer::Text(body, 200, file.contentType).With("Cache-Control", "max-age=3600"));
        if (file.reported) expected[kHost + file.path] = body;
        // Each fetch reads its body to the end before it counts as done. The comma left after the
        // last one is legal in a JavaScript array.
        fetches += "fetch('" + file.path + "').then(r => r.arrayBuffer()),";
    }
    TestWeb().Script("media.example.test", "/page.html",
                     FixtureAnswer::Text("<html><body><script>Promise.all([" + fetches +
                                         "]).then(() => { document.title = 'fetched'; });</script></body></html>"));
    RecordingBrowser page;
    page.Load(kHost + "/page.html");
    ASSERT_TRUE(WaitUntil([&page] { return page.title == L"fetched"; }));
    ASSERT_TRUE(WaitUntil([&files] {
        const std::set<std::string> keys = CompleteKeys();
        for (const auto& file : files) {
            if (!keys.contains("1/0/" + kHost + file.path)) return false;
        }
        return true;
    })) << "the engine wrote every entry";

    std::map<std::string, std::string> reported;
    int ended = 0;
    auto* thread = NewThread<TEnumIECacheThread>();
    // The thread frees itself at its end, so the pointer is not used after Start and the end is
    // learnt through OnTerminate.
    thread->FreeOnTerminate = true;
    thread->OnCacheEntry = [&reported](const TUrlCacheEntry& entry, TCacheItem&) {
        // Reading the bytes within the callback means that nothing here relies on the local file
        // outliving it.
        reported[entry.SourceUrlName] = ReadTextFile(std::string(entry.LocalFileName));
    };
    thread->OnTerminate = [&ended](TThread*) { ++ended; };
    thread->Start();
    ASSERT_TRUE(WaitUntil([&ended] { return ended == 1; }));
    // Equal counts, with each expected address found below, leave no room for a report of
    // "/v/d.mov" or "/v/p.html".
    EXPECT_EQ(reported.size(), expected.size());
    for (const auto& [url, body] : expected) {
        ASSERT_TRUE(reported.contains(url)) << url;
        EXPECT_TRUE(reported[url] == body) << url << ": the copy differs from the body served";
    }
}

}  // namespace
