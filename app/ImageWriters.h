// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The JPG, BMP, PNG and clipboard writers of a capture.

#include "graphics/PixelRows.h"

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <vector>

// A libjpeg failure: "JPEG error #<message code>".
class EJPEGError : public std::runtime_error {
public:
    explicit EJPEGError(int code);
    int code() const noexcept { return code_; }

private:
    int code_;
};

// A file writer's failure to create or write its file.
class EWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The row layout of a bitmap the writers read; raises EWriteError for one they do not
// know (a Custom bitmap).
graphics::RowLayout capaDe(const graphics::Bitmap& bitmap);

// Working memory of the writers, kept between captures so that a capture of the same
// size touches no fresh memory.
struct WriterBuffers {
    std::vector<std::uint8_t> filas;      // 24-bit rows handed to the JPEG encoder
    std::vector<std::uint8_t> salida;     // encoded JPEG or PNG, or assembled BMP file
    std::vector<std::uint8_t> memoriaPNG; // libpng's and zlib's working memory
    std::size_t usados = 0;               // bytes of salida in use
};

// Writes the bitmap as a baseline JFIF file of the given quality (1..100). A bitmap
// without pixels gives an empty file. Raises EWriteError or EJPEGError.
void guardarJPG(const graphics::Bitmap& bitmap, const QString& path, int quality, WriterBuffers& buffers);
void guardarJPG(const graphics::Bitmap& bitmap, const QString& path, int quality);

// Encodes into buffers.salida (the first buffers.usados bytes), without a file.
void codificarJPG(const graphics::Bitmap& bitmap, int quality, WriterBuffers& buffers);

// Writes the bitmap as an uncompressed bottom-up BMP file at its own depth (a 16-bit
// display gives a 16-bit 5-5-5 file). A bitmap without pixels gives an empty file.
void guardarBMP(const graphics::Bitmap& bitmap, const QString& path, WriterBuffers& buffers);
void guardarBMP(const graphics::Bitmap& bitmap, const QString& path);

// Writes the bitmap as a PNG file, 24-bit RGB, lossless (codificarPNG in
// app/PngEncoder.h). The picture is encoded before the file is opened, so an encoder
// failure leaves no file. A bitmap without pixels gives an empty file. Raises
// EWriteError or EPNGError.
void guardarPNG(const graphics::Bitmap& bitmap, const QString& path, WriterBuffers& buffers);
void guardarPNG(const graphics::Bitmap& bitmap, const QString& path);
