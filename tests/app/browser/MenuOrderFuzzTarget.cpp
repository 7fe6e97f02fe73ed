// Feeds arbitrary bytes to the reader of Explorer's "MenuOrder" streams as the settings store could
// hold them. Refusing them is fine; a crash, a read outside the bytes or a hang is a finding, and
// so are more entries than the bytes can hold (each takes at least 10).
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "app/browser/MenuOrder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<std::vector<TMenuOrderEntry>> entries = ParseMenuOrder({data, size});
    if (entries && entries->size() * 10 > size) std::abort();
    return 0;
}
