// SPDX-License-Identifier: GPL-3.0-or-later
#include "graphics/BmpHeaders.h"

#include "graphics/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace graphics {

// Fills caller-provided memory with the file header, information header and colour table, each
// call starting at its own p and none checking the room there. The headers are zeroed first, so a
// field without a put call stays zero.
void putBmpFileHeader(std::uint8_t* p, std::uint32_t fileBytes, std::uint32_t pixelOffset) noexcept
{
    std::memset(p, 0, kBmpFileHeaderBytes);
    p[0] = 'B';
    p[1] = 'M';
    putLe32(p + 2, fileBytes);
    putLe32(p + 10, pixelOffset);
}

void putBmpInfoHeader(std::uint8_t* p, const BmpInfo& info) noexcept
{
    std::memset(p, 0, kBmpInfoHeaderBytes);
    putLe32(p, kBmpInfoHeaderBytes);
    putLe32(p + 4, info.width);
    putLe32(p + 8, info.height);
    putLe16(p + 12, 1); // planes
    putLe16(p + 14, info.bitsPerPixel);
    putLe32(p + 16, info.compression);
    putLe32(p + 20, info.imageBytes);
    putLe32(p + 32, info.coloursUsed);
    putLe32(p + 36, info.coloursImportant);
}

void putBmpColourTable(std::uint8_t* p, const Palette& palette, std::size_t entries) noexcept
{
    // With 2 colours and 16 entries the loop writes 8 bytes and leaves p behind them, so the
    // memset below clears the other 14 * 4 = 56.
    const std::size_t n = std::min(entries, palette.size());
    for (std::size_t i = 0; i < n; ++i, p += 4) {
        p[0] = palette[i].blue;
        p[1] = palette[i].green;
        p[2] = palette[i].red;
        p[3] = 0;
    }
    std::memset(p, 0, (entries - n) * 4);
}

} // namespace graphics
