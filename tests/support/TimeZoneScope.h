#pragma once

#include <optional>
#include <string>

#include "tests/support/ScopedEnv.h"

// Sets TZ for the scope and makes the C library read it; the zone in use before comes back at
// the end.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const std::string& zone);
    ~TimeZoneScope();
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    std::optional<ScopedEnv> tz_;
};
