// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "graphics/Palette.h"
#include "graphics/PixelRows.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace graphics {

// A bitmap in memory. Rows are counted from the top; each row starts on a 4-byte
// boundary (stride() bytes per row) and holds pixels in the layout of its format.
// 1, 4 and 8-bit bitmaps carry a palette; 1 and 4-bit rows keep the leftmost pixel
// in the most significant bits of a byte.
//
// A Device bitmap is what a screen copy gives: its pixels are laid out as the
// display keeps them, which deviceDepth() names: 32 (blue, green, red, unused),
// 24 (blue, green, red), 16 (5-6-5) or 15 (5-5-5, in 16 bits).
class Bitmap {
public:
    Bitmap() = default;
    // A bitmap of the given size and format; pixels are zero.
    Bitmap(int width, int height, PixelFormat format, int deviceDepth = 32);

    // Gives the bitmap a new size and format. The pixel memory is kept and reused when
    // it is large enough, so that a bitmap reused for captures of the same size does
    // not touch fresh memory. The pixels' content is unspecified afterwards unless
    // zeroFill is set.
    void reset(int width, int height, PixelFormat format, int deviceDepth = 32, bool zeroFill = true);

    // Makes the bitmap empty (0 x 0); its format is kept.
    void clear() noexcept;

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    bool empty() const noexcept { return width_ <= 0 || height_ <= 0; }
    PixelFormat pixelFormat() const noexcept { return format_; }
    int deviceDepth() const noexcept { return deviceDepth_; }
    // Bits per pixel of the row layout (a Device bitmap answers its device depth).
    int bitsPerPixel() const noexcept;
    std::size_t stride() const noexcept { return stride_; }

    // Changes the pixel format, converting the pixels in place. Any format converts
    // to Bits24 (palette formats through their palette, deeper formats by dropping or
    // widening bits). An empty bitmap takes any format. Other conversions raise
    // EInvalidGraphicOperation. Setting the current format does nothing.
    void setPixelFormat(PixelFormat format);

    // The address of a row, row 0 being the top. Raises EInvalidGraphicOperation
    // "Scan line index out of range" outside 0 .. height - 1.
    std::uint8_t* scanLine(int row);
    const std::uint8_t* scanLine(int row) const;

    const Palette& palette() const noexcept { return palette_; }
    void setPalette(Palette palette);

    // The pixel memory, rows from the top, stride() bytes each.
    std::uint8_t* bits() noexcept { return pixels_.data(); }
    const std::uint8_t* bits() const noexcept { return pixels_.data(); }

private:
    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = PixelFormat::Device;
    int deviceDepth_ = 32;
    std::size_t stride_ = 0;
    std::vector<std::uint8_t> pixels_;
    Palette palette_;
};

// Bytes per row for the given width and bits per pixel, padded to a multiple of 4.
std::size_t bitmapStride(int width, int bitsPerPixel) noexcept;

// The row layout of a bitmap, and one of its rows (0 = top) as blue, green, red bytes
// (PixelRows.h).
inline RowLayout rowLayout(const Bitmap& bitmap) noexcept
{
    return rowLayout(bitmap.pixelFormat(), bitmap.deviceDepth());
}
inline void bitmapRowToBgr(const Bitmap& bitmap, RowLayout layout, int row, std::uint8_t* dst)
{
    rowToBgr(layout, bitmap.scanLine(row), dst, bitmap.width(), bitmap.palette());
}

} // namespace graphics
