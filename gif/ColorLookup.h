// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gif/Palettes.h"

#include <array>
#include <cstdint>

namespace gif {

// Answers, for a colour, which palette index to use and the colour of that index.
class TColorLookup {
public:
    explicit TColorLookup(const ColourPalette&) {}
    virtual ~TColorLookup() = default;
    TColorLookup(const TColorLookup&) = delete;
    TColorLookup& operator=(const TColorLookup&) = delete;

    virtual std::uint8_t matchColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                     PaletteEntry& colour) = 0;

    // Number of palette entries the lookup can answer with (0: none, do not use).
    int lookupColours() const noexcept { return lookupColours_; }

protected:
    int lookupColours_ = 0;
};

// Nearest palette entry by the sum of channel distances, cached per 5-5-5 colour
// cell: each entry first claims its own cell, then the first colour searched in a
// cell decides the answer for every later colour of that cell.
class TFastColorLookup : public TColorLookup {
public:
    explicit TFastColorLookup(const ColourPalette& palette);
    std::uint8_t matchColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                             PaletteEntry& colour) override;

    static int cellOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) noexcept
    {
        return ((blue >> 3) << 10) | ((green >> 3) << 5) | (red >> 3);
    }
    // The index of a colour without handing back its palette colour.
    std::uint8_t matchIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
    {
        const int cell = cellOf(red, green, blue);
        const std::int16_t cached = cellCache_[cell];
        return cached >= 0 ? std::uint8_t(cached) : search(cell, red, green, blue);
    }
    std::int16_t cachedCell(int cell) const noexcept { return cellCache_[cell]; }

private:
    std::uint8_t search(int cell, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    std::array<PaletteEntry, 256> paletteCopy_{};
    // The channels apart, for a search the compiler can vectorize.
    alignas(32) std::array<std::int16_t, 256> reds_{};
    alignas(32) std::array<std::int16_t, 256> greens_{};
    alignas(32) std::array<std::int16_t, 256> blues_{};
    std::array<std::int16_t, 32768> cellCache_;
};

// The web palette by arithmetic: level = (value + 3) / 51 per channel.
class TNetscapeColorLookup : public TColorLookup {
public:
    explicit TNetscapeColorLookup(const ColourPalette& palette);
    std::uint8_t matchColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                             PaletteEntry& colour) override;
};

// 256 greys: y = (77r + 150g + 29b) >> 8.
class TGrayScaleLookup : public TColorLookup {
public:
    explicit TGrayScaleLookup(const ColourPalette& palette);
    std::uint8_t matchColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                             PaletteEntry& colour) override;
};

// Black or white: white when 77r + 150g + 29b > 127 * 256.
class TMonochromeLookup : public TColorLookup {
public:
    explicit TMonochromeLookup(const ColourPalette& palette);
    std::uint8_t matchColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                             PaletteEntry& colour) override;
};

} // namespace gif
