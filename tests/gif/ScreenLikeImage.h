// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A synthetic desktop picture for tests and benchmarks: a title bar, flat panels,
// lines of "text" on a white page, a toolbar with anti-aliased icons, a gradient and
// a noisy photo-like region, in a 32-bit (blue, green, red, unused) bitmap.

#include "graphics/Bitmap.h"

#include <cstdint>

namespace testsupport {

inline void paintScreenLikeImage(graphics::Bitmap& bmp, int width, int height, std::uint32_t seed = 1)
{
    bmp.reset(width, height, graphics::PixelFormat::Device, 32, false);
    std::uint32_t state = seed * 2654435761u + 1;
    auto random = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    const int photoLeft = width * 55 / 100, photoTop = height * 30 / 100;
    const int photoRight = width * 95 / 100, photoBottom = height * 75 / 100;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bmp.scanLine(y);
        for (int x = 0; x < width; ++x) {
            int r, g, b;
            if (y < 30) { // title bar with a gradient
                r = 30 + x * 60 / width;
                g = 60 + x * 80 / width;
                b = 140 + x * 100 / width;
            } else if (y < 70) { // toolbar with small icons
                r = g = b = 240;
                const int cx = (x % 40) - 20, cy = y - 50;
                const int d = cx * cx + cy * cy;
                if (x < 600 && d < 100) {
                    r = 200 - d;
                    g = 80 + (x / 40) * 12 % 160;
                    b = 40 + d;
                }
            } else if (x < width / 5) { // side panel
                r = 220;
                g = 225;
                b = 232;
                if ((y / 24) % 2 == 0 && x > 20 && x < width / 5 - 20 && (y % 24) > 6 && (y % 24) < 16 &&
                    ((x / 7) % 3 != 0)) {
                    r = g = b = 60; // item labels
                }
            } else if (x >= photoLeft && x < photoRight && y >= photoTop && y < photoBottom) {
                // photo-like: smooth shading plus sensor noise
                const int u = (x - photoLeft) * 255 / (photoRight - photoLeft);
                const int v = (y - photoTop) * 255 / (photoBottom - photoTop);
                const std::uint32_t n = random();
                r = (u + v) / 2 + int(n & 15) - 8;
                g = (255 - u + v / 3) * 2 / 3 + int((n >> 4) & 15) - 8;
                b = (v * 3 / 4) + int((n >> 8) & 15) - 8;
            } else if (y > height - 120) { // gradient strip
                r = x * 255 / width;
                g = (height - y) * 2;
                b = 255 - x * 255 / width;
            } else { // a page of text: white with dark glyph strokes, anti-aliased edges
                r = g = b = 255;
                const int line = (y - 70) % 22;
                if (line > 4 && line < 17) {
                    const int glyph = (x * 7 + (y / 22) * 13) % 9;
                    const int h = (int(x * 2654435761u >> 7) ^ (y / 22)) & 7;
                    if (glyph < 2 && h < 6) {
                        r = g = b = 20;
                    } else if (glyph == 2 && h < 6) {
                        r = g = b = 140 + ((x + line) % 4) * 20; // edges
                    }
                    if ((y / 22) % 11 == 3 && glyph < 3) { // a link line
                        r = 0;
                        g = 80;
                        b = 200;
                    }
                }
            }
            auto clamp = [](int v) { return std::uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); };
            row[4 * x] = clamp(b);
            row[4 * x + 1] = clamp(g);
            row[4 * x + 2] = clamp(r);
            row[4 * x + 3] = 0;
        }
    }
}

} // namespace testsupport
