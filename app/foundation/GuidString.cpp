/*
 * Produces GUIDs and identifier texts. MakeGuidString asks CreateGuid, which uses the replacement
 * source if one is set and the system's random generator otherwise; if that answers false, the
 * text is built from clock and rand() instead.
 */
#include "app/foundation/GuidString.h"

#include <uuid/uuid.h>
#include <mutex>

#include "platform/crt/Rand.h"
#include "platform/text/Format.h"
#include "platform/time/Clock.h"

namespace {

bool SystemGuid(TGuid& guid) {
    uuid_t bytes;
    uuid_generate_random(bytes);
    // The text form reads the first three fields as big-endian numbers.
    guid.Data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
                 static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    guid.Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    guid.Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
    // This source does not fail, so the clock text arises only when a replacement answers false.
    return true;
}

std::mutex sourceMutex;
std::function<bool(TGuid&)> source;

}  // namespace

bool CreateGuid(TGuid& guid) {
    std::function<bool(TGuid&)> current;
    {
        // The source is copied under the lock and called outside it, so it may itself call
        // SetGuidSourceForTesting without deadlock, and replacing it cannot destroy a function
        // still running.
        std::lock_guard lock(sourceMutex);
        current = source;
    }
    return current ? current(guid) : SystemGuid(guid);
}

std::wstring MakeGuidString() {
    TGuid g;
    if (CreateGuid(g)) {
        return platform::Format(L"%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.Data1, g.Data2, g.Data3,
                                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                                g.Data4[7]);
    }
    // One reading of the clock, so that date and time cannot straddle midnight.
    const platform::SystemTime t = platform::GetClock().LocalNow();
    // Milliseconds and the random number are hexadecimal, the rest decimal: 255 ms prints as
    // "00ff". The text has 29 characters, not 36.
    return platform::Format(L"%04d%02d%02d-%02d%02d%02d-%04x-%08x", t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second,
                            t.Milliseconds, platform::CrtRand());
}

void SetGuidSourceForTesting(std::function<bool(TGuid&)> replacement) {
    std::lock_guard lock(sourceMutex);
    source = std::move(replacement);
}
