// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "graphics/Palette.h"

namespace gif {

// A palette entry (red, green, blue) and a palette of up to 256 of them; an entry's
// index is its position. They are the graphics library's own types, so a bitmap's
// palette and the encoder's palettes pass between them without copying entry by entry.
using PaletteEntry = graphics::Rgb;
using ColourPalette = graphics::Palette;

// The 20 colours of the system default palette: 0-9 the dark ones, 10-19 the light.
// Shared and never changed.
const ColourPalette& systemStaticColours();

// 0, 128, 192, 255 greys in this order.
ColourPalette makeFourGreyPalette();
// Black, then white.
ColourPalette makeBlackWhitePalette();
// 256 greys, entry i = (i, i, i).
ColourPalette makeGreyRampPalette();
// The 216-colour web palette: entry 36r + 6g + b = (51r, 51g, 51b), r, g, b in 0..5.
ColourPalette makeWebPalette();
// The 256-entry halftone palette: static colours 0-9, the web palette, 20 greys
// (i * 255 / 21 for i = 1..20), static colours 10-19.
ColourPalette makeHalftonePalette();

} // namespace gif
