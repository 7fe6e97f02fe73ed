#pragma once

#include <string>

// EUC-JP bytes as Shift_JIS bytes, by the arithmetic that maps JIS X 0208 between the two
// encodings (no tables). Half-width katakana lose their 0x8E prefix; ASCII stays; a lead byte at
// the very end is dropped. JIS X 0212 (0x8F and two bytes) gets no treatment of its own: 0x8F and
// the next byte are mapped as one pair. Raises nothing.
std::string EucJpToShiftJis(const std::string& text);
