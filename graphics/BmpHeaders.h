// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The headers and colour table in front of the pixels of a BMP file; a DIB in memory
// starts at the information header. Every field is little-endian.

#include "graphics/Palette.h"

#include <cstddef>
#include <cstdint>

namespace graphics {

constexpr std::size_t kBmpFileHeaderBytes = 14;
constexpr std::size_t kBmpInfoHeaderBytes = 40;
constexpr std::uint32_t kBmpBitFields = 3; // compression: colour masks follow the header

// The fields of a 40-byte information header that our files set; the rest are zero.
struct BmpInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0; // positive: rows stored bottom-up
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t compression = 0;
    std::uint32_t imageBytes = 0; // may be 0 for uncompressed rows
    std::uint32_t coloursUsed = 0;
    std::uint32_t coloursImportant = 0;
};

// Writes the 14-byte file header "BM" at p.
void putBmpFileHeader(std::uint8_t* p, std::uint32_t fileBytes, std::uint32_t pixelOffset) noexcept;

// Writes all 40 bytes of the information header at p.
void putBmpInfoHeader(std::uint8_t* p, const BmpInfo& info) noexcept;

// Writes a colour table of `entries` entries (blue, green, red, 0) at p: the palette's
// colours, then zeros past its end.
void putBmpColourTable(std::uint8_t* p, const Palette& palette, std::size_t entries) noexcept;

} // namespace graphics
