// SPDX-License-Identifier: GPL-3.0-or-later
#include "graphics/PixelRows.h"

#include "graphics/LittleEndian.h"

#include <cstring>

namespace graphics {

// Maps a pixel format to a row layout, then reads rows by that layout. rowLayout() settles the
// Device case from the display depth, so rowLayoutBits() and rowToBgr() need only the layout.
// rowToBgr() looks palette indices up and widens 15 and 16-bit channels, while rgb565RowTo555()
// stays in 16-bit words. No state is kept and no buffer size is checked: the caller supplies rows
// long enough for width.
RowLayout rowLayout(PixelFormat format, int deviceDepth) noexcept
{
    switch (format) {
    case PixelFormat::Device:
        switch (deviceDepth) {
        case 1:
            return RowLayout::Indices1;
        case 4:
            return RowLayout::Indices4;
        case 8:
            return RowLayout::Indices8;
        case 15:
            return RowLayout::Rgb555;
        case 16:
            return RowLayout::Rgb565;
        case 24:
            return RowLayout::Bgr24;
        case 32:
            return RowLayout::Bgrx32;
        default:
            return RowLayout::None;
        }
    case PixelFormat::Bits1:
        return RowLayout::Indices1;
    case PixelFormat::Bits4:
        return RowLayout::Indices4;
    case PixelFormat::Bits8:
        return RowLayout::Indices8;
    case PixelFormat::Bits15:
        return RowLayout::Rgb555;
    case PixelFormat::Bits16:
        return RowLayout::Rgb565;
    case PixelFormat::Bits24:
        return RowLayout::Bgr24;
    case PixelFormat::Bits32:
        return RowLayout::Bgrx32;
    // Custom shares the None answer below with values outside the enumeration; with no default
    // here, a compiler can warn when a new format lacks a case.
    case PixelFormat::Custom:
        break;
    }
    return RowLayout::None;
}

int rowLayoutBits(RowLayout layout) noexcept
{
    switch (layout) {
    case RowLayout::Indices1:
        return 1;
    case RowLayout::Indices4:
        return 4;
    case RowLayout::Indices8:
        return 8;
    case RowLayout::Rgb555:
    case RowLayout::Rgb565:
        return 16;
    case RowLayout::Bgr24:
        return 24;
    case RowLayout::Bgrx32:
        return 32;
    case RowLayout::None:
        break;
    }
    return 0;
}

void rowToBgr(RowLayout layout, const std::uint8_t* src, std::uint8_t* dst, int width, const Palette& palette)
{
    // The bounds test covers short and empty palettes: an 8-bit row can hold index 255 whatever
    // the palette's size.
    auto putIndex = [&palette](unsigned index, std::uint8_t* out) {
        if (index < palette.size()) {
            const Rgb& c = palette[index];
            out[0] = c.blue;
            out[1] = c.green;
            out[2] = c.red;
        } else {
            out[0] = out[1] = out[2] = 0;
        }
    };
    switch (layout) {
    case RowLayout::Indices1:
        // Pixel 0 is bit 7 of its byte: x = 10 reads byte 1 and shifts by 7 - 2 = 5.
        for (int x = 0; x < width; ++x)
            putIndex((src[x >> 3] >> (7 - (x & 7))) & 1u, dst + 3 * x);
        break;
    case RowLayout::Indices4:
        // Even pixels sit in the high half: for byte 0xA3, x = 0 gives index 10 and x = 1 gives 3.
        for (int x = 0; x < width; ++x)
            putIndex((x & 1) ? (src[x >> 1] & 0x0Fu) : (src[x >> 1] >> 4), dst + 3 * x);
        break;
    case RowLayout::Indices8:
        for (int x = 0; x < width; ++x)
            putIndex(src[x], dst + 3 * x);
        break;
    case RowLayout::Rgb555:
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = readLe16(src + 2 * x);
            dst[3 * x] = widen5(v & 31u);
            dst[3 * x + 1] = widen5((v >> 5) & 31u);
            dst[3 * x + 2] = widen5((v >> 10) & 31u);
        }
        break;
    case RowLayout::Rgb565:
        for (int x = 0; x < width; ++x) {
            // Green has six bits here, so red starts at bit 11 rather than 10: 0xF800 gives blue
            // 0, green 0 and red 31, widened to 255.
            const std::uint32_t v = readLe16(src + 2 * x);
            dst[3 * x] = widen5(v & 31u);
            dst[3 * x + 1] = widen6((v >> 5) & 63u);
            dst[3 * x + 2] = widen5((v >> 11) & 31u);
        }
        break;
    case RowLayout::Bgr24:
        std::memcpy(dst, src, std::size_t(width) * 3);
        break;
    case RowLayout::Bgrx32:
        // Four bytes per store, each overwriting the spare byte of the one before; the
        // last pixel goes byte by byte so that nothing lands past the row.
        for (int x = 0; x + 1 < width; ++x)
            std::memcpy(dst + 3 * x, src + 4 * x, 4);
        if (width > 0) {
            dst[3 * (width - 1)] = src[4 * (width - 1)];
            dst[3 * (width - 1) + 1] = src[4 * (width - 1) + 1];
            dst[3 * (width - 1) + 2] = src[4 * (width - 1) + 2];
        }
        break;
    // Nothing is written, so dst keeps its former bytes.
    case RowLayout::None:
        break;
    }
}

void rgb565RowTo555(const std::uint8_t* src, std::uint8_t* dst, int width) noexcept
{
    for (int x = 0; x < width; ++x) {
        const std::uint32_t v = readLe16(src + 2 * x);
        // The shift moves red and green down one bit, and the mask 0x7FE0 drops green's lowest
        // bit, which would otherwise land on blue's top bit: 0x0020, green 1, becomes 0.
        putLe16(dst + 2 * x, ((v >> 1) & 0x7FE0u) | (v & 0x1Fu));
    }
}

} // namespace graphics
