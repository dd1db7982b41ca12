// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace graphics {

// One palette entry as the platform palette keeps it: red, green, blue.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A palette of 0 to 256 entries; an entry's index is its position.
using Palette = std::vector<Rgb>;

} // namespace graphics
