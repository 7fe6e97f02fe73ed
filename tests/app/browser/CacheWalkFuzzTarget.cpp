// Writes one well-formed entry file of the engine's disk cache around a fuzzed key and header
// block, and walks the cache folder with TUrlCacheWalk as the browser-cache viewer does, copying
// the body. The input is the key, a line break, then the header block's lines (the status line
// first), each ended by a line break. Passing the entry over is fine; a crash, undefined
// behaviour, a copy outside its folder, a time past the file time's range or a wrong body is a
// finding. The cache and temporary folders are a private folder of the run's own.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "app/browser/BrowserCacheFolder.h"
#include "app/browser/UrlCacheWalk.h"
#include "app/foundation/TempFolder.h"
#include "platform/time/FileTime.h"
#include "tests/support/CacheEntryBytes.h"
#include "tests/support/ScratchFolder.h"

namespace {

const std::string kBody = "FLV\x01\x05";

// A fresh folder that holds the cache and the temporary folder of the run, gone at its end: the
// folder object removes it when the statics are destroyed, by its own path.
void UsePrivateFolders() {
    static const ScratchFolder root;
    static const bool ready = [] {
        const std::filesystem::path folder = root.path();
        std::filesystem::create_directories(folder / "cache");
        std::filesystem::create_directories(folder / "runtime");
        std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);
        setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
        setenv("TMPDIR", folder.c_str(), 1);
        return true;
    }();
    static_cast<void>(ready);
}

void CheckTime(const FILETIME& time) {
    if (platform::FileTimeTicks(time) > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        std::abort();
    }
    platform::FileTimeToSystemTime(time);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    UsePrivateFolders();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t keyEnd = input.find('\n');
    if (keyEnd == std::string::npos) return 0;
    CacheEntrySpec spec;
    spec.key = input.substr(0, keyEnd);
    // The whole block as one "status line": its own line breaks become the block's separators.
    spec.statusLine = input.substr(keyEnd + 1);
    for (char& c : spec.statusLine) {
        if (c == '\n') c = '\0';
    }
    spec.body = kBody;
    const std::string file = WriteCacheEntry(BrowserCacheFolder(), spec);

    TUrlCacheWalk walk;
    if (!walk.Open()) std::abort();
    TUrlCacheEntry entry;
    if (walk.Next(entry)) {
        const std::string copies = std::string(GetAppTempFolder()) + "BrowserCache/";
        const std::string local(entry.LocalFileName);
        const std::string hash = CacheEntryFileName(spec.key).substr(0, 16);
        if (entry.Size != kBody.size() || !local.starts_with(copies + hash + "/") ||
            local.find('/', copies.size() + hash.size() + 1) != std::string::npos) {
            std::abort();
        }
        CheckTime(entry.LastModifiedTime);
        CheckTime(entry.ExpireTime);
        CheckTime(entry.LastSyncTime);
        if (walk.CopyBody([] { return false; }) != TUrlCacheWalk::TCopyResult::Copied) std::abort();
        std::ifstream copy(local, std::ios::binary);
        if (std::string(std::istreambuf_iterator<char>(copy), {}) != kBody) std::abort();
        if (walk.Next(entry)) std::abort();
        std::filesystem::remove_all(copies);
    }
    std::filesystem::remove(file);
    return 0;
}
