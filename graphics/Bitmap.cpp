#include "graphics/Bitmap.h"

#include "graphics/Exceptions.h"
#include "graphics/LittleEndian.h"
#include "graphics/PixelRows.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace graphics {

namespace {

bool isPaletteDepth(int bits)
{
    return bits == 1 || bits == 4 || bits == 8;
}

bool isValidDeviceDepth(int depth)
{
    return depth == 32 || depth == 24 || depth == 16 || depth == 15 || isPaletteDepth(depth);
}

// Bits per pixel of a row layout; 0 for a format that has no layout of its own.
int layoutBits(PixelFormat format, int deviceDepth)
{
    switch (format) {
    case PixelFormat::Device:
        return deviceDepth == 15 ? 16 : deviceDepth;
    case PixelFormat::Bits1:
        return 1;
    case PixelFormat::Bits4:
        return 4;
    case PixelFormat::Bits8:
        return 8;
    case PixelFormat::Bits15:
    case PixelFormat::Bits16:
        return 16;
    case PixelFormat::Bits24:
        return 24;
    case PixelFormat::Bits32:
        return 32;
    case PixelFormat::Custom:
        break;
    }
    return 0;
}

// The layout of a format, with Device resolved to the concrete layout it stands for.
enum class Layout { Pal1, Pal4, Pal8, Rgb555, Rgb565, Bgr24, Bgrx32, None };

Layout layoutOf(PixelFormat format, int deviceDepth)
{
    switch (format) {
    case PixelFormat::Device:
        switch (deviceDepth) {
        case 1:
            return Layout::Pal1;
        case 4:
            return Layout::Pal4;
        case 8:
            return Layout::Pal8;
        case 15:
            return Layout::Rgb555;
        case 16:
            return Layout::Rgb565;
        case 24:
            return Layout::Bgr24;
        case 32:
            return Layout::Bgrx32;
        default:
            return Layout::None;
        }
    case PixelFormat::Bits1:
        return Layout::Pal1;
    case PixelFormat::Bits4:
        return Layout::Pal4;
    case PixelFormat::Bits8:
        return Layout::Pal8;
    case PixelFormat::Bits15:
        return Layout::Rgb555;
    case PixelFormat::Bits16:
        return Layout::Rgb565;
    case PixelFormat::Bits24:
        return Layout::Bgr24;
    case PixelFormat::Bits32:
        return Layout::Bgrx32;
    case PixelFormat::Custom:
        break;
    }
    return Layout::None;
}

// Converts one row of the given layout into blue, green, red triples.
void rowToBgr(Layout layout, const std::uint8_t* src, std::uint8_t* dst, int width, const Palette& palette)
{
    auto putIndex = [&](unsigned index, std::uint8_t* out) {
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
    case Layout::Pal1:
        for (int x = 0; x < width; ++x)
            putIndex((src[x >> 3] >> (7 - (x & 7))) & 1u, dst + 3 * x);
        break;
    case Layout::Pal4:
        for (int x = 0; x < width; ++x)
            putIndex((x & 1) ? (src[x >> 1] & 0x0Fu) : (src[x >> 1] >> 4), dst + 3 * x);
        break;
    case Layout::Pal8:
        for (int x = 0; x < width; ++x)
            putIndex(src[x], dst + 3 * x);
        break;
    case Layout::Rgb555:
        for (int x = 0; x < width; ++x) {
            const unsigned v = src[2 * x] | (unsigned(src[2 * x + 1]) << 8);
            dst[3 * x] = widen5(v & 31u);
            dst[3 * x + 1] = widen5((v >> 5) & 31u);
            dst[3 * x + 2] = widen5((v >> 10) & 31u);
        }
        break;
    case Layout::Rgb565:
        for (int x = 0; x < width; ++x) {
            const unsigned v = src[2 * x] | (unsigned(src[2 * x + 1]) << 8);
            dst[3 * x] = widen5(v & 31u);
            dst[3 * x + 1] = widen6((v >> 5) & 63u);
            dst[3 * x + 2] = widen5((v >> 11) & 31u);
        }
        break;
    case Layout::Bgr24:
        std::memcpy(dst, src, std::size_t(width) * 3);
        break;
    case Layout::Bgrx32:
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
    case Layout::None:
        break;
    }
}

[[noreturn]] void badBmp(const char* why)
{
    throw EInvalidGraphic(std::string("Invalid BMP image: ") + why);
}

} // namespace

