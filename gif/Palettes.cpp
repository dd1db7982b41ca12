// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif/Palettes.h"

namespace gif {

// Builds fixed palettes whose order matters, because pixels refer to colours by position. The
// static colours are one shared table, while the other functions return a new palette per call.
// The halftone palette is put together from the static colours, the web colours and a grey ramp.
const ColourPalette& systemStaticColours()
{
    static const ColourPalette colours = {
        {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
        {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
        {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
        {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
    };
    return colours;
}

ColourPalette makeFourGreyPalette()
{
    return {{0, 0, 0}, {128, 128, 128}, {192, 192, 192}, {255, 255, 255}};
}

ColourPalette makeBlackWhitePalette()
{
    return {{0, 0, 0}, {255, 255, 255}};
}

ColourPalette makeGreyRampPalette()
{
    ColourPalette palette(256);
    for (int i = 0; i < 256; ++i)
        palette[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    return palette;
}

ColourPalette makeWebPalette()
{
    ColourPalette palette;
    palette.reserve(216);
    // Blue varies fastest, and steps of 51 bring level 5 to exactly 255.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.push_back({std::uint8_t(51 * r), std::uint8_t(51 * g), std::uint8_t(51 * b)});
    return palette;
}

ColourPalette makeHalftonePalette()
{
    const ColourPalette& statics = systemStaticColours();
    // The parts add up to 10 + 216 + 20 + 10 = 256 entries: web colours start at index 10, greys
    // at 226 and the light static colours at 246.
    ColourPalette palette(statics.begin(), statics.begin() + 10);
    palette.reserve(256);
    const ColourPalette web = makeWebPalette();
    palette.insert(palette.end(), web.begin(), web.end());
    for (int i = 1; i <= 20; ++i) {
        // Runs from 12 to 242, leaving out black and white, which the web colours already hold.
        const std::uint8_t v = std::uint8_t(i * 255 / 21);
        palette.push_back({v, v, v});
    }
    palette.insert(palette.end(), statics.begin() + 10, statics.end());
    return palette;
}

} // namespace gif
