// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one place that knows how a bitmap's rows are laid out and how to read them as
// blue, green, red bytes: the bitmap's own conversion, the capture writers and the
// clipboard all read rows through these. Below Bitmap.h, which adds the same for a bitmap.

#include "graphics/Palette.h"

#include <cstdint>

namespace graphics {

// Pixel formats, numbered as the encoder knows them.
enum class PixelFormat : std::uint8_t {
    Device = 0, // device-dependent: the layout of the display, see Bitmap::deviceDepth()
    Bits1 = 1,
    Bits4 = 2,
    Bits8 = 3,
    Bits15 = 4, // 5-5-5 in a little-endian 16-bit word, blue in the low bits
    Bits16 = 5, // 5-6-5 in a little-endian 16-bit word, blue in the low bits
    Bits24 = 6, // blue, green, red
    Bits32 = 7, // blue, green, red, unused
    Custom = 8,
};

// The layout of a row, with Device resolved to the layout the display gave.
enum class RowLayout : std::uint8_t { Indices1, Indices4, Indices8, Rgb555, Rgb565, Bgr24, Bgrx32, None };

// None for Custom and for a device depth no display has.
RowLayout rowLayout(PixelFormat format, int deviceDepth) noexcept;

// Bits per pixel of a layout (15-bit pixels take 16); 0 for None.
int rowLayoutBits(RowLayout layout) noexcept;

// Widens a 5 or 6-bit channel to 8 bits by repeating its top bits, so that 0 stays 0
// and the largest value becomes 255.
inline std::uint8_t widen5(unsigned v) noexcept
{
    return static_cast<std::uint8_t>((v << 3) | (v >> 2));
}
inline std::uint8_t widen6(unsigned v) noexcept
{
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// Writes width pixels of a row as blue, green, red bytes (3 * width at dst). Palette
// indices past the palette's end give black. dst must not overlap src.
void rowToBgr(RowLayout layout, const std::uint8_t* src, std::uint8_t* dst, int width,
              const Palette& palette);

// Rewrites width 5-6-5 pixels as 5-5-5 (the green channel loses its lowest bit), the
// layout a plain 16-bit BMP file holds.
void rgb565RowTo555(const std::uint8_t* src, std::uint8_t* dst, int width) noexcept;

} // namespace graphics
