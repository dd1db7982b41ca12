// SPDX-License-Identifier: GPL-3.0-or-later
#include "graphics/Bitmap.h"
#include "graphics/Exceptions.h"
#include "tests/graphics/PillowOracle.h"
#include "tests/support/BmpImage.h"

#include <gtest/gtest.h>

#include <cstring>

using graphics::Bitmap;
using graphics::PixelFormat;
using namespace testsupport;

namespace {

// Fills every pixel byte with a pattern that depends on its position.
void fillPattern(Bitmap& bmp)
{
    // Bytes of a row that hold pixels, without the padding: 13 pixels of 1 bit give (13 + 7) / 8 =
    // 2.
    const std::size_t used = (std::size_t(bmp.width()) * bmp.bitsPerPixel() + 7) / 8;
    for (int y = 0; y < bmp.height(); ++y)
        for (std::size_t i = 0; i < used; ++i)
            bmp.scanLine(y)[i] = std::uint8_t(i * 31 + y * 17 + 5);
    if (bmp.bitsPerPixel() <= 8) {
        // One entry for each value an index can take (2, 16 or 256), so no pixel of the pattern
        // points beyond the palette.
        graphics::Palette palette(std::size_t(1) << bmp.bitsPerPixel());
        for (std::size_t i = 0; i < palette.size(); ++i)
            palette[i] = {std::uint8_t(i * 3), std::uint8_t(255 - i), std::uint8_t(i * 7)};
        bmp.setPalette(palette);
    }
}

// The picture as RGB bytes row by row from the top, as Pillow reports it.
std::vector<std::uint8_t> asRgb(Bitmap copy)
{
    // The bitmap came in by value, so the caller's one keeps its format and palette for later
    // checks.
    copy.setPixelFormat(PixelFormat::Bits24);
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < copy.height(); ++y)
        for (int x = 0; x < copy.width(); ++x) {
            const std::uint8_t* p = copy.scanLine(y) + 3 * x;
            // Rows hold blue, green, red; the order is turned round here.
            rgb.insert(rgb.end(), {p[2], p[1], p[0]});
        }
    return rgb;
}

// Reads a little-endian 32-bit field. There is no bounds check: the caller makes sure that at + 3
// is inside the vector.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    // The top byte is widened to unsigned first, because as an int a value of 0x80 or more would
    // be shifted into the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

} // namespace

TEST(BmpImageTest, SavedHeaderHasTheStandardLayout)
{
    Bitmap bmp(3, 2, PixelFormat::Device, 32);
    std::vector<std::uint8_t> out;
    testsupport::saveBmpImage(bmp, out);
    // 14 bytes of file header, 40 of info header and two rows of 12 bytes without padding. ASSERT,
    // because the checks below index into the vector.
    ASSERT_EQ(out.size(), 54u + 3 * 2 * 4);
    EXPECT_EQ(out[0], 'B');
    EXPECT_EQ(out[1], 'M');
    // Offset 2 holds the file size, 10 the start of the pixels, 14 the size of the info header, 18
    // and 22 the width and height.
    EXPECT_EQ(le32(out, 2), out.size());
    EXPECT_EQ(le32(out, 10), 54u);
    EXPECT_EQ(le32(out, 14), 40u);
    EXPECT_EQ(le32(out, 18), 3u);
    EXPECT_EQ(le32(out, 22), 2u); // positive: bottom-up
    EXPECT_EQ(out[28], 32);
    // Compression 0 means plain rows; offset 34 holds the size of the pixel data and 46 the number
    // of colours used.
    EXPECT_EQ(le32(out, 30), 0u);
    EXPECT_EQ(le32(out, 34), 24u);
    EXPECT_EQ(le32(out, 46), 0u);

    Bitmap b8(3, 1, PixelFormat::Bits8);
    b8.setPalette({{1, 2, 3}, {4, 5, 6}});
    // The vector still holds the first image; saving replaces it, so the offsets below count from
    // the start again.
    testsupport::saveBmpImage(b8, out);
    EXPECT_EQ(le32(out, 46), 2u);
    // Two palette entries of four bytes stand between the headers and the pixels, which therefore
    // start at 62.
    EXPECT_EQ(le32(out, 10), 54u + 8);
    EXPECT_EQ(out[54], 3); // blue, green, red, 0
    EXPECT_EQ(out[56], 1);

    Bitmap empty;
    // Filled beforehand to show that saving an empty bitmap clears the vector rather than leaving
    // it alone.
    out.assign(5, 1);
    testsupport::saveBmpImage(empty, out);
    EXPECT_TRUE(out.empty());
}

