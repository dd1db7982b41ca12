// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The PNG encoder of the captures: 24-bit RGB through libpng, into reused memory.

#include <stdexcept>
#include <string>

namespace graphics {
class Bitmap;
}
struct WriterBuffers;

// A libpng failure, with the library's message.
class EPNGError : public std::runtime_error {
public:
    explicit EPNGError(const std::string& message) : std::runtime_error("PNG error: " + message) {}
};

// How libpng compresses: the zlib level (0..9), the row filters it may choose from
// (PNG_FILTER_* bits) and the zlib strategy (Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE, ...).
struct PngSettings {
    int level;
    int filters;
    int strategy;
};

// What the captures use, chosen by bench/png_writer_bench on screenshots and photos.
PngSettings capturePngSettings();

// Encodes the bitmap as a PNG file image, 8 bits per channel, RGB without alpha, into
// buffers.output (the first buffers.used bytes). libpng's and zlib's working memory
// comes from buffers too and is kept, so a picture of the same size needs no fresh
// memory. A bitmap without pixels gives no bytes. Raises EPNGError or EWriteError.
void encodePng(const graphics::Bitmap& bitmap, WriterBuffers& buffers);
void encodePng(const graphics::Bitmap& bitmap, WriterBuffers& buffers, const PngSettings& ajustes);
