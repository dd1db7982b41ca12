// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The scripted animation of the recording tests and benchmarks, frame by frame: a
// still chequer of 16 colours, a 64 x 64 square that moves and changes colour, and the
// frame number drawn as 16 black-or-white 8 x 8 cells in the top-left corner. Every
// colour is a multiple of 51 per channel (web-safe), 26 colours in all, so the fixed
// web palette and the adaptive palettes both keep them exactly. tests/e2e/animation.c
// draws the same frames into an X11 window.

#include <cstddef>
#include <cstdint>

namespace scripted_animation {

struct Colour {
    std::uint8_t red, green, blue;
};

inline Colour backgroundColour(int x, int y)
{
    const int cell = (x / 32 + y / 32) % 16;
    return Colour{std::uint8_t(51 * (cell % 4 + 1)), std::uint8_t(51 * (cell / 4 + 1)), 102};
}

inline Colour squareColour(int frame)
{
    static const Colour colours[8] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0},
                                      {255, 0, 255}, {0, 255, 255}, {255, 153, 0}, {153, 0, 255}};
    return colours[frame % 8];
}

// The square's top-left corner in frame `frame` of a width x height animation.
inline void squarePosition(int frame, int width, int height, int& left, int& top)
{
    left = width > 64 ? (frame * 8) % (width - 64) : 0;
    top = height > 64 ? (frame * 5) % (height - 64) : 0;
}

inline Colour pixel(int frame, int width, int height, int x, int y)
{
    if (y < 8 && x < 128) {
        const bool on = (frame >> (15 - x / 8)) & 1;
        return on ? Colour{255, 255, 255} : Colour{0, 0, 0};
    }
    int left, top;
    squarePosition(frame, width, height, left, top);
    if (x >= left && x < left + 64 && y >= top && y < top + 64)
        return squareColour(frame);
    return backgroundColour(x, y);
}

// Draws frame `frame` as blue, green, red rows with `bytesPerPixel` 3 or 4.
inline void render(int frame, int width, int height, std::uint8_t* bits, std::size_t stride,
                   int bytesPerPixel)
{
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = bits + std::size_t(y) * stride;
        for (int x = 0; x < width; ++x, p += bytesPerPixel) {
            const Colour c = pixel(frame, width, height, x, y);
            p[0] = c.blue;
            p[1] = c.green;
            p[2] = c.red;
            if (bytesPerPixel == 4)
                p[3] = 0;
        }
    }
}

// The frame as packed red, green, blue (what the composing decoders give).
inline void renderRgb(int frame, int width, int height, std::uint8_t* rgb)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, rgb += 3) {
            const Colour c = pixel(frame, width, height, x, y);
            rgb[0] = c.red;
            rgb[1] = c.green;
            rgb[2] = c.blue;
        }
}

} // namespace scripted_animation
