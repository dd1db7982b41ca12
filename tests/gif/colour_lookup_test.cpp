// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif/ColorLookup.h"
#include "gif/Palettes.h"

#include <gtest/gtest.h>

using namespace gif;

namespace {

// Checks which palette index each colour lookup returns for hand-picked colours, and what the
// fixed palettes contain. The tests go through match(), which passes a colour to a lookup and
// hands back the index and, on request, the colour the lookup reports. The fast lookup keeps a
// cache of colour cells that matching fills, so the order of calls within its tests is part of
// what they check. The other lookups compute their index, so an empty palette is enough to build
// them.
const ColourPalette fourGreys = {{0, 0, 0}, {128, 128, 128}, {192, 192, 192}, {255, 255, 255}};

int match(TColorLookup& lookup, int r, int g, int b, PaletteEntry* colour = nullptr)
{
    PaletteEntry c;
    // The casts keep only the low byte, so the arguments must lie in 0..255.
    const int index = lookup.matchColour(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), c);
    if (colour)
        *colour = c;
    return index;
}

} // namespace

TEST(ColourLookupTest, FastLookupUsesEntryCellsThenSearchesByChannelDistance)
{
    TFastColorLookup lookup(fourGreys);
    EXPECT_EQ(lookup.lookupColours(), 4);
    PaletteEntry c;
    EXPECT_EQ(match(lookup, 130, 131, 129, &c), 1); // the cell of entry 1
    EXPECT_EQ(c, (PaletteEntry{128, 128, 128}));
    // -1 marks a cell that no entry or search has filled. This must be read before the match
    // below, which fills the cell.
    EXPECT_EQ(lookup.cachedCell(TFastColorLookup::cellOf(100, 100, 100)), -1);
    EXPECT_EQ(match(lookup, 100, 100, 100), 1); // distance 84 against 300
    EXPECT_EQ(lookup.cachedCell(TFastColorLookup::cellOf(100, 100, 100)), 1);
    // The distance is the sum of the channel differences: 3 * 64 = 192 to black and also to entry
    // 1.
    EXPECT_EQ(match(lookup, 64, 64, 64), 0); // a tie goes to the lower index
    // Five bits of each channel, blue highest: 248 / 8 = 31, 16 / 8 = 2, 8 / 8 = 1.
    EXPECT_EQ(TFastColorLookup::cellOf(8, 16, 248), (31 << 10) | (2 << 5) | 1);
}

TEST(ColourLookupTest, FastLookupFirstColourOfACellDecides)
{
    // Two entries in one cell: the earlier one wins for both.
    TFastColorLookup shared(ColourPalette{{10, 10, 10}, {12, 12, 12}});
    EXPECT_EQ(match(shared, 12, 12, 12), 0);
    EXPECT_EQ(match(shared, 10, 10, 10), 0);

    // (71, 71, 71) searched first decides for (64, 64, 64) of the same cell.
    const ColourPalette palette = {{0, 0, 0}, {128, 128, 128}};
    TFastColorLookup first71(palette);
    EXPECT_EQ(match(first71, 71, 71, 71), 1);
    EXPECT_EQ(match(first71, 64, 64, 64), 1);
    // A new lookup starts with an unfilled cell, so (64, 64, 64) is now searched first; its tie
    // goes to entry 0, which (71, 71, 71) then inherits although entry 1 is nearer.
    TFastColorLookup first64(palette);
    EXPECT_EQ(match(first64, 64, 64, 64), 0);
    EXPECT_EQ(match(first64, 71, 71, 71), 0);

    const ColourPalette big(300, PaletteEntry{1, 2, 3});
    EXPECT_EQ(TFastColorLookup(big).lookupColours(), 256);
    EXPECT_EQ(TFastColorLookup(ColourPalette{}).lookupColours(), 0);
}

