// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A frame as a desktop's screen cast or copy hands it over, whose every pixel tells where it
// is: blue x, green y, red seed, alpha 255; rows padded to stride (the padding 0xEE).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct PatternFrame {
    int width, height;
    std::size_t stride;
    std::vector<std::uint8_t> bytes;

    PatternFrame(int w, int h, std::uint8_t seed, std::size_t padding = 0)
        : width(w), height(h), stride(static_cast<std::size_t>(w) * 4 + padding),
          bytes(stride * static_cast<std::size_t>(h), 0xEE)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                set(x, y, {std::uint8_t(x), std::uint8_t(y), seed, 255});
    }
    void set(int x, int y, std::array<std::uint8_t, 4> pixel)
    {
        std::copy(pixel.begin(), pixel.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(stride * y + x * 4));
    }
};
