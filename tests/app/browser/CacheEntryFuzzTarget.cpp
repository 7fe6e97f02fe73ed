// Feeds arbitrary bytes to the reader of the engine's cache entry files as the disk cache could
// hold them. Refusing them is fine; a crash, a read outside the bytes or a hang is a finding, and
// so is an accepted entry whose key or body does not lie inside the file.
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "app/browser/CacheEntryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<TCacheEntryFile> entry = ParseCacheEntryFile({data, size});
    if (!entry) return 0;
    if (entry->BodyOffset < entry->Key.size() || entry->BodyOffset > size ||
        entry->BodySize > size - entry->BodyOffset) {
        std::abort();
    }
    return 0;
}
