#include "platform/time/UnixTime.h"

#include <chrono>

namespace platform {

std::int64_t UnixTime(const SystemTime& utc) {
    using namespace std::chrono;
    const sys_days day = year{utc.Year} / month{static_cast<unsigned>(utc.Month)} / static_cast<unsigned>(utc.Day);
    const auto time = day + hours{utc.Hour} + minutes{utc.Minute} + seconds{utc.Second};
    return time.time_since_epoch().count();
}

std::int64_t UnixTimeNow() { return UnixTime(GetClock().UtcNow()); }

}  // namespace platform
