/*
 * Turns the bytes of an icon file into rows of ARGB pixels, using its first directory entry only.
 * DecodeIconFile works through the nested headers from the outside in, and each stage checks that
 * the next one lies inside the bytes before reading it. Read itself checks nothing, so this order
 * of tests and reads must be kept. Once the row check has passed, the pixel loop needs no further
 * bounds tests.
 */
#include "app/browser/IconFile.h"

#include <cstdlib>

#include "platform/text/LittleEndian.h"

namespace {

constexpr std::size_t kMinimumFileSize = 38;
constexpr std::size_t kBitmapHeaderSize = 40;
constexpr std::uint32_t kBitFields = 3;

template <class T>
T Read(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    return platform::ReadLittleEndian<T>(reinterpret_cast<const char*>(bytes.data() + offset));
}

}  // namespace

std::optional<TIconBitmap> DecodeIconFile(std::span<const std::uint8_t> bytes) {
    const std::uint64_t size = bytes.size();
    if (size < kMinimumFileSize) return std::nullopt;
    // The file header and the first directory entry.
    if (Read<std::uint16_t>(bytes, 0) != 0 || Read<std::uint16_t>(bytes, 2) != 1 ||
        Read<std::uint16_t>(bytes, 4) == 0 || Read<std::uint16_t>(bytes, 10) != 1) {
        return std::nullopt;
    }
    const std::uint16_t entryBits = Read<std::uint16_t>(bytes, 12);
    if (entryBits != 32 && entryBits != 24) return std::nullopt;
    const std::uint64_t imageSize = Read<std::uint32_t>(bytes, 14);
    const std::uint64_t imageOffset = Read<std::uint32_t>(bytes, 18);
    // Both sums are made in 64 bits from 32-bit fields, so they cannot wrap; the second one covers
    // the header reads below, which end 36 bytes into it.
    if (size < imageOffset + imageSize || size < imageOffset + kBitmapHeaderSize) return std::nullopt;

    // The bitmap header of the image.
    const std::int32_t width = Read<std::int32_t>(bytes, imageOffset + 4);
    const std::int32_t headerHeight = Read<std::int32_t>(bytes, imageOffset + 8);
    const std::uint16_t bits = Read<std::uint16_t>(bytes, imageOffset + 14);
    const std::uint32_t compression = Read<std::uint32_t>(bytes, imageOffset + 16);
    const std::uint64_t coloursUsed = Read<std::uint32_t>(bytes, imageOffset + 32);
    if (bits != 32 && bits != 24) return std::nullopt;
    const std::uint64_t bytesPerPixel = bits / 8;
    // The height covers the colour image and the mask; a negative one stores the rows top-down.
    const bool topDown = headerHeight < 0;
    // Widened before halving and negating, so that even the lowest 32-bit value has a positive
    // counterpart; -64 gives 32 rows.
    const std::int64_t height = std::llabs(std::int64_t{headerHeight} / 2);
    if (width <= 0 || height <= 0) return std::nullopt;

    std::uint64_t colourTable = coloursUsed * 4;
    if (compression == kBitFields) colourTable += bytesPerPixel * 3;
    // Rows are padded to whole 4-byte units: at 24 bits, 33 pixels need 99 bytes and take 100, and
    // their mask row takes 8.
    const std::uint64_t colourRowBytes = ((std::uint64_t(width) * bits + 31) / 32) * 4;
    const std::uint64_t maskRowBytes = ((std::uint64_t(width) + 31) / 32) * 4;
    const std::uint64_t colourStart = imageOffset + kBitmapHeaderSize + colourTable;
    // Every row of both parts must lie inside the file; divided rather than multiplied, so that no
    // product of the header's numbers can wrap.
    if (colourStart > size || std::uint64_t(height) > (size - colourStart) / (colourRowBytes + maskRowBytes)) {
        return std::nullopt;
    }
    const std::uint64_t maskStart = colourStart + std::uint64_t(height) * colourRowBytes;

    TIconBitmap bitmap;
    bitmap.Width = width;
    bitmap.Height = static_cast<int>(height);
    // The row check bounds this too, since each pixel takes at least 3 bytes of the file.
    bitmap.Pixels.reserve(std::size_t(width) * std::size_t(height));
    for (std::int64_t y = 0; y < height; ++y) {
        // Of 32 bottom-up rows, the top one (y = 0) is stored row 31.
        const std::uint64_t stored = topDown ? y : height - 1 - y;
        const std::uint64_t colourRow = colourStart + stored * colourRowBytes;
        const std::uint64_t maskRow = maskStart + stored * maskRowBytes;
        for (std::int32_t x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 10 is bit 5 of byte 1.
            const bool masked = (bytes[maskRow + x / 8] >> (7 - x % 8)) & 1;
            const std::uint64_t pixel = colourRow + x * bytesPerPixel;
            std::uint32_t argb;
            if (bits == 32) {
                // Blue, green, red, alpha in memory: the little-endian value is already ARGB.
                argb = Read<std::uint32_t>(bytes, pixel);
                if (masked) argb &= 0x00FFFFFF;
            } else {
                argb = (masked ? 0u : 0xFF000000u) | std::uint32_t(bytes[pixel + 2]) << 16 |
                       std::uint32_t(bytes[pixel + 1]) << 8 | bytes[pixel];
            }
            bitmap.Pixels.push_back(argb);
        }
    }
    return bitmap;
}