// Every format survives a save and a load; Pillow reads the same picture we do.
TEST(BmpImageTest, RoundTripAndPillowAgreeForEveryDepth)
{
    TempDir dir;
    // The third member is the format expected after loading: the file stores a bit depth and no
    // Device format, so Device comes back as the fixed format of the same depth.
    struct Case {
        PixelFormat format;
        int depth;
        PixelFormat loaded;
    };
    const Case cases[] = {
        {PixelFormat::Bits1, 32, PixelFormat::Bits1},   {PixelFormat::Bits4, 32, PixelFormat::Bits4},
        {PixelFormat::Bits8, 32, PixelFormat::Bits8},   {PixelFormat::Bits15, 32, PixelFormat::Bits15},
        {PixelFormat::Bits16, 32, PixelFormat::Bits16}, {PixelFormat::Bits24, 32, PixelFormat::Bits24},
        {PixelFormat::Bits32, 32, PixelFormat::Bits32}, {PixelFormat::Device, 32, PixelFormat::Bits32},
        {PixelFormat::Device, 16, PixelFormat::Bits16}, {PixelFormat::Device, 15, PixelFormat::Bits15},
        {PixelFormat::Device, 24, PixelFormat::Bits24},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // 13 pixels leave padding at the end of the row at every depth except 32, for instance 39
        // bytes padded to 40 at 24 bits.
        Bitmap bmp(13, 5, c.format, c.depth);
        fillPattern(bmp);
        std::vector<std::uint8_t> image;
        testsupport::saveBmpImage(bmp, image);

        Bitmap loaded;
        testsupport::loadBmpImage(loaded, image);
        EXPECT_EQ(loaded.pixelFormat(), c.loaded);
        // Size mismatches end the test here, before the pixels are compared.
        ASSERT_EQ(loaded.width(), 13);
        ASSERT_EQ(loaded.height(), 5);
        EXPECT_EQ(loaded.palette(), bmp.palette());
        const std::vector<std::uint8_t> expected = asRgb(bmp);
        EXPECT_EQ(asRgb(loaded), expected);

        // The depth is tested as well as the format because a Device case shows its 15 or 16 bits
        // only there. Without Pillow the round trip above is still checked.
        if (pillowAvailable() && c.format != PixelFormat::Bits15 && c.format != PixelFormat::Bits16 &&
            c.depth != 15 && c.depth != 16) {
            // Pillow scales 16-bit channels differently (v * 255 / 31); it checks the
            // other depths pixel for pixel.
            const auto file = dir.path() / ("f" + std::to_string(n) + ".bmp");
            writeFileBytes(file, image);
            const auto decoded = pillowDecode(file);
            // The optional must hold a picture before it is dereferenced below.
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(decoded->width, 13);
            EXPECT_EQ(decoded->height, 5);
            EXPECT_EQ(decoded->rgb, expected);
        }
        // Numbers the case in failure messages and keeps the file names apart.
        ++n;
    }
}

