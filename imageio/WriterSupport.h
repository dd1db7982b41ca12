// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every file writer shares: its reused memory, its error and how a finished
// picture reaches the disk.

#include "graphics/Bitmap.h"
#include "graphics/PixelRows.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

// A file writer's failure to create or write its file.
class EWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The row layout of a bitmap the writers read; raises EWriteError for one they do not
// know (a Custom bitmap).
graphics::RowLayout rowLayoutOf(const graphics::Bitmap& bitmap);

// The PNG encoder's compressors and working rows (imageio/PngEncoder.cpp).
struct PngState;
struct PngStateDeleter {
    void operator()(PngState* state) const noexcept;
};

// Working memory of the writers, kept between captures so that a capture of the same
// size touches no fresh memory.
struct WriterBuffers {
    std::vector<std::uint8_t> rows;                 // 24-bit rows handed to the JPEG encoder
    std::vector<std::uint8_t> output;               // encoded JPEG or PNG, or assembled BMP file
    std::unique_ptr<PngState, PngStateDeleter> png; // made by the first PNG
    std::size_t used = 0;                           // bytes of output in use
};

// Writes the whole file at once, under a temporary name until it is complete, so a
// failure leaves no partial file. Raises EWriteError.
void writeWholeFile(const QString& path, const std::uint8_t* data, std::size_t n);