std::size_t bitmapStride(int width, int bitsPerPixel) noexcept
{
    if (width <= 0 || bitsPerPixel <= 0)
        return 0;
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

void Bitmap::reset(int width, int height, PixelFormat format, int deviceDepth, bool zeroFill)
{
    if (width < 0 || height < 0)
        throw EInvalidGraphicOperation("Invalid bitmap size");
    if (format == PixelFormat::Device && !isValidDeviceDepth(deviceDepth))
        throw EInvalidGraphicOperation("Unsupported device depth");
    if (width == 0 || height == 0) {
        width = 0;
        height = 0;
    }
    const int bits = layoutBits(format, deviceDepth);
    if (bits == 0 && width > 0)
        throw EInvalidGraphicOperation("Unsupported pixel format");
    const std::size_t stride = bitmapStride(width, bits);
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
    if (empty()) {
        format_ = format;
        if (!isPaletteDepth(layoutBits(format, deviceDepth_)))
            palette_.clear();
        return;
    }
    if (format != PixelFormat::Bits24)
        throw EInvalidGraphicOperation("Unsupported pixel format conversion");

    const Layout from = layoutOf(format_, deviceDepth_);
    if (from == Layout::Bgr24) { // a 24-bit device bitmap has the same rows
        format_ = format;
        return;
    }
    const std::size_t oldStride = stride_;
    const std::size_t newStride = bitmapStride(width_, 24);
    const std::size_t newSize = newStride * std::size_t(height_);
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
    if (newStride > oldStride) {
        for (int y = height_ - 1; y >= 0; --y)
            convertRow(y);
    } else {
        for (int y = 0; y < height_; ++y)
            convertRow(y);
    }
    format_ = format;
    stride_ = newStride;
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
    if (palette.size() > 256)
        throw EInvalidGraphicOperation("Palette has more than 256 entries");
    palette_ = std::move(palette);
}

void Bitmap::loadFromBmpImage(std::span<const std::uint8_t> image)
{
    const std::uint8_t* d = image.data();
    const std::size_t n = image.size();
    if (n < 14 + 40)
        badBmp("too short");
    if (d[0] != 'B' || d[1] != 'M')
        badBmp("no BM signature");
    const std::uint32_t pixelOffset = readLe32(d + 10);
    const std::uint32_t headerSize = readLe32(d + 14);
    if (headerSize < 40 || headerSize > n - 14)
        badBmp("unsupported information header");
    const std::int32_t width = std::int32_t(readLe32(d + 18));
    const std::int32_t rawHeight = std::int32_t(readLe32(d + 22));
    const std::uint32_t planes = readLe16(d + 26);
    const int bits = int(readLe16(d + 28));
    const std::uint32_t compression = readLe32(d + 30);
    const std::uint32_t coloursUsed = readLe32(d + 46);
    if (planes != 1)
        badBmp("planes must be 1");
    if (width <= 0 || rawHeight == 0 || rawHeight == std::numeric_limits<std::int32_t>::min())
        badBmp("invalid dimensions");
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -rawHeight : rawHeight;

    PixelFormat format;
    std::size_t masksEnd = 14 + headerSize;
    switch (bits) {
    case 1:
        format = PixelFormat::Bits1;
        break;
    case 4:
        format = PixelFormat::Bits4;
        break;
    case 8:
        format = PixelFormat::Bits8;
        break;
    case 16:
        format = PixelFormat::Bits15;
        break;
    case 24:
        format = PixelFormat::Bits24;
        break;
    case 32:
        format = PixelFormat::Bits32;
        break;
    default:
        badBmp("unsupported bit count");
    }
    if (compression == 3 && (bits == 16 || bits == 32)) {
        // Bit fields: the masks follow a 40-byte header, or sit inside a larger one.
        const std::size_t at = 14 + 40;
        if (headerSize == 40)
            masksEnd = at + 12;
        if (masksEnd > n)
            badBmp("truncated bit fields");
        const std::uint32_t r = readLe32(d + at), g = readLe32(d + at + 4), b = readLe32(d + at + 8);
        if (bits == 16 && r == 0xF800 && g == 0x07E0 && b == 0x001F)
            format = PixelFormat::Bits16;
        else if (bits == 16 && r == 0x7C00 && g == 0x03E0 && b == 0x001F)
            format = PixelFormat::Bits15;
        else if (!(bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF))
            badBmp("unsupported bit fields");
    } else if (compression != 0) {
        badBmp("compressed images are not supported");
    }

    Palette palette;
    if (bits <= 8) {
        const std::uint32_t maxColours = 1u << bits;
        std::uint32_t count = coloursUsed == 0 ? maxColours : coloursUsed;
        if (count > 256)
            badBmp("too many colours");
        count = std::min(count, maxColours);
        if (masksEnd + std::size_t(count) * 4 > n)
            badBmp("truncated colour table");
        palette.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* e = d + masksEnd + std::size_t(i) * 4;
            palette[i] = Rgb{e[2], e[1], e[0]};
        }
    }

    const std::size_t stride = bitmapStride(width, bits);
    if (pixelOffset > n || stride == 0 || (n - pixelOffset) / stride < std::size_t(height))
        badBmp("truncated pixel data");

    // All checks passed: only now does the bitmap change.
    reset(width, height, format, deviceDepth_, false);
    for (int y = 0; y < height; ++y) {
        const int fileRow = topDown ? y : height - 1 - y;
        std::memcpy(pixels_.data() + std::size_t(y) * stride_,
                    d + pixelOffset + std::size_t(fileRow) * stride, stride);
    }
    palette_ = std::move(palette);
}

