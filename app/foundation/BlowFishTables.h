#pragma once

#include <cstdint>

// The published initial contents of the Blowfish subkeys and substitution boxes.
extern const std::uint32_t kBlowFishInitialSubkeys[18];
extern const std::uint32_t kBlowFishInitialBoxes[4][256];
