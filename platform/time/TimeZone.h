#pragma once

#include <optional>

#include "platform/time/Clock.h"

// Calendar times moved between UTC and the local zone by the C library's rules (TZ) for that very
// date, so a summer date gets summer time whatever today is. Milliseconds pass unchanged.
// nullopt for fields that name no time, a year outside 1601 to 30827 (the span the program's
// time records hold), or a time the C library cannot convert.
namespace platform {

std::optional<SystemTime> UtcToLocalTime(const SystemTime& utc);
// A local time that a clock change skips or repeats gets the C library's choice of offset.
std::optional<SystemTime> LocalToUtcTime(const SystemTime& local);

}  // namespace platform
