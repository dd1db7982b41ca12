// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/BmpImage.h"

#include "graphics/Bitmap.h"
#include "graphics/BmpHeaders.h"
#include "graphics/Exceptions.h"
#include "graphics/LittleEndian.h"
#include "graphics/PixelRows.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace testsupport {

using graphics::Bitmap;
using graphics::PixelFormat;
using graphics::readLe16;
using graphics::readLe32;

namespace {

// Never returning lets the bit-count switch end in this call: control goes on only with a pixel
// format chosen.
[[noreturn]] void badBmp(const char* why)
{
    throw graphics::EInvalidGraphic(std::string("Invalid BMP image: ") + why);
}

} // namespace

// Works in two phases. Header, masks, palette and pixel extent are all read and checked against
// the span first, and the palette is built in a local; only then is the bitmap reset and filled.
void loadBmpImage(Bitmap& bitmap, std::span<const std::uint8_t> image)
{
    const std::uint8_t* d = image.data();
    const std::size_t n = image.size();
    // With 54 bytes present, each fixed-offset header read below stays inside the span, and n - 14
    // in the next size check cannot wrap around.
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
    // The smallest 32-bit value is refused because its negation does not fit in an int, and a
    // negative height is negated just below.
    if (width <= 0 || rawHeight == 0 || rawHeight == std::numeric_limits<std::int32_t>::min())
        badBmp("invalid dimensions");
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -rawHeight : rawHeight;

    PixelFormat format;
    // Start of the colour table: directly after the information header, unless separate masks push
    // it further.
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
        // Plain 16-bit pixels mean 5-5-5; only explicit masks below can turn this into 5-6-5.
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
    if (compression == graphics::kBmpBitFields && (bits == 16 || bits == 32)) {
        // Bit fields: the masks follow a 40-byte header, or sit inside a larger one.
        const std::size_t at = 14 + 40;
        // After a 40-byte header the three masks take bytes 54 to 65, so whatever follows starts
        // at 66.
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

    graphics::Palette palette;
    if (bits <= 8) {
        const std::uint32_t maxColours = 1u << bits;
        // Zero stands for a full table. For a 4-bit image, 0 gives 16 entries, 20 is cut to 16,
        // and 300 is rejected.
        std::uint32_t count = coloursUsed == 0 ? maxColours : coloursUsed;
        if (count > 256)
            badBmp("too many colours");
        count = std::min(count, maxColours);
        if (masksEnd + std::size_t(count) * 4 > n)
            badBmp("truncated colour table");
        palette.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* e = d + masksEnd + std::size_t(i) * 4;
            // Table entries are stored blue, green, red; the fourth byte is ignored.
            palette[i] = graphics::Rgb{e[2], e[1], e[0]};
        }
    }

    const std::size_t stride = graphics::bitmapStride(width, bits);
    // Dividing the remaining bytes avoids a product that could overflow. With 20 bytes left and a
    // stride of 8, two whole rows fit, so a height of 3 is rejected. The earlier tests keep the
    // subtraction from wrapping and the divisor from being zero.
    if (pixelOffset > n || stride == 0 || (n - pixelOffset) / stride < std::size_t(height))
        badBmp("truncated pixel data");

    // All checks passed: only now does the bitmap change.
    bitmap.reset(width, height, format, bitmap.deviceDepth(), false);
    for (int y = 0; y < height; ++y) {
        // In a bottom-up file of height 3, bitmap row 0 comes from file row 2.
        const int fileRow = topDown ? y : height - 1 - y;
        std::memcpy(bitmap.scanLine(y), d + pixelOffset + std::size_t(fileRow) * stride, stride);
    }
    bitmap.setPalette(std::move(palette));
}

void saveBmpImage(const Bitmap& bitmap, std::vector<std::uint8_t>& out)
{
    out.clear();
    if (bitmap.empty())
        return;
    const graphics::RowLayout layout = graphics::rowLayout(bitmap);
    const int bits = bitmap.bitsPerPixel();
    // Only 5-6-5 needs masks, since 16-bit pixels without them are read back as 5-5-5.
    const bool bitFields = layout == graphics::RowLayout::Rgb565;
    const bool indexed = bits <= 8;
    const graphics::Palette& palette = bitmap.palette();
    std::size_t tableEntries = 0;
    // An indexed bitmap without a palette still reserves a full table, so the pixel offset and the
    // colours-used field agree.
    if (indexed)
        tableEntries = palette.empty() ? (std::size_t(1) << bits) : palette.size();
    const std::size_t stride = bitmap.stride();
    const int height = bitmap.height();
    // An 8-bit image with 256 entries has its pixels at 14 + 40 + 1024 = 1078.
    const std::size_t headerBytes = 14 + 40 + (bitFields ? 12 : 0) + tableEntries * 4;
    const std::size_t imageBytes = stride * std::size_t(height);
    const std::size_t total = headerBytes + imageBytes;
    out.assign(total, 0);
    // Taken after the assign, which may move the buffer.
    std::uint8_t* p = out.data();
    graphics::putBmpFileHeader(p, std::uint32_t(total), std::uint32_t(headerBytes));
    graphics::BmpInfo info;
    info.width = std::uint32_t(bitmap.width());
    info.height = std::uint32_t(height);
    info.bitsPerPixel = std::uint32_t(bits);
    info.compression = bitFields ? graphics::kBmpBitFields : 0;
    info.imageBytes = std::uint32_t(imageBytes);
    info.coloursUsed = std::uint32_t(tableEntries);
    graphics::putBmpInfoHeader(p + 14, info);
    std::uint8_t* q = p + 54;
    if (bitFields) {
        graphics::putLe32(q, 0xF800);
        graphics::putLe32(q + 4, 0x07E0);
        graphics::putLe32(q + 8, 0x001F);
        q += 12;
    }
    graphics::putBmpColourTable(q, palette, tableEntries);
    // Rows bottom-up; the padding at row ends stays zero.
    const std::size_t used = (std::size_t(bitmap.width()) * std::size_t(bits) + 7) / 8;
    std::uint8_t* rows = p + headerBytes;
    for (int y = 0; y < height; ++y)
        std::memcpy(rows + std::size_t(height - 1 - y) * stride, bitmap.scanLine(y), used);
    if (bits < 8 && (std::size_t(bitmap.width()) * std::size_t(bits)) % 8 != 0) {
        // Clear the unused low bits of each row's last byte as well.
        const unsigned keep = unsigned((std::size_t(bitmap.width()) * std::size_t(bits)) % 8);
        // For 10 pixels at 1 bit, keep is 2 and the mask is 0xC0: the leftmost pixels sit in the
        // high bits, and the cast drops what the shift pushed above the byte. A remainder of 0
        // would give an empty mask and wipe real pixels, hence the condition above.
        const std::uint8_t mask = std::uint8_t(0xFFu << (8 - keep));
        for (int y = 0; y < height; ++y)
            rows[std::size_t(y) * stride + used - 1] &= mask;
    }
}

} // namespace testsupport
