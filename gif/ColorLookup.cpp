// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif/ColorLookup.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace gif {

// Turns a red, green and blue value into a palette index and the colour of that index, either by a
// cached nearest-entry search or by plain arithmetic. The searching class copies its palette,
// splits it into channels and seeds the cell cache here; matchColour goes through matchIndex,
// which calls search only for a cell still at -1, and search then fills that cell. The three
// arithmetic classes ignore the palette they are given, so their indices fit only a table laid out
// in the order of their formulas.
TFastColorLookup::TFastColorLookup(const ColourPalette& palette) : TColorLookup(palette)
{
    const std::size_t count = palette.size() < 256 ? palette.size() : 256;
    for (std::size_t i = 0; i < count; ++i) {
        paletteCopy_[i] = palette[i];
        reds_[i] = palette[i].red;
        greens_[i] = palette[i].green;
        blues_[i] = palette[i].blue;
    }
    lookupColours_ = int(count);
    cellCache_.fill(-1);
    // Every entry claims its own cell first; an earlier entry keeps a shared cell.
    for (int i = 0; i < lookupColours_; ++i) {
        const PaletteEntry& e = paletteCopy_[std::size_t(i)];
        std::int16_t& cell = cellCache_[std::size_t(cellOf(e.red, e.green, e.blue))];
        if (cell < 0)
            cell = std::int16_t(i);
    }
}

std::uint8_t TFastColorLookup::search(int cell, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    // The first entry at the smallest distance: find the smallest distance, then the
    // first entry that has it (the same answer as keeping the best so far and
    // replacing it only by a strictly nearer entry).
    std::array<std::int16_t, 256> distances;
    const int n = lookupColours_;
    std::int16_t smallest = std::numeric_limits<std::int16_t>::max();
    // A distance is at most 3 * 255 = 765, so it fits 16 bits and stays below the starting value.
    // With no entries the loop is skipped and the answer is index 0.
    for (int i = 0; i < n; ++i) {
        const int d = std::abs(reds_[i] - red) + std::abs(greens_[i] - green) + std::abs(blues_[i] - blue);
        distances[std::size_t(i)] = std::int16_t(d);
        smallest = std::min(smallest, std::int16_t(d));
    }
    int best = 0;
    while (best < n && distances[std::size_t(best)] != smallest)
        ++best;
    cellCache_[std::size_t(cell)] = std::int16_t(best);
    return std::uint8_t(best);
}

std::uint8_t TFastColorLookup::matchColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                           PaletteEntry& colour)
{
    const std::uint8_t index = matchIndex(red, green, blue);
    colour = paletteCopy_[index];
    return index;
}

TNetscapeColorLookup::TNetscapeColorLookup(const ColourPalette& palette) : TColorLookup(palette)
{
    lookupColours_ = 216;
}

std::uint8_t TNetscapeColorLookup::matchColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                               PaletteEntry& colour)
{
    // Each level starts 3 below a multiple of 51: 47 gives 0, 48 to 98 give 1, and 255 gives 258 /
    // 51 = 5, so the highest index is 180 + 30 + 5 = 215.
    const int r = (red + 3) / 51, g = (green + 3) / 51, b = (blue + 3) / 51;
    colour = {std::uint8_t(51 * r), std::uint8_t(51 * g), std::uint8_t(51 * b)};
    return std::uint8_t(36 * r + 6 * g + b);
}

TGrayScaleLookup::TGrayScaleLookup(const ColourPalette& palette) : TColorLookup(palette)
{
    lookupColours_ = 256;
}

std::uint8_t TGrayScaleLookup::matchColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                           PaletteEntry& colour)
{
    // The weights add up to 256, so a grey input keeps its value: 255 gives 255 * 256 >> 8 = 255,
    // and the result can't overflow a byte.
    const std::uint8_t y = std::uint8_t((77 * red + 150 * green + 29 * blue) >> 8);
    colour = {y, y, y};
    return y;
}

TMonochromeLookup::TMonochromeLookup(const ColourPalette& palette) : TColorLookup(palette)
{
    lookupColours_ = 2;
}

std::uint8_t TMonochromeLookup::matchColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                            PaletteEntry& colour)
{
    // The weighted sum is compared unshifted: grey 127 gives exactly 127 * 256 and stays black,
    // grey 128 is the first white.
    if (77 * red + 150 * green + 29 * blue > 127 * 256) {
        colour = {255, 255, 255};
        return 1;
    }
    colour = {0, 0, 0};
    return 0;
}

} // namespace gif
