#pragma once

// Reading the rows of a capture bitmap, whatever layout the display gave it.

#include <cstdint>

namespace graphics {
class Bitmap;
}

// The row layout of a bitmap's pixels.
enum class Capa { Bgrx32, Bgr24, Rgb565, Rgb555, Indices1, Indices4, Indices8 };

// The layout of the bitmap's rows; raises EWriteError for a format no writer knows.
Capa capaDe(const graphics::Bitmap& b);

// One row as blue, green, red bytes (width * 3 bytes at d).
void filaBGR(const graphics::Bitmap& b, Capa capa, int fila, std::uint8_t* d);
