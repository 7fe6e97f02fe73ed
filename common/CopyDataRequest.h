#pragma once

#include <cstdint>
#include <string>

// The request the Scheduler sends the main window as copy-data: 12 packed little-endian bytes,
// a 32-bit record size that holds 12, then the 64-bit row id. The copy-data kind tells which
// table the id belongs to.
struct TCopyDataRequest {
    std::uint32_t size = 12;
    std::int64_t id = 0;
};

// Run the favourite search of that `schedules` row.
inline constexpr std::uint64_t kCopyDataRunSchedule = 1;
// Record the reservation of that `liverec` row.
inline constexpr std::uint64_t kCopyDataRecordLive = 2;

std::string EncodeCopyDataRequest(const TCopyDataRequest& request);
// The record as far as the bytes reach: a field byte that did not arrive reads as 0, and bytes
// beyond the 12 are ignored. The caller checks the size field.
TCopyDataRequest DecodeCopyDataRequest(const std::string& bytes);
