/*
 * Checks the decoding of icon files, first through files on disk and then directly on bytes in
 * memory. Most tests describe an icon, let IconBytes build it, write it to a scratch folder and
 * compare the pixels LoadIconFileAsBitmap returns. The last test hands altered copies of one good
 * icon to DecodeIconFile, with a single fault in each. The expected pixels are ARGB values from
 * the top row down, the same order in which the icons are described.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "app/browser/FaviconManager.h"
#include "app/browser/IconFile.h"
#include "app/foundation/MemoryImage.h"
#include "platform/text/Encoding.h"
#include "tests/app/browser/IconBytes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitingFifo.h"

namespace {

class IconFileTest : public testing::Test {
protected:
    // Writes to the same path each time, and the file stays there afterwards, so a test can read
    // it again in another way.
    std::optional<QImage> Load(const std::string& bytes) {
        WriteTextFile(Path(), bytes);
        return LoadIconFileAsBitmap(platform::Utf8ToWide(Path()));
    }
    std::string Path() const { return folder / "icon.ico"; }

    ScratchFolder folder;
};

// Goes row by row from the top, so the result compares directly with the pixels of an IconSpec.
std::vector<QRgb> Pixels(const QImage& image) {
    std::vector<QRgb> pixels;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) pixels.push_back(image.pixel(x, y));
    }
    return pixels;
}

TEST_F(IconFileTest, A32BitIconKeepsItsAlphaAndItsMaskedPixelsBecomeTransparent) {
    const std::optional<QImage> image =
        Load(IconBytes({.pixels = {0x80FF0000, 0xFF00FF00, 0x400000FF, 0xC0123456}, .masked = {3}}));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format(), QImage::Format_ARGB32);
    // The masked pixel loses only its alpha: 0xC0123456 becomes 0x00123456 with its colour kept.
    EXPECT_EQ(Pixels(*image), (std::vector<QRgb>{0x80FF0000, 0xFF00FF00, 0x400000FF, 0x00123456}));
}

// Nine pixels a row: the colour rows are padded (27 bytes to 28) and the mask reaches its second byte.
TEST_F(IconFileTest, A24BitIconIsOpaqueExceptWhereTheMaskIsSet) {
    std::vector<std::uint32_t> colours;
    // Each pixel has its own colour, up to 0x00213141 for the last, so a shifted or swapped pixel
    // would show.
    for (std::uint32_t i = 0; i < 18; ++i) colours.push_back(0x00102030 + i * 0x00010101);
    const std::optional<QImage> image =
        Load(IconBytes({.width = 9, .bits = 24, .pixels = colours, .masked = {0, 8, 9}}));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), QSize(9, 2));
    // Pixel 8 is the ninth of the first row, held in the mask's second byte, and pixel 9 starts
    // the second row.
    std::vector<QRgb> expected;
    for (std::uint32_t i = 0; i < 18; ++i)
        expected.push_back((i == 0 || i == 8 || i == 9 ? 0 : 0xFF000000) | colours[i]);
    EXPECT_EQ(Pixels(*image), expected);
}

// The three masks of a bit-field bitmap lead the colour table; the pixels are taken as stored.
TEST_F(IconFileTest, ABitFieldsIconStartsItsRowsTwelveBytesLater) {
    const std::vector<std::uint32_t> colours{0xFF112233, 0x80445566, 0x01778899, 0xFFAABBCC};
    const std::optional<QImage> image = Load(IconBytes({.compression = 3, .pixels = colours}));
    ASSERT_TRUE(image);
    EXPECT_EQ(Pixels(*image), colours);
}

TEST_F(IconFileTest, BottomUpAndTopDownRowsBothComeOutUpright) {
    for (const bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        // The description is the same for both row orders; only the order in the file differs, so
        // the results must be equal.
        const std::vector<std::uint32_t> rows{0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
        const std::optional<QImage> image =
            Load(IconBytes({.width = 1, .height = 3, .topDown = topDown, .pixels = rows}));
        ASSERT_TRUE(image);
        EXPECT_EQ(Pixels(*image), rows);
    }
}

// An icon of another depth is left to the ordinary picture readers, which decode it.
TEST_F(IconFileTest, An8BitIconIsRefusedAndThenReadAsAPlainPicture) {
    // The assertion also leaves the file in place for the picture reader below.
    ASSERT_FALSE(Load(IconBytes({.bits = 8, .pixels = {1, 1, 1, 1}, .palette = {0x000000, 0xFF0000}})));
    const TMemoryImage picture(platform::Utf8ToWide(Path()));
    ASSERT_FALSE(picture.Image.isNull());
    // Index 1 is red in the palette, and the ordinary reader returns it opaque.
    EXPECT_EQ(picture.Image.pixel(1, 1), 0xFFFF0000);
}

TEST_F(IconFileTest, AFileThatCannotBeReadIsRefused) {
    EXPECT_FALSE(LoadIconFileAsBitmap(platform::Utf8ToWide(folder / "missing.ico")));
    // The path of a folder, which exists but has no bytes to read.
    EXPECT_FALSE(LoadIconFileAsBitmap(platform::Utf8ToWide(folder.path())));
}

TEST_F(IconFileTest, AFileOfMoreThanOneMebibyteOrNoRegularFileIsNotRead) {
    const std::string icon = IconBytes({.pixels = {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00}});
    // Zeros after the image fill the file up to exactly 1 MiB; they do not stop the icon from
    // loading. One byte more is refused.
    ASSERT_TRUE(Load(icon + std::string(1024 * 1024 - icon.size(), '\0'))) << "1 MiB is read";
    EXPECT_FALSE(Load(icon + std::string(1024 * 1024 - icon.size() + 1, '\0')));

    const std::string zero = folder / "zero.ico";
    // The device reports no size and never ends, so the limit on the size alone would not stop a
    // read.
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    EXPECT_FALSE(LoadIconFileAsBitmap(platform::Utf8ToWide(zero)));
    const WaitingFifo fifo(folder / "fifo.ico");
    EXPECT_FALSE(LoadIconFileAsBitmap(platform::Utf8ToWide(folder / "fifo.ico")));
    EXPECT_EQ(fifo.WaitedReaders(), 0);
}

// The decoder sees exactly the file's bytes, so that AddressSanitizer reports any read past them.
TEST(IconFileDecodeTest, RefusesWhatIsNoIconOrReachesPastTheFile) {
    const std::string good = IconBytes({.pixels = {1, 2, 3, 4}});
    // 22 bytes of directory, 40 of bitmap header, 16 for four pixels of 4 bytes, and 8 for two
    // mask rows padded to 4 bytes each.
    ASSERT_EQ(good.size(), 22u + 40 + 16 + 8);
    struct Change {
        std::size_t offset;
        std::uint64_t value;
        int size;
    };
    // Each case starts again from the good icon, so a refusal comes from its own changes alone.
    // Offsets written as 22 + n are fields of the bitmap header.
    const auto changed = [&](std::initializer_list<Change> changes) {
        std::string file = good;
        for (const Change& change : changes) PutLittleEndian(file, change.offset, change.value, change.size);
        return file;
    };
    // Several values are chosen to overflow careless arithmetic: 0x40000000 colours of 4 bytes
    // make 2^32 bytes, which is 0 in 32 bits, and the most negative height has no positive
    // counterpart. In the last case 12 bytes of masks push the end from 86 to 98.
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"37 bytes", good.substr(0, 37)},
        {"8 bits per pixel", IconBytes({.bits = 8, .pixels = {0, 0, 0, 0}, .palette = {0}})},
        {"reserved word", changed({{0, 1, 2}})},
        {"a cursor", changed({{2, 2, 2}})},
        {"no image", changed({{4, 0, 2}})},
        {"two planes", changed({{10, 2, 2}})},
        {"16 bits in the directory", changed({{12, 16, 2}})},
        {"image past the file by the directory", changed({{14, 1000, 4}})},
        {"bitmap header past the file", changed({{14, 0, 4}, {18, 60, 4}})},
        {"16 bits in the bitmap header", changed({{22 + 14, 16, 2}})},
        {"width 0", changed({{22 + 4, 0, 4}})},
        {"negative width", changed({{22 + 4, std::uint32_t(-2), 4}})},
        {"pixel height 0", changed({{22 + 8, 1, 4}})},
        {"rows past the file", changed({{22 + 8, 200, 4}})},
        {"top-down rows past the file", changed({{22 + 8, std::uint32_t(-200), 4}})},
        {"height of the most negative number", changed({{22 + 8, 0x80000000u, 4}})},
        {"the widest width", changed({{22 + 4, 0x7FFFFFFF, 4}})},
        {"colour table past the file", changed({{22 + 32, 0x40000000, 4}})},
        {"the largest colour table", changed({{22 + 32, 0xFFFFFFFF, 4}})},
        {"bit-field masks that push the mask past the file", changed({{22 + 16, 3, 4}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Copied to a vector because a std::string has a zero byte after its end, which would hide
        // a read one byte too far.
        const std::vector<std::uint8_t> bytes(c.file.begin(), c.file.end());
        EXPECT_FALSE(DecodeIconFile(bytes));
    }
    const std::vector<std::uint8_t> exact(good.begin(), good.end());
    // The unchanged icon decodes from the same kind of buffer, so the refusals above are not due
    // to the way the bytes are passed.
    EXPECT_TRUE(DecodeIconFile(exact));
}

}  // namespace