void Bitmap::saveToBmpImage(std::vector<std::uint8_t>& out) const
{
    out.clear();
    if (empty())
        return;
    const Layout layout = layoutOf(format_, deviceDepth_);
    const int bits = bitsPerPixel();
    const bool bitFields = layout == Layout::Rgb565;
    std::size_t tableEntries = 0;
    if (isPaletteDepth(bits))
        tableEntries = palette_.empty() ? (std::size_t(1) << bits) : palette_.size();
    const std::size_t headerBytes = 14 + 40 + (bitFields ? 12 : 0) + tableEntries * 4;
    const std::size_t imageBytes = stride_ * std::size_t(height_);
    const std::size_t total = headerBytes + imageBytes;
    out.resize(total);
    std::uint8_t* p = out.data();
    std::memset(p, 0, headerBytes);
    p[0] = 'B';
    p[1] = 'M';
    putLe32(p + 2, std::uint32_t(total));
    putLe32(p + 10, std::uint32_t(headerBytes));
    putLe32(p + 14, 40);
    putLe32(p + 18, std::uint32_t(width_));
    putLe32(p + 22, std::uint32_t(height_));
    putLe16(p + 26, 1);
    putLe16(p + 28, std::uint32_t(bits));
    putLe32(p + 30, bitFields ? 3 : 0);
    putLe32(p + 34, std::uint32_t(imageBytes));
    putLe32(p + 46, std::uint32_t(tableEntries));
    std::uint8_t* q = p + 54;
    if (bitFields) {
        putLe32(q, 0xF800);
        putLe32(q + 4, 0x07E0);
        putLe32(q + 8, 0x001F);
        q += 12;
    }
    for (std::size_t i = 0; i < palette_.size() && i < tableEntries; ++i) {
        q[4 * i] = palette_[i].blue;
        q[4 * i + 1] = palette_[i].green;
        q[4 * i + 2] = palette_[i].red;
    }
    // Rows bottom-up; the padding at row ends is written as zeros.
    const std::size_t used = (std::size_t(width_) * std::size_t(bits) + 7) / 8;
    std::uint8_t* rows = p + headerBytes;
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* dst = rows + std::size_t(height_ - 1 - y) * stride_;
        std::memcpy(dst, pixels_.data() + std::size_t(y) * stride_, used);
        std::memset(dst + used, 0, stride_ - used);
    }
    if (bits < 8 && (std::size_t(width_) * bits) % 8 != 0) {
        // Clear the unused low bits of each row's last byte as well.
        const unsigned keep = unsigned((std::size_t(width_) * bits) % 8);
        const std::uint8_t mask = std::uint8_t(0xFFu << (8 - keep));
        for (int y = 0; y < height_; ++y)
            rows[std::size_t(y) * stride_ + used - 1] &= mask;
    }
}

} // namespace graphics
