// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The PNG encoder of the captures: 8-bit RGB rows, each filtered by a cheap estimate,
// compressed by libdeflate into reused memory, the chunks written here.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace graphics {
class Bitmap;
}
struct WriterBuffers;

// A failure of the PNG encoder, with its reason.
class EPNGError : public std::runtime_error {
public:
    explicit EPNGError(const std::string& message) : std::runtime_error("PNG error: " + message) {}
};

// How the encoder works: libdeflate's level (0..12), whether it may choose among all
// five row filters or only none, sub and up, and into how many horizontal bands the
// rows are cut, each compressed on its own thread into the one zlib stream (1 = no
// threads). Pictures too small to pay for a thread take one band.
struct PngSettings {
    int level;
    bool allFilters;
    int bands;
};

// What the captures use, chosen by bench/png_writer_bench on screenshots and photos.
PngSettings capturePngSettings();

// Encodes the bitmap as a PNG file image, 8 bits per channel, RGB without alpha, into
// buffers.output (the first buffers.used bytes). The compressors and every working
// buffer are kept in buffers.png, so a picture of the same size needs no fresh memory.
// A bitmap without pixels gives no bytes. Raises EPNGError or EWriteError.
void encodePng(const graphics::Bitmap& bitmap, WriterBuffers& buffers);
void encodePng(const graphics::Bitmap& bitmap, WriterBuffers& buffers, const PngSettings& settings);

// Bytes the encoder keeps in buffers.png for the next picture (for tests).
std::size_t keptPngBytes(const WriterBuffers& buffers);
