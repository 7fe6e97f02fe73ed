/*
 * Builds the bytes of a one-image icon file from a description, so that tests can vary depth, row
 * order, masks and palette without stored files. The colour table and the rows are made first,
 * because the directory in front has to state the size of the finished image. PutLittleEndian then
 * lets a test damage single fields of the result.
 */
#include "tests/app/browser/IconBytes.h"

#include <algorithm>

#include "platform/text/LittleEndian.h"

namespace {

void Pad(std::string& row) {
    while (row.size() % 4) row.push_back('\0');
}

}  // namespace

// Overwrites and never extends, so offset + size must lie within the file, and size must not
// exceed 8. The value 1000 in 4 bytes becomes E8 03 00 00.
void PutLittleEndian(std::string& file, std::size_t offset, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) file[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string IconBytes(const IconSpec& spec) {
    using platform::AppendLittleEndian;
    std::string table;
    if (spec.compression == 3) {
        for (std::uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu}) {
            AppendLittleEndian(table, mask);
            // Cuts each mask to the bytes of one pixel: nothing at 32 bits, one byte at 24.
            table.resize(table.size() - (4 - spec.bits / 8));
        }
    }
    for (std::uint32_t colour : spec.palette) AppendLittleEndian(table, colour);

    std::string colourRows, maskRows;
    for (int row = 0; row < spec.height; ++row) {
        // Bottom-up files store the last row first: with height 3, file row 0 is picture row 2.
        const int y = spec.topDown ? row : spec.height - 1 - row;
        std::string colours, mask((spec.width + 7) / 8, '\0');
        for (int x = 0; x < spec.width; ++x) {
            // at() throws when the description has fewer pixels than width times height.
            const std::uint32_t pixel = spec.pixels.at(std::size_t(y) * spec.width + x);
            if (spec.bits == 8) {
                colours.push_back(static_cast<char>(pixel));
            } else {
                AppendLittleEndian(colours, pixel);
                // Drops the highest byte, the alpha, and leaves blue, green, red.
                if (spec.bits == 24) colours.pop_back();
            }
            const int index = y * spec.width + x;
            if (std::find(spec.masked.begin(), spec.masked.end(), index) != spec.masked.end()) {
                // The leftmost pixel is the highest bit, so pixel 8 of a row sets 0x80 in the
                // second byte.
                mask[x / 8] = static_cast<char>(mask[x / 8] | (0x80 >> (x % 8)));
            }
        }
        Pad(colours);
        Pad(mask);
        colourRows += colours;
        maskRows += mask;
    }

    std::string image;
    AppendLittleEndian(image, std::uint32_t{40});
    AppendLittleEndian(image, std::int32_t{spec.width});
    // The doubled height counts the colour rows and the mask rows together.
    AppendLittleEndian(image, std::int32_t{spec.topDown ? -2 * spec.height : 2 * spec.height});
    AppendLittleEndian(image, std::uint16_t{1});
    AppendLittleEndian(image, static_cast<std::uint16_t>(spec.bits));
    AppendLittleEndian(image, spec.compression);
    AppendLittleEndian(image, std::uint32_t{0});                                 // image size
    AppendLittleEndian(image, std::uint64_t{0});                                 // resolution
    AppendLittleEndian(image, static_cast<std::uint32_t>(spec.palette.size()));  // colours used
    AppendLittleEndian(image, std::uint32_t{0});                                 // colours important
    image += table + colourRows + maskRows;

    std::string file;
    AppendLittleEndian(file, std::uint16_t{0});
    AppendLittleEndian(file, std::uint16_t{1});
    AppendLittleEndian(file, std::uint16_t{1});
    file.push_back(static_cast<char>(spec.width));
    file.push_back(static_cast<char>(spec.height));
    file.push_back('\0');  // colour count
    file.push_back('\0');
    AppendLittleEndian(file, std::uint16_t{1});
    AppendLittleEndian(file, static_cast<std::uint16_t>(spec.bits));
    AppendLittleEndian(file, static_cast<std::uint32_t>(image.size()));
    // The image starts right after the 6-byte header and the single 16-byte directory entry.
    AppendLittleEndian(file, std::uint32_t{22});
    return file + image;
}
