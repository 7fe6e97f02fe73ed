#pragma once

#include <ctime>

#include "platform/time/Clock.h"

// Moves between the C library's broken-down time and the program's calendar fields.
namespace platform {

SystemTime SystemTimeFromTm(const std::tm& tm, int milliseconds);
// tm_isdst is -1: the C library decides whether summer time applies.
std::tm TmFromSystemTime(const SystemTime& time);

}  // namespace platform
