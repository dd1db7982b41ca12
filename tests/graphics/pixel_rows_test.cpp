// SPDX-License-Identifier: GPL-3.0-or-later
// The row helpers every reader of bitmap rows goes through: the bitmap's own
// conversion, the JPG, PNG and BMP writers and the clipboard.

#include "graphics/PixelRows.h"

#include <gtest/gtest.h>

#include <vector>

using graphics::PixelFormat;
using graphics::RowLayout;

// Device bitmaps take the layout of the display's depth; a Device bitmap of a palette
// depth is read through its palette, never as 32-bit pixels past its rows' end.
TEST(PixelRowsTest, EveryFormatAndDeviceDepthHasItsLayoutAndWidth)
{
    struct Case {
        PixelFormat format;
        int depth;
        RowLayout layout;
        int bits;
    };
    const Case cases[] = {
        {PixelFormat::Device, 32, RowLayout::Bgrx32, 32}, {PixelFormat::Device, 24, RowLayout::Bgr24, 24},
        {PixelFormat::Device, 16, RowLayout::Rgb565, 16}, {PixelFormat::Device, 15, RowLayout::Rgb555, 16},
        {PixelFormat::Device, 8, RowLayout::Indices8, 8}, {PixelFormat::Device, 4, RowLayout::Indices4, 4},
        {PixelFormat::Device, 1, RowLayout::Indices1, 1}, {PixelFormat::Device, 12, RowLayout::None, 0},
        {PixelFormat::Bits1, 16, RowLayout::Indices1, 1}, {PixelFormat::Bits4, 16, RowLayout::Indices4, 4},
        {PixelFormat::Bits8, 16, RowLayout::Indices8, 8}, {PixelFormat::Bits15, 32, RowLayout::Rgb555, 16},
        {PixelFormat::Bits16, 15, RowLayout::Rgb565, 16}, {PixelFormat::Bits24, 16, RowLayout::Bgr24, 24},
        {PixelFormat::Bits32, 16, RowLayout::Bgrx32, 32}, {PixelFormat::Custom, 32, RowLayout::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << int(c.format) << " depth " << c.depth);
        EXPECT_EQ(graphics::rowLayout(c.format, c.depth), c.layout);
        EXPECT_EQ(graphics::rowLayoutBits(c.layout), c.bits);
    }
}

// Each layout's row as blue, green, red bytes, written into a buffer of exactly the
// row's size (the sanitizer build catches a store past it).
TEST(PixelRowsTest, RowsOfEveryLayoutReadAsBlueGreenRed)
{
    const graphics::Palette palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    struct Case {
        const char* name;
        RowLayout layout;
        int width;
        std::vector<std::uint8_t> row;
        std::vector<std::uint8_t> bgr;
    };
    const Case cases[] = {
        {"32 bits, spare byte dropped",
         RowLayout::Bgrx32,
         3,
         {1, 2, 3, 0xEE, 4, 5, 6, 0xEE, 7, 8, 9, 0xEE},
         {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"32 bits, one pixel", RowLayout::Bgrx32, 1, {1, 2, 3, 0xEE}, {1, 2, 3}},
        {"24 bits", RowLayout::Bgr24, 2, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        // 5-6-5: blue 31, green 63, red 31; then blue 1, green 2, red 3.
        {"5-6-5",
         RowLayout::Rgb565,
         4,
         {0x1F, 0x00, 0xE0, 0x07, 0x00, 0xF8, 0x41, 0x18},
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 8, 8, 24}},
        // 5-5-5: the top bit is unused; then blue 1, green 2, red 3.
        {"5-5-5",
         RowLayout::Rgb555,
         4,
         {0x1F, 0x80, 0xE0, 0x03, 0x00, 0x7C, 0x41, 0x0C},
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 8, 16, 24}},
        {"8-bit indices, one past the palette",
         RowLayout::Indices8,
         3,
         {2, 0, 3},
         {90, 80, 70, 30, 20, 10, 0, 0, 0}},
        {"4-bit indices, odd width",
         RowLayout::Indices4,
         3,
         {0x21, 0x0F},
         {90, 80, 70, 60, 50, 40, 30, 20, 10}},
        {"1-bit indices across a byte", RowLayout::Indices1, 10, {0xA0, 0x40}, {60, 50, 40, 30, 20, 10,
                                                                                60, 50, 40, 30, 20, 10,
                                                                                30, 20, 10, 30, 20, 10,
                                                                                30, 20, 10, 30, 20, 10,
                                                                                30, 20, 10, 60, 50, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> out(std::size_t(c.width) * 3, 0xCC);
        graphics::rowToBgr(c.layout, c.row.data(), out.data(), c.width, palette);
        EXPECT_EQ(out, c.bgr);
    }
}

// A plain 16-bit BMP holds 5-5-5: green keeps its top five bits, red and blue stay.
TEST(PixelRowsTest, FiveSixFiveRowsBecomeFiveFiveFive)
{
    const std::uint16_t from[] = {0x07E0, 0xFFFF, 0xF800, 0x001F, 0x0020, 0x0040, 0x0000, 0x8421};
    const std::uint16_t to[] = {0x03E0, 0x7FFF, 0x7C00, 0x001F, 0x0000, 0x0020, 0x0000, 0x4201};
    constexpr int n = 8;
    std::vector<std::uint8_t> src(2 * n), dst(2 * n);
    for (int i = 0; i < n; ++i) {
        src[std::size_t(2 * i)] = std::uint8_t(from[i]);
        src[std::size_t(2 * i + 1)] = std::uint8_t(from[i] >> 8);
    }
    graphics::rgb565RowTo555(src.data(), dst.data(), n);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(dst[std::size_t(2 * i)] | (dst[std::size_t(2 * i + 1)] << 8), to[i]) << std::hex << from[i];
}
