// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The JPG, BMP, PNG and clipboard writers of a capture.

#include "imageio/WriterSupport.h"

#include <QString>

#include <stdexcept>

// A libjpeg failure: "JPEG error #<message code>".
class EJPEGError : public std::runtime_error {
public:
    explicit EJPEGError(int code);
    int code() const noexcept { return code_; }

private:
    int code_;
};

// Writes the bitmap as a baseline JFIF file of the given quality (1..100). A bitmap
// without pixels gives an empty file. Raises EWriteError or EJPEGError.
void saveJpg(const graphics::Bitmap& bitmap, const QString& path, int quality, WriterBuffers& buffers);
void saveJpg(const graphics::Bitmap& bitmap, const QString& path, int quality);

// Encodes into buffers.output (the first buffers.used bytes), without a file.
void encodeJpg(const graphics::Bitmap& bitmap, int quality, WriterBuffers& buffers);

// Writes the bitmap as an uncompressed bottom-up BMP file at its own depth (a 16-bit
// display gives a 16-bit 5-5-5 file). A bitmap without pixels gives an empty file.
void saveBmp(const graphics::Bitmap& bitmap, const QString& path, WriterBuffers& buffers);
void saveBmp(const graphics::Bitmap& bitmap, const QString& path);

// Writes the bitmap as a PNG file, 24-bit RGB, lossless (encodePng in
// imageio/PngEncoder.h). The picture is encoded before the file is opened, so an encoder
// failure leaves no file. A bitmap without pixels gives an empty file. Raises
// EWriteError or EPNGError.
void savePng(const graphics::Bitmap& bitmap, const QString& path, WriterBuffers& buffers);
void savePng(const graphics::Bitmap& bitmap, const QString& path);
