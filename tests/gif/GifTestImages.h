// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Bitmaps for the GIF tests.

#include "graphics/Bitmap.h"

#include <cstdint>
#include <random>

namespace gif_test {

// A device bitmap (blue, green, red, unused) as a screen copy at depth 32 gives it,
// filled with random colours taken from `colours` distinct ones (0: any colour).
inline graphics::Bitmap randomScreen(int width, int height, unsigned seed, int colours = 0)
{
    graphics::Bitmap bitmap(width, height, graphics::PixelFormat::Device, 32);
    std::mt19937 random(seed);
    std::vector<std::uint32_t> palette;
    for (int i = 0; i < colours; ++i)
        palette.push_back(random() & 0xFFFFFF);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c =
                colours ? palette[random() % palette.size()] : static_cast<std::uint32_t>(random());
            row[4 * x] = std::uint8_t(c);
            row[4 * x + 1] = std::uint8_t(c >> 8);
            row[4 * x + 2] = std::uint8_t(c >> 16);
            row[4 * x + 3] = 0;
        }
    }
    return bitmap;
}

// A device bitmap of one colour.
inline graphics::Bitmap solidScreen(int width, int height, std::uint8_t red, std::uint8_t green,
                                    std::uint8_t blue)
{
    graphics::Bitmap bitmap(width, height, graphics::PixelFormat::Device, 32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bitmap.scanLine(y) + 4 * x;
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        }
    return bitmap;
}

} // namespace gif_test