// 16-bit files: Pillow reads the same channel values, before widening, as we do.
TEST(BmpImageTest, PillowReadsSixteenBitFilesWithTheSameChannels)
{
    if (!pillowAvailable())
        GTEST_SKIP() << "Pillow not available";
    TempDir dir;
    for (PixelFormat format : {PixelFormat::Bits15, PixelFormat::Bits16}) {
        Bitmap bmp(7, 3, format);
        fillPattern(bmp);
        std::vector<std::uint8_t> image;
        testsupport::saveBmpImage(bmp, image);
        const auto file = dir.path() / "sixteen.bmp";
        writeFileBytes(file, image);
        const auto decoded = pillowDecode(file);
        ASSERT_TRUE(decoded.has_value());
        const std::vector<std::uint8_t> ours = asRgb(bmp);
        // The loop indexes both vectors with the same i, so they must be equally long.
        ASSERT_EQ(decoded->rgb.size(), ours.size());
        // Both are monotonic widenings of the same 5 or 6-bit value: the top bits agree.
        for (std::size_t i = 0; i < ours.size(); ++i) {
            // Every third byte from index 1 is green, which has six bits in the 16-bit layout; the
            // other channels have five. Five-bit 16 becomes 132 here and 131 in Pillow, and both
            // give 16 after the shift by 3.
            const int keep = (format == PixelFormat::Bits16 && i % 3 == 1) ? 6 : 5;
            EXPECT_EQ(ours[i] >> (8 - keep), decoded->rgb[i] >> (8 - keep)) << i;
        }
    }
}

TEST(BmpImageTest, LoadsFilesMadeByPillow)
{
    if (!pillowAvailable())
        GTEST_SKIP() << "Pillow not available";
    TempDir dir;
    struct Case {
        const char* expression;
        PixelFormat format;
    };
    // The byte counts fit the sizes: 5 * 4 * 3 = 60 for RGB, two packed bytes for each of three
    // rows of 11 one-bit pixels, and 6 * 2 = 12 grey values.
    const Case cases[] = {
        {"Image.frombytes('RGB', (5, 4), bytes(range(60)))", PixelFormat::Bits24},
        {"Image.frombytes('RGB', (5, 4), bytes(range(60))).quantize(7)", PixelFormat::Bits8},
        {"Image.frombytes('1', (11, 3), bytes([0xA5, 0x40, 0x3C, 0x80, 0xFF, 0xE0]))", PixelFormat::Bits1},
        {"Image.frombytes('L', (6, 2), bytes(range(0, 240, 20)))", PixelFormat::Bits8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        const auto file = dir.path() / "made.bmp";
        // Each case writes to the same path, so after a failed save the checks would read the
        // previous case's file.
        ASSERT_TRUE(pillowMake(c.expression, file, "BMP"));
        Bitmap bmp;
        testsupport::loadBmpImage(bmp, readFileBytes(file));
        EXPECT_EQ(bmp.pixelFormat(), c.format);
        // Pillow reads back the file rather than the expression being trusted for the colours,
        // since quantize may change them.
        const auto decoded = pillowDecode(file);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(bmp.width(), decoded->width);
        EXPECT_EQ(bmp.height(), decoded->height);
        EXPECT_EQ(asRgb(bmp), decoded->rgb);
    }
}

TEST(BmpImageTest, TopDownImagesAndColoursUsed)
{
    // The first pixel of each row is set to 1, 2 or 3 from the top, which makes the row order
    // visible after loading.
    Bitmap source(2, 3, PixelFormat::Bits8);
    source.setPalette(graphics::Palette(256));
    for (int y = 0; y < 3; ++y)
        source.scanLine(y)[0] = std::uint8_t(y + 1);
    std::vector<std::uint8_t> image;
    testsupport::saveBmpImage(source, image);
    // Colours used 0 means a full table of 256.
    image[46] = 0;
    Bitmap bmp;
    testsupport::loadBmpImage(bmp, image);
    EXPECT_EQ(bmp.palette().size(), 256u);
    EXPECT_EQ(bmp.scanLine(0)[0], 1);

    // Flip to top-down: negative height, rows stored top first.
    std::vector<std::uint8_t> topDown = image;
    const std::int32_t minus3 = -3;
    // Offset 22 is the height field; the copy relies on a little-endian machine.
    std::memcpy(topDown.data() + 22, &minus3, 4);
    Bitmap flipped;
    testsupport::loadBmpImage(flipped, topDown);
    // The sign only gives the row order; the bitmap reports a positive height. The stored rows are
    // 3, 2, 1, as saved bottom-up, so reading them top first puts 3 in row 0 and 1 in row 2.
    EXPECT_EQ(flipped.height(), 3);
    EXPECT_EQ(flipped.scanLine(0)[0], 3);
    EXPECT_EQ(flipped.scanLine(2)[0], 1);
}

TEST(BmpImageTest, MalformedImagesFailAndLeaveTheBitmapUnchanged)
{
    Bitmap source(4, 4, PixelFormat::Bits24);
    std::vector<std::uint8_t> good;
    testsupport::saveBmpImage(source, good);

    // Copies the good image and changes one byte, so a failure can be tied to that one field.
    auto patched = [&](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> b = good;
        b[at] = value;
        return b;
    };
    // The good image has 54 + 4 * 12 = 102 bytes, so a pixel offset of 255 lies past its end. Byte
    // 21 is the top byte of the width, where 0x80 sets the sign bit.
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        std::vector<std::uint8_t>(good.begin(), good.begin() + 20),
        std::vector<std::uint8_t>(good.begin(), good.end() - 1), // truncated pixels
        patched(0, 'X'),                                         // signature
        patched(28, 7),                                          // bit count
        patched(30, 1),                                          // RLE compression
        patched(26, 2),                                          // planes
        patched(21, 0x80),                                       // negative width
        patched(10, 0xFF),                                       // pixel offset past the end
        patched(14, 0xFF),                                       // header size
    };
    for (std::size_t i = 0; i < bad.size(); ++i) {
        // Differs from the image in size and format and carries a marker byte, so a load that
        // changed the bitmap before failing would be noticed.
        Bitmap bmp(2, 2, PixelFormat::Bits32);
        bmp.scanLine(1)[0] = 42;
        EXPECT_THROW(testsupport::loadBmpImage(bmp, bad[i]), graphics::EInvalidGraphic) << i;
        EXPECT_EQ(bmp.width(), 2);
        EXPECT_EQ(bmp.pixelFormat(), PixelFormat::Bits32);
        EXPECT_EQ(bmp.scanLine(1)[0], 42);
    }
}

