#include "tests/support/TimeZoneScope.h"

#include <cstdlib>
#include <ctime>

TimeZoneScope::TimeZoneScope(const std::string& zone) {
    if (const char* tz = std::getenv("TZ")) previous_ = tz;
    Use(zone);
}

TimeZoneScope::~TimeZoneScope() {
    if (previous_) setenv("TZ", previous_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

void TimeZoneScope::Use(const std::string& zone) {
    setenv("TZ", zone.c_str(), 1);
    tzset();
}
