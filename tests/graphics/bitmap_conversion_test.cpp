// SPDX-License-Identifier: GPL-3.0-or-later
#include "graphics/Bitmap.h"
#include "graphics/Exceptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using graphics::Bitmap;
using graphics::PixelFormat;
using graphics::Rgb;

namespace {

// Holds one pixel in the byte order that 24-bit rows use in memory. The defaulted == compares the
// three channels at once, so one EXPECT_EQ covers a whole pixel.
struct Bgr {
    std::uint8_t b, g, r;
    friend bool operator==(const Bgr&, const Bgr&) = default;
};

// Reads three bytes per pixel, so it fits only a bitmap that is already 24-bit. The tests call it
// after setPixelFormat; x is not checked against the width.
Bgr pixel24(const Bitmap& bmp, int x, int y)
{
    const std::uint8_t* p = bmp.scanLine(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

// Stores the low byte first: 0xF800 becomes the bytes 00 F8. Works for the 15-bit layout too,
// which also takes two bytes per pixel.
void put16(Bitmap& bmp, int x, int y, std::uint16_t v)
{
    bmp.scanLine(y)[2 * x] = std::uint8_t(v);
    bmp.scanLine(y)[2 * x + 1] = std::uint8_t(v >> 8);
}

} // namespace

TEST(BitmapTest, NewBitmapHasAlignedZeroedRows)
{
    Bitmap bmp(3, 2, PixelFormat::Bits24);
    // Three pixels need 9 bytes, and rows are padded to a multiple of four, hence 12.
    EXPECT_EQ(bmp.stride(), 12u);
    EXPECT_EQ(bmp.bitsPerPixel(), 24);
    EXPECT_EQ(bmp.scanLine(1) - bmp.scanLine(0), 12);
    for (int y = 0; y < 2; ++y)
        for (std::size_t i = 0; i < bmp.stride(); ++i)
            EXPECT_EQ(bmp.scanLine(y)[i], 0);
    // The stride is the row's bits rounded up to whole 32-bit words. 33 pixels of 1 bit need two
    // words, so 8 bytes; 9 pixels of 4 bits are 36 bits, again 8; 1000 pixels of 24 bits are
    // exactly 3000 bytes and get no padding.
    EXPECT_EQ(graphics::bitmapStride(3, 8), 4u);
    EXPECT_EQ(graphics::bitmapStride(3, 24), 12u);
    EXPECT_EQ(graphics::bitmapStride(1, 1), 4u);
    EXPECT_EQ(graphics::bitmapStride(0, 8), 0u);
    EXPECT_EQ(graphics::bitmapStride(1000, 24), 3000u);
    EXPECT_EQ(graphics::bitmapStride(33, 1), 8u);
    EXPECT_EQ(graphics::bitmapStride(9, 4), 8u);
    // For Device the depth comes from the fourth argument.
    EXPECT_EQ(Bitmap(5, 1, PixelFormat::Device, 16).bitsPerPixel(), 16);
    EXPECT_EQ(Bitmap(5, 1, PixelFormat::Device, 15).stride(), 12u);
}

TEST(BitmapTest, ScanLineOutsideTheRowsFails)
{
    Bitmap bmp(4, 10, PixelFormat::Bits8);
    // Row 9 is the last of ten; the loop below takes the nearest row outside each end.
    EXPECT_NO_THROW(bmp.scanLine(9));
    for (int row : {-1, 10}) {
        try {
            bmp.scanLine(row);
            FAIL() << row;
        } catch (const graphics::EInvalidGraphicOperation& e) {
            EXPECT_STREQ(e.what(), "Scan line index out of range");
        }
    }
    // A default-constructed bitmap has no rows, so even row 0 is out of range.
    const Bitmap empty;
    EXPECT_THROW(empty.scanLine(0), graphics::EInvalidGraphicOperation);
}

TEST(BitmapTest, ResetReusesMemoryForSameOrSmallerSizes)
{
    // Takes 64 * 64 * 4 = 16384 bytes, the size that the later resets have to fit into.
    Bitmap bmp(64, 64, PixelFormat::Bits32);
    const std::uint8_t* before = bmp.bits();
    bmp.scanLine(0)[0] = 7;
    // Needs only 96 * 64 = 6144 bytes, so the same block must serve.
    bmp.reset(32, 64, PixelFormat::Bits24, 32, false);
    EXPECT_EQ(bmp.bits(), before);
    // Back to the full 16384 bytes: the pointer stays the same only if the smaller reset kept the
    // whole block. The last argument asks for zeroed pixels, which the check of the first byte,
    // set to 7 earlier, relies on.
    bmp.reset(64, 64, PixelFormat::Device, 32, true);
    EXPECT_EQ(bmp.bits(), before);
    EXPECT_EQ(bmp.scanLine(0)[0], 0);
    bmp.clear();
    EXPECT_TRUE(bmp.empty());
    // Clearing drops the picture but keeps the pixel format.
    EXPECT_EQ(bmp.pixelFormat(), PixelFormat::Device);
    EXPECT_THROW(bmp.reset(-1, 4, PixelFormat::Bits24), graphics::EInvalidGraphicOperation);
    EXPECT_THROW(bmp.reset(4, 4, PixelFormat::Device, 12), graphics::EInvalidGraphicOperation);
}

TEST(BitmapTest, ThirtyTwoBitsTo24KeepsThePictureAndDropsTheFourthByte)
{
    // Device at depth 32 has the same four-byte pixels as Bits32, so both must give the same
    // result.
    for (PixelFormat format : {PixelFormat::Bits32, PixelFormat::Device}) {
        Bitmap bmp(5, 3, format, 32);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                std::uint8_t* p = bmp.scanLine(y) + 4 * x;
                p[0] = std::uint8_t(x * 10 + y);
                p[1] = std::uint8_t(100 + x);
                p[2] = std::uint8_t(200 + y);
                // 0xEE is 238, a value that none of the other three channels takes here, so a
                // fourth byte that slipped into the result would show.
                p[3] = 0xEE;
            }
        bmp.setPixelFormat(PixelFormat::Bits24);
        EXPECT_EQ(bmp.pixelFormat(), PixelFormat::Bits24);
        // Rows shrink from 20 bytes to 16 (15 used), so row 2 moves from offset 40 to offset 32.
        EXPECT_EQ(bmp.stride(), 16u);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(pixel24(bmp, x, y),
                          (Bgr{std::uint8_t(x * 10 + y), std::uint8_t(100 + x), std::uint8_t(200 + y)}));
    }
}

TEST(BitmapTest, Device24IsAlready24Bits)
{
    Bitmap bmp(2, 2, PixelFormat::Device, 24);
    // Byte 3 is the blue channel of the second pixel.
    bmp.scanLine(1)[3] = 9;
    bmp.setPixelFormat(PixelFormat::Bits24);
    EXPECT_EQ(pixel24(bmp, 1, 1), (Bgr{9, 0, 0}));
}

// 16-bit layouts widen each channel by repeating its top bits: 0 -> 0, max -> 255.
TEST(BitmapTest, SixteenAndFifteenBitsWidenToEightBitsPerChannel)
{
    // The depth matters only for Device; the Bits15 and Bits16 cases pass 32 and must still be
    // read as two-byte pixels.
    struct Case {
        PixelFormat format;
        int depth;
        std::uint16_t value;
        Bgr expected;
    };
    // In the Device 16 case, red 16 is 10000 in five bits and widens to 10000100 = 132, while
    // green 32 is 100000 in six bits and widens to 10000010 = 130.
    const Case cases[] = {
        {PixelFormat::Bits16, 32, 0xF800, {0, 0, 255}},
        {PixelFormat::Bits16, 32, 0x07E0, {0, 255, 0}},
        {PixelFormat::Bits16, 32, 0x001F, {255, 0, 0}},
        {PixelFormat::Bits16, 32, 0x0841, {8, 8, 8}}, // r=1 g=2 b=1
        {PixelFormat::Device, 16, (16 << 11) | (32 << 5) | 16, {132, 130, 132}},
        {PixelFormat::Bits15, 32, 0x7C00, {0, 0, 255}},
        {PixelFormat::Bits15, 32, 0x03E0, {0, 255, 0}},
        {PixelFormat::Bits15, 32, 0x8000 | 0x001F, {255, 0, 0}}, // the top bit is unused
        {PixelFormat::Device, 15, (1 << 10) | (16 << 5) | 31, {255, 132, 8}},
    };
    for (const Case& c : cases) {
        Bitmap bmp(3, 2, c.format, c.depth);
        // Uses the last pixel of the last row, so the row offset counts as well; pixel (0, 0)
        // stays zero and must come out black.
        put16(bmp, 2, 1, c.value);
        bmp.setPixelFormat(PixelFormat::Bits24);
        EXPECT_EQ(pixel24(bmp, 2, 1), c.expected) << std::hex << c.value;
        EXPECT_EQ(pixel24(bmp, 0, 0), (Bgr{0, 0, 0}));
    }
}

TEST(BitmapTest, PaletteFormatsConvertThroughTheirPalette)
{
    // Entries are red, green, blue, while pixel24 gives blue first: entry 3 reads back as {30, 20,
    // 10}.
    const graphics::Palette palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
    // 8 bits: index 200 lies beyond the palette and becomes black.
    Bitmap b8(3, 2, PixelFormat::Bits8);
    b8.setPalette(palette);
    b8.scanLine(0)[0] = 3;
    b8.scanLine(0)[1] = 1;
    b8.scanLine(1)[2] = 200;
    b8.setPixelFormat(PixelFormat::Bits24);
    EXPECT_EQ(pixel24(b8, 0, 0), (Bgr{30, 20, 10}));
    EXPECT_EQ(pixel24(b8, 1, 0), (Bgr{0, 255, 0}));
    // This pixel was never set, so it holds index 0, which is red.
    EXPECT_EQ(pixel24(b8, 2, 0), (Bgr{0, 0, 255}));
    EXPECT_EQ(pixel24(b8, 2, 1), (Bgr{0, 0, 0}));
    // A 24-bit bitmap has no use for the palette, and the conversion drops it.
    EXPECT_TRUE(b8.palette().empty());

    // 4 bits: the leftmost pixel in the high nibble.
    Bitmap b4(3, 1, PixelFormat::Bits4);
    b4.setPalette(palette);
    // 0x21 holds index 2 for pixel 0 and index 1 for pixel 1; the high nibble of the next byte
    // gives pixel 2 its index 3.
    b4.scanLine(0)[0] = 0x21;
    b4.scanLine(0)[1] = 0x30;
    b4.setPixelFormat(PixelFormat::Bits24);
    EXPECT_EQ(pixel24(b4, 0, 0), (Bgr{255, 0, 0}));
    EXPECT_EQ(pixel24(b4, 1, 0), (Bgr{0, 255, 0}));
    EXPECT_EQ(pixel24(b4, 2, 0), (Bgr{30, 20, 10}));

    // 1 bit: the leftmost pixel in the top bit; row 1 in a later row.
    Bitmap b1(10, 2, PixelFormat::Bits1);
    b1.setPalette({{0, 0, 0}, {255, 255, 255}});
    // 0x81 sets pixels 0 and 7; 0x40 in the second byte sets pixel 8 + 1 = 9.
    b1.scanLine(0)[0] = 0x81;
    b1.scanLine(0)[1] = 0x40;
    b1.scanLine(1)[0] = 0x01;
    b1.setPixelFormat(PixelFormat::Bits24);
    for (int x = 0; x < 10; ++x) {
        const bool white = x == 0 || x == 7 || x == 9;
        EXPECT_EQ(pixel24(b1, x, 0).r, white ? 255 : 0) << x;
    }
    EXPECT_EQ(pixel24(b1, 7, 1).r, 255);
    EXPECT_EQ(pixel24(b1, 0, 1).r, 0);
}

TEST(BitmapTest, OnlyConversionsTo24BitsAreSupported)
{
    Bitmap bmp(2, 2, PixelFormat::Bits24);
    EXPECT_THROW(bmp.setPixelFormat(PixelFormat::Bits8), graphics::EInvalidGraphicOperation);
    EXPECT_THROW(bmp.setPixelFormat(PixelFormat::Bits32), graphics::EInvalidGraphicOperation);
    // The refused conversions must leave the format as it was.
    EXPECT_EQ(bmp.pixelFormat(), PixelFormat::Bits24);
    Bitmap empty;
    // With no pixels to convert, the new format is simply taken over.
    empty.setPixelFormat(PixelFormat::Bits8);
    EXPECT_EQ(empty.pixelFormat(), PixelFormat::Bits8);
    EXPECT_THROW(bmp.setPalette(graphics::Palette(257)), graphics::EInvalidGraphicOperation);
}

// A large 32-bit bitmap converted in place matches a conversion done pixel by pixel.
TEST(BitmapTest, LargeInPlaceConversionsMatchPixelByPixel)
{
    // Rows shrink from 1204 to 904 bytes for the 32-bit bitmap and grow from 304 to 904 for the
    // 8-bit one, so source and destination overlap in opposite directions.
    const int w = 301, h = 77;
    Bitmap b32(w, h, PixelFormat::Bits32);
    Bitmap b8(w, h, PixelFormat::Bits8);
    graphics::Palette grey(256);
    for (int i = 0; i < 256; ++i)
        grey[i] = Rgb{std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2)};
    b8.setPalette(grey);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b32.scanLine(y) + 4 * x;
            p[0] = std::uint8_t(x * 7 + y);
            p[1] = std::uint8_t(x ^ y);
            p[2] = std::uint8_t(y * 3);
            // Wraps at 256, so the indexes run through the whole palette: x = 300, y = 76 gives
            // 680, stored as 168.
            b8.scanLine(y)[x] = std::uint8_t(x + y * 5);
        }
    b32.setPixelFormat(PixelFormat::Bits24);
    b8.setPixelFormat(PixelFormat::Bits24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // ASSERT stops at the first wrong pixel instead of reporting up to 23177 of them.
            ASSERT_EQ(pixel24(b32, x, y),
                      (Bgr{std::uint8_t(x * 7 + y), std::uint8_t(x ^ y), std::uint8_t(y * 3)}));
            const Rgb& c = grey[std::uint8_t(x + y * 5)];
            ASSERT_EQ(pixel24(b8, x, y), (Bgr{c.blue, c.green, c.red}));
        }
}