// Damaged headers either load or fail with EInvalidGraphic; nothing reads past the
// image (the sanitizer build checks that).
TEST(BmpImageTest, RandomlyDamagedHeadersNeverReadOutOfBounds)
{
    std::vector<std::vector<std::uint8_t>> seeds;
    // 1 and 8 bits bring a palette into the file, 16 and 24 bits do not.
    for (PixelFormat f : {PixelFormat::Bits1, PixelFormat::Bits8, PixelFormat::Bits16, PixelFormat::Bits24}) {
        Bitmap bmp(5, 3, f);
        fillPattern(bmp);
        seeds.emplace_back();
        testsupport::saveBmpImage(bmp, seeds.back());
    }
    // A fixed start value gives the same damage on each run, so a failing round can be repeated.
    std::uint32_t state = 99;
    auto next = [&state] {
        // Unsigned arithmetic wraps at 32 bits. The low byte is dropped because the low bits of
        // such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        // Takes the seeds in turn, 750 rounds each, and damages a copy so that the seed stays
        // intact.
        std::vector<std::uint8_t> image = seeds[std::size_t(round) % seeds.size()];
        // One to four bytes change, all within the first 70: the 54 header bytes and the start of
        // the palette or pixels.
        const int changes = 1 + int(next() % 4);
        for (int i = 0; i < changes; ++i)
            image[next() % std::min<std::size_t>(image.size(), 70)] = std::uint8_t(next());
        // About one round in four also cuts the image short, to between 0 and size - 1 bytes.
        if (next() % 4 == 0)
            image.resize(next() % image.size());
        Bitmap bmp;
        try {
            testsupport::loadBmpImage(bmp, image);
            ++loaded;
            // Converting reads the pixels and palette of what was loaded, so a size or index that
            // does not match the memory is exercised too. An exception of an unrelated type is not
            // caught and fails the test.
            Bitmap copy = bmp;
            copy.setPixelFormat(PixelFormat::Bits24);
        } catch (const graphics::EInvalidGraphic&) {
        }
    }
    // At least one damaged image has to load, otherwise the conversion above would never have run.
    EXPECT_GT(loaded, 0);
}
