// SPDX-License-Identifier: GPL-3.0-or-later
#include "graphics/Bitmap.h"

#include "graphics/Exceptions.h"
#include "graphics/PixelRows.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace graphics {

namespace {

// Holds a picture as rows of equal stride in one block of bytes, which grows when needed and is
// kept for later, smaller pictures. reset() fixes size, format and stride together,
// setPixelFormat() rewrites the rows in place as 24-bit, and scanLine() finds a row by multiplying
// its index by the stride. Either of the first two may move the block or change the stride, so row
// pointers must be fetched again afterwards.
bool isPaletteDepth(int bits)
{
    return bits == 1 || bits == 4 || bits == 8;
}

bool isValidDeviceDepth(int depth)
{
    return depth == 32 || depth == 24 || depth == 16 || depth == 15 || isPaletteDepth(depth);
}

// Bits per pixel of a format's rows; 0 for a format that has no layout of its own.
int layoutBits(PixelFormat format, int deviceDepth)
{
    return rowLayoutBits(rowLayout(format, deviceDepth));
}

} // namespace

std::size_t bitmapStride(int width, int bitsPerPixel) noexcept
{
    if (width <= 0 || bitsPerPixel <= 0)
        return 0;
    // Rows are rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words, so 16 bytes.
    return ((std::size_t(width) * std::size_t(bitsPerPixel) + 31) / 32) * 4;
}

Bitmap::Bitmap(int width, int height, PixelFormat format, int deviceDepth)
{
    reset(width, height, format, deviceDepth, true);
}

int Bitmap::bitsPerPixel() const noexcept
{
    return layoutBits(format_, deviceDepth_);
}

// Every check and the allocation come before the first member is assigned, so a call that throws
// leaves the bitmap's size, format and stride as they were.
void Bitmap::reset(int width, int height, PixelFormat format, int deviceDepth, bool zeroFill)
{
    if (width < 0 || height < 0)
        throw EInvalidGraphicOperation("Invalid bitmap size");
    if (format == PixelFormat::Device && !isValidDeviceDepth(deviceDepth))
        throw EInvalidGraphicOperation("Unsupported device depth");
    // If either side is zero both become zero, so an empty bitmap has one form. The format is
    // still stored.
    if (width == 0 || height == 0) {
        width = 0;
        height = 0;
    }
    const int bits = layoutBits(format, deviceDepth);
    if (bits == 0 && width > 0)
        throw EInvalidGraphicOperation("Unsupported pixel format");
    const std::size_t stride = bitmapStride(width, bits);
    // Dividing the maximum by the height tests for overflow without performing the multiplication
    // that would wrap.
    if (height > 0 && stride > std::numeric_limits<std::size_t>::max() / std::size_t(height))
        throw EOutOfMemory("Out of memory");
    const std::size_t size = stride * std::size_t(height);
    // The vector's size is the largest block used so far: a smaller bitmap reuses it
    // without touching fresh memory.
    if (size > pixels_.size()) {
        try {
            pixels_.resize(size);
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory("Out of memory");
        } catch (const std::length_error&) {
            throw EOutOfMemory("Out of memory");
        }
    }
    // Without zeroFill a reused block still shows bytes of the earlier picture, so the caller has
    // to write every row.
    if (zeroFill && size > 0)
        std::memset(pixels_.data(), 0, size);
    width_ = width;
    height_ = height;
    format_ = format;
    deviceDepth_ = deviceDepth;
    stride_ = stride;
    if (!isPaletteDepth(bits))
        palette_.clear();
}

// The pixel block, format and palette are kept; only the geometry goes, which is enough to make
// scanLine() reject every row.
void Bitmap::clear() noexcept
{
    width_ = 0;
    height_ = 0;
    stride_ = 0;
}

void Bitmap::setPixelFormat(PixelFormat format)
{
    if (format == format_)
        return;
    // With no pixels to convert any format is accepted; a bitmap with pixels can only be turned
    // into Bits24.
    if (empty()) {
        format_ = format;
        if (!isPaletteDepth(layoutBits(format, deviceDepth_)))
            palette_.clear();
        return;
    }
    if (format != PixelFormat::Bits24)
        throw EInvalidGraphicOperation("Unsupported pixel format conversion");

    const RowLayout from = rowLayout(format_, deviceDepth_);
    if (from == RowLayout::Bgr24) { // a 24-bit device bitmap has the same rows
        format_ = format;
        return;
    }
    const std::size_t oldStride = stride_;
    const std::size_t newStride = bitmapStride(width_, 24);
    const std::size_t newSize = newStride * std::size_t(height_);
    // Growing must happen before base is taken below, since resize() may move the block.
    if (newSize > pixels_.size()) {
        try {
            pixels_.resize(newSize);
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory("Out of memory");
        }
    }
    // Each row goes through a scratch row, so source and destination may overlap.
    // Growing rows are converted from the bottom up, shrinking ones from the top down,
    // so that no row is overwritten before it is read.
    thread_local std::vector<std::uint8_t> scratch;
    scratch.resize(newStride);
    std::uint8_t* base = pixels_.data();
    auto convertRow = [&](int y) {
        rowToBgr(from, base + std::size_t(y) * oldStride, scratch.data(), width_, palette_);
        std::memcpy(base + std::size_t(y) * newStride, scratch.data(), newStride);
    };
    // Going from 8 to 24 bits at width 4, the stride grows from 4 to 12: row 1 is written at byte
    // 12, where old row 3 began, so row 3 has to be converted earlier.
    if (newStride > oldStride) {
        for (int y = height_ - 1; y >= 0; --y)
            convertRow(y);
    } else {
        for (int y = 0; y < height_; ++y)
            convertRow(y);
    }
    format_ = format;
    stride_ = newStride;
    // Cleared only now because rowToBgr() needs the palette for each row it converts.
    palette_.clear();
}

std::uint8_t* Bitmap::scanLine(int row)
{
    if (row < 0 || row >= height_)
        throw EInvalidGraphicOperation("Scan line index out of range");
    return pixels_.data() + std::size_t(row) * stride_;
}

const std::uint8_t* Bitmap::scanLine(int row) const
{
    if (row < 0 || row >= height_)
        throw EInvalidGraphicOperation("Scan line index out of range");
    return pixels_.data() + std::size_t(row) * stride_;
}

void Bitmap::setPalette(Palette palette)
{
    // 256 is the number of colours an 8-bit index can address.
    if (palette.size() > 256)
        throw EInvalidGraphicOperation("Palette has more than 256 entries");
    palette_ = std::move(palette);
}

} // namespace graphics
