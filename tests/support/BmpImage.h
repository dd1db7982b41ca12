// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// BMP file images in memory, for tests that need a second, independent reading of a
// bitmap: the round trip through a file format every image tool knows. The program
// writes its BMP captures with saveBmp (imageio/ImageWriters.h).

#include "graphics/Bitmap.h"

#include <cstdint>
#include <span>
#include <vector>

namespace testsupport {

// Reads a BMP file image (14-byte file header, 40-byte or larger information header,
// optional colour table, uncompressed rows, bottom-up or top-down) of 1, 4, 8, 16
// (5-5-5, or 5-6-5 as bit fields), 24 or 32 bits. The bitmap takes its size, format and
// palette; an 8-bit image carries as many palette entries as its colours-used field
// says (256 when 0). Raises EInvalidGraphic on a malformed image, leaving the bitmap
// unchanged.
void loadBmpImage(graphics::Bitmap& bitmap, std::span<const std::uint8_t> image);

// Writes a BMP file image of the bitmap in its own bit depth (Device bitmaps in their
// device depth; 16-bit 5-6-5 as bit fields), bottom-up, into out (cleared first,
// capacity kept). An empty bitmap gives no bytes.
void saveBmpImage(const graphics::Bitmap& bitmap, std::vector<std::uint8_t>& out);

} // namespace testsupport
