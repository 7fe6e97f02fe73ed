#pragma once

#include <cstdint>

#include "platform/time/FileTime.h"
#include "platform/vcl/DateTime.h"

// Conversions between UTC, local time, Unix seconds and file times. Local time follows the C
// library's zone rules (TZ) for the date converted, with milliseconds kept.

// Raise Exception "UTCをローカル時刻に変換出来ません。" / "ローカル時刻をUTCに変換出来ません。" for a value
// outside the years 1601 to 30827.
TDateTime UtcToLocal(TDateTime utc);
TDateTime LocalToUtc(TDateTime local);

// 1970-01-01 plus the seconds, no zone change: 0 gives 25569.
TDateTime UnixTimeToDateTime(std::int64_t seconds);

// The file time in local time; 0 for a zero file time (no date) or one past the year 9999.
// 1970-01-01 is a date like any other.
TDateTime FileTimeToLocalDateTime(const FILETIME& time);
