#pragma once

#include <cstdint>

// The VCL's file-mode word: an open mode in the low four bits and a share mode in bits 4 to 7,
// or fmCreate on its own.
enum : std::uint16_t {
    fmCreate = 0xFFFF,
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareCompat = 0x0000,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
};
