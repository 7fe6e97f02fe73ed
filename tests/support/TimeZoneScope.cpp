/*
 * Follows both changes of TZ with tzset, so that the C library takes them up.
 */
#include "tests/support/TimeZoneScope.h"

#include <ctime>

TimeZoneScope::TimeZoneScope(const std::string& zone) : tz_(std::in_place, "TZ", zone) { tzset(); }

TimeZoneScope::~TimeZoneScope() {
    // Must come before tzset, which reads TZ as it then stands.
    tz_.reset();
    tzset();
}
