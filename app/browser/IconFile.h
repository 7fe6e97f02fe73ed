#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The first image of a Windows icon file (".ico"), when it is a 32-bit or 24-bit one.
struct TIconBitmap {
    int Width = 0;
    int Height = 0;
    // Width × Height values 0xAARRGGBB, rows from the top: a 32-bit image keeps its alpha, a 24-bit
    // one is opaque, and the pixels its 1-bit mask sets get alpha 0.
    std::vector<std::uint32_t> Pixels;
};

// Decodes the bytes of an icon file. Nothing for fewer than 38 bytes, a header other than an icon's
// (reserved 0, type 1, at least one image, one plane, 32 or 24 bits per pixel), an image that
// reaches past the file by its directory entry, a bitmap header of another bit count, a width or a
// pixel height (half the header's height) of 0 or less, or a bitmap header, colour table, colour
// rows or mask rows that do not lie wholly inside the bytes. The bytes come from web servers.
std::optional<TIconBitmap> DecodeIconFile(std::span<const std::uint8_t> bytes);
