#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Windows icon files built byte by byte: one image, its bitmap header at offset 22, then the colour
// table, the colour rows and the 1-bit mask rows, each row padded to 4 bytes.
struct IconSpec {
    int width = 2;
    int height = 2;  // in pixels: the bitmap header holds twice this (negative when top-down)
    int bits = 32;   // in the directory entry and the bitmap header
    bool topDown = false;
    std::uint32_t compression = 0;  // 3: bit fields, whose three masks lead the colour table
    // ARGB values, top row first; with 8 bits, indices into `palette`.
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB; its size is the header's colours used
    // Pixels whose mask bit is set, as y * width + x.
    std::vector<int> masked;
};

std::string IconBytes(const IconSpec& spec);

// Writes `value` at byte `offset` of `file` as a little-endian number of `size` bytes.
void PutLittleEndian(std::string& file, std::size_t offset, std::uint64_t value, int size);