TEST(ColourLookupTest, NetscapeLevelsAndIndex)
{
    TNetscapeColorLookup lookup(ColourPalette{});
    EXPECT_EQ(lookup.lookupColours(), 216);
    PaletteEntry c;
    // The index is 36 * red + 6 * green + blue in levels 0 to 5: 0 + 6 * 1 + 5 = 11.
    EXPECT_EQ(match(lookup, 47, 48, 255, &c), 11);
    EXPECT_EQ(c, (PaletteEntry{0, 51, 255}));
    const ColourPalette web = makeWebPalette();
    // Level boundaries: 47|48, 98|99, 149|150, 200|201, 251|252.
    const int bounds[][2] = {{47, 0},  {48, 1},  {98, 1},  {99, 2},  {149, 2},
                             {150, 3}, {200, 3}, {201, 4}, {251, 4}, {252, 5}};
    // A level starts three below its own value, not midway between two: 48 = 51 - 3 and 252 = 255
    // - 3.
    for (const auto& [value, level] : bounds) {
        EXPECT_EQ(match(lookup, value, 0, 0, &c), 36 * level) << value;
        EXPECT_EQ(c, web[std::size_t(36 * level)]);
        EXPECT_EQ(match(lookup, 0, 0, value), level) << value;
    }
}

TEST(ColourLookupTest, GreyAndMonochromeThresholds)
{
    TGrayScaleLookup grey(ColourPalette{});
    EXPECT_EQ(grey.lookupColours(), 256);
    PaletteEntry c;
    EXPECT_EQ(match(grey, 255, 255, 255, &c), 255);
    EXPECT_EQ(c, (PaletteEntry{255, 255, 255}));
    EXPECT_EQ(match(grey, 255, 0, 0), 76);
    // Pins the weights and the rounding: a blue weight of 0.114 would give 29.
    EXPECT_EQ(match(grey, 0, 0, 255, &c), 28);
    EXPECT_EQ(c, (PaletteEntry{28, 28, 28}));

    TMonochromeLookup mono(ColourPalette{});
    EXPECT_EQ(mono.lookupColours(), 2);
    EXPECT_EQ(match(mono, 127, 127, 127, &c), 0);
    EXPECT_EQ(c, (PaletteEntry{0, 0, 0}));
    EXPECT_EQ(match(mono, 128, 128, 128, &c), 1);
    EXPECT_EQ(c, (PaletteEntry{255, 255, 255}));
    // Brightness decides, not the largest channel: pure red has grey value 76, below 128.
    EXPECT_EQ(match(mono, 255, 0, 0), 0);
}

TEST(ColourLookupTest, FixedPalettes)
{
    const ColourPalette& statics = systemStaticColours();
    ASSERT_EQ(statics.size(), 20u);
    EXPECT_EQ(statics[8], (PaletteEntry{192, 220, 192}));
    EXPECT_EQ(statics[10], (PaletteEntry{255, 251, 240}));
    EXPECT_EQ(statics[19], (PaletteEntry{255, 255, 255}));
    EXPECT_EQ(makeFourGreyPalette(), fourGreys);
    EXPECT_EQ(makeBlackWhitePalette(), (ColourPalette{{0, 0, 0}, {255, 255, 255}}));
    const ColourPalette ramp = makeGreyRampPalette();
    ASSERT_EQ(ramp.size(), 256u);
    EXPECT_EQ(ramp[77], (PaletteEntry{77, 77, 77}));
    const ColourPalette web = makeWebPalette();
    ASSERT_EQ(web.size(), 216u);
    EXPECT_EQ(web[36 * 1 + 6 * 2 + 3], (PaletteEntry{51, 102, 153}));
    EXPECT_EQ(web[215], (PaletteEntry{255, 255, 255}));
    // Layout: static colours 0-9, the 216 web colours, 20 greys, static colours 10-19; 10 + 216 +
    // 20 + 10 = 256.
    const ColourPalette halftone = makeHalftonePalette();
    ASSERT_EQ(halftone.size(), 256u);
    EXPECT_EQ(halftone[9], statics[9]);
    EXPECT_EQ(halftone[10], web[0]);
    EXPECT_EQ(halftone[225], web[215]);
    EXPECT_EQ(halftone[226], (PaletteEntry{12, 12, 12}));    // 255 / 21
    EXPECT_EQ(halftone[245], (PaletteEntry{242, 242, 242})); // 20 * 255 / 21
    EXPECT_EQ(halftone[246], statics[10]);
    EXPECT_EQ(halftone[255], statics[19]);
}
