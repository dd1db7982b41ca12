// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif/ColorLookup.h"
#include "gif/ColourReduction.h"
#include "gif/Ditherers.h"
#include "gif/Palettes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

using namespace gif;

namespace {

// Records the colours asked for and answers from a fixed palette by arithmetic.
class RecordingLookup : public TColorLookup {
public:
    explicit RecordingLookup(std::function<PaletteEntry(int, int, int)> answer)
        : TColorLookup(ColourPalette{}), answer_(std::move(answer))
    {
        // The base class receives an empty palette, so the count is set by hand. It covers every
        // byte value matchColour can return as an index.
        lookupColours_ = 256;
    }
    // The request is stored before it is answered. The index is the red value of the answer, so a
    // black or white reply gives index 0 or 255, and the colour goes back through the reference
    // for the ditherer to compute its error from.
    std::uint8_t matchColour(std::uint8_t r, std::uint8_t g, std::uint8_t b, PaletteEntry& colour) override
    {
        asked.push_back({r, g, b});
        colour = answer_(r, g, b);
        return colour.red;
    }
    // Kept in call order, so asked[n] belongs to the n-th pixel visited, which on right-to-left
    // rows is not the n-th pixel of the image.
    std::vector<PaletteEntry> asked;

private:
    std::function<PaletteEntry(int, int, int)> answer_;
};

// Drives a ditherer over an image the way the pixel loop does; returns the columns
// visited, row by row.
std::vector<std::vector<int>> walk(TDitherEngine& d, int width, int height,
                                   const std::function<PaletteEntry(int, int)>& pixel,
                                   std::vector<std::uint8_t>* indices = nullptr)
{
    std::vector<std::vector<int>> columns(static_cast<std::size_t>(height));
    if (indices)
        indices->assign(std::size_t(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        // mapPixel moves the column, so the row ends when it leaves the image on either side: at
        // width when going right, at -1 when going left.
        while (d.currentColumn() >= 0 && d.currentColumn() < width) {
            // Must be read before mapPixel, which has already stepped to the next column when it
            // returns.
            const int x = d.currentColumn();
            columns[std::size_t(y)].push_back(x);
            const PaletteEntry p = pixel(x, y);
            PaletteEntry chosen;
            const std::uint8_t index = d.mapPixel(p.red, p.green, p.blue, chosen);
            if (indices)
                (*indices)[std::size_t(y) * width + x] = index;
        }
        // Turns the direction around and puts the column back inside the image; without it the
        // loop for the next row would not run at all.
        d.endRow();
    }
    return columns;
}

// One share of the error: dx columns ahead in the walking direction, dy rows down, weight parts
// out of the kernel's divisor.
struct KernelTap {
    int dx, dy, weight;
};
struct Kernel {
    DitherKind kind;
    int divisor;
    std::vector<KernelTap> taps;
};

// In each kernel the weights add up to the divisor, as in 7 + 3 + 5 + 1 = 16, so away from the
// borders the whole error is passed on. Taps with dy 0 have a positive dx, so no error goes to a
// pixel that was already mapped. The table is built on the first call and shared afterwards.
const std::vector<Kernel>& kernels()
{
    static const std::vector<Kernel> all = {
        {DitherKind::ditherFloydSteinberg, 16, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}},
        {DitherKind::ditherStucki,
         42,
         {{1, 0, 8},
          {2, 0, 4},
          {-2, 1, 2},
          {-1, 1, 4},
          {0, 1, 8},
          {1, 1, 4},
          {2, 1, 2},
          {-2, 2, 1},
          {-1, 2, 2},
          {0, 2, 4},
          {1, 2, 2},
          {2, 2, 1}}},
        {DitherKind::ditherSierra,
         32,
         {{1, 0, 5},
          {2, 0, 3},
          {-2, 1, 2},
          {-1, 1, 4},
          {0, 1, 5},
          {1, 1, 4},
          {2, 1, 2},
          {-1, 2, 2},
          {0, 2, 3},
          {1, 2, 2}}},
        {DitherKind::ditherJaJuNi,
         48,
         {{1, 0, 7},
          {2, 0, 5},
          {-2, 1, 3},
          {-1, 1, 5},
          {0, 1, 7},
          {1, 1, 5},
          {2, 1, 3},
          {-2, 2, 1},
          {-1, 2, 3},
          {0, 2, 5},
          {1, 2, 3},
          {2, 2, 1}}},
        {DitherKind::ditherBurkes,
         32,
         {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}}},
        {DitherKind::ditherSteveArche,
         200,
         {{2, 0, 32},
          {-3, 1, 12},
          {-1, 1, 26},
          {1, 1, 30},
          {3, 1, 16},
          {-2, 2, 12},
          {0, 2, 26},
          {2, 2, 12},
          {-3, 3, 5},
          {-1, 3, 12},
          {1, 3, 12},
          {3, 3, 5}}},
    };
    return all;
}

// Error diffusion the textbook way: a whole-image error array, serpentine rows, the
// kernel mirrored on right-to-left rows, errors outside the image dropped.
std::vector<std::uint8_t> reference(const Kernel& k, TColorLookup& lookup, int width, int height,
                                    const std::function<PaletteEntry(int, int)>& pixel)
{
    // Holds weighted errors that are not yet divided. With divisor 200 a sum can reach 255 * 200 =
    // 51000, too much for 16 bits.
    std::vector<std::int32_t> err(std::size_t(width) * height * 3, 0);
    std::vector<std::uint8_t> out(std::size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const int dir = (y % 2 == 0) ? 1 : -1;
        for (int i = 0; i < width; ++i) {
            const int x = dir > 0 ? i : width - 1 - i;
            const PaletteEntry p = pixel(x, y);
            const int in[3] = {p.red, p.green, p.blue};
            std::uint8_t v[3];
            for (int c = 0; c < 3; ++c) {
                const std::int32_t g = err[(std::size_t(y) * width + x) * 3 + c];
                // Half the divisor is added before a division that truncates toward zero, so with
                // divisor 16 a sum of 14 gives 1 but -14 gives 0. An exact comparison with the
                // ditherers depends on this same rounding.
                v[c] = std::uint8_t(std::clamp(in[c] + (g + k.divisor / 2) / k.divisor, 0, 255));
            }
            PaletteEntry chosen;
            out[std::size_t(y) * width + x] = lookup.matchColour(v[0], v[1], v[2], chosen);
            // The error is measured from the clamped value, so whatever the clamp cut off is lost.
            // A pixel of 250 with 18 added is looked up as 255, and choosing white leaves an error
            // of 0.
            const int e[3] = {v[0] - chosen.red, v[1] - chosen.green, v[2] - chosen.blue};
            for (const KernelTap& t : k.taps) {
                // On right-to-left rows dir is -1 and swaps the sides of the kernel, so a tap with
                // dx 1 lands on the pixel to the left, the next one to be visited.
                const int tx = x + t.dx * dir, ty = y + t.dy;
                // No check for a negative ty is needed, because no tap points upwards.
                if (tx < 0 || tx >= width || ty >= height)
                    continue;
                // Adding undivided products means each pixel is rounded once, when it is mapped,
                // and not once for each tap.
                for (int c = 0; c < 3; ++c)
                    err[(std::size_t(ty) * width + tx) * 3 + c] += e[c] * t.weight;
            }
        }
    }
    return out;
}

} // namespace

TEST(DithererTest, RowsAreWalkedInSerpentineOrder)
{
    // Answers with the very colour asked for, so every error is zero and only the order of the
    // walk is under test.
    RecordingLookup lookup([](int r, int g, int b) {
        return PaletteEntry{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
    });
    TDitherEngine engine(3, lookup);
    const auto columns = walk(engine, 3, 3, [](int x, int y) {
        return PaletteEntry{std::uint8_t(x), std::uint8_t(y), 0};
    });
    EXPECT_EQ(columns, (std::vector<std::vector<int>>{{0, 1, 2}, {2, 1, 0}, {0, 1, 2}}));
    // The fourth request is the first pixel of the second row, which starts at the right edge: x =
    // 2, y = 1.
    EXPECT_EQ(lookup.asked[3], (PaletteEntry{2, 1, 0})); // the pixels are asked for unchanged

    // With one column each row starts and ends at column 0, whatever the direction.
    TDitherEngine single(1, lookup);
    EXPECT_EQ(walk(single, 1, 3, [](int, int) { return PaletteEntry{}; }),
              (std::vector<std::vector<int>>{{0}, {0}, {0}}));
    for (const Kernel& k : kernels()) {
        auto d = makeDitherer(k.kind, 4, lookup);
        EXPECT_EQ(walk(*d, 4, 2, [](int, int) { return PaletteEntry{}; }),
                  (std::vector<std::vector<int>>{{0, 1, 2, 3}, {3, 2, 1, 0}}));
    }
}

// The rounding of the gathered error: (error + 8) / 16, truncated toward zero.
TEST(DithererTest, FloydSteinbergRounding)
{
    // Only black or white: errors are what the colour is away from them.
    auto blackWhite = [](int r, int g, int b) {
        (void)g;
        (void)b;
        const std::uint8_t v = r >= 128 ? 255 : 0;
        return PaletteEntry{v, v, v};
    };
    struct Case {
        int first;    // red of the first pixel; its error e goes 7e to the second
        int second;   // red of the second pixel before adjustment
        int adjusted; // what the lookup is asked for
    };
    // e = 2: gathered 14 -> (14 + 8) / 16 = 1.  e = -2 (first 253): gathered -14 -> (-6)/16 = 0.
    // e = -4 (first 251): gathered -28 -> -20 / 16 = -1.  e = 40: 280 -> 288 / 16 = 18, 250 + 18 clamps.
    const Case cases[] = {{2, 100, 101}, {253, 100, 100}, {251, 100, 99}, {40, 250, 255}, {215, 3, 0}};
    // The last case is the mirror of the clamping one: 215 turns white, e = -40, gathered -280 ->
    // -272 / 16 = -17, and 3 - 17 is clamped to 0.
    for (const Case& c : cases) {
        // A new lookup for each case keeps asked[1] the second pixel of that case.
        RecordingLookup lookup(blackWhite);
        // Width 2 puts both pixels on the first row, so the second receives just the 7/16 share
        // from its left neighbour.
        TFloydSteinbergDitherer d(2, lookup);
        PaletteEntry chosen;
        d.mapPixel(std::uint8_t(c.first), 0, 0, chosen);
        d.mapPixel(std::uint8_t(c.second), 0, 0, chosen);
        EXPECT_EQ(lookup.asked[1].red, c.adjusted) << c.first << " " << c.second;
    }
}

TEST(DithererTest, FloydSteinbergSingleColumnKeepsOnlyTheErrorStraightBelow)
{
    auto blackWhite = [](int r, int, int) {
        const std::uint8_t v = r >= 128 ? 255 : 0;
        return PaletteEntry{v, v, v};
    };
    RecordingLookup lookup(blackWhite);
    // The taps to the side all fall outside a one-pixel row and their shares are dropped, not
    // moved to the pixel below, which still gets only 5/16.
    TFloydSteinbergDitherer d(1, lookup);
    walk(d, 1, 4, [](int, int) { return PaletteEntry{100, 0, 0}; });
    // Row 0: e = 100; row 1 gets 5 * 100 / 16 -> (500 + 8) / 16 = 31: 131 -> white, e = -124;
    // row 2 gets (-620 + 8) / 16 = -38: 62 -> black, e = 62; row 3: (310 + 8) / 16 = 19.
    ASSERT_EQ(lookup.asked.size(), 4u);
    EXPECT_EQ(lookup.asked[0].red, 100);
    EXPECT_EQ(lookup.asked[1].red, 131);
    EXPECT_EQ(lookup.asked[2].red, 62);
    EXPECT_EQ(lookup.asked[3].red, 119);
}

// Every error-diffusion kind gives exactly what a whole-image textbook implementation
// of its kernel gives, on images of several widths (1 to wider than the kernel).
TEST(DithererTest, KernelsMatchAWholeImageReference)
{
    // The seed is fixed and the generator's sequence is set by the standard, so a failure can be
    // repeated.
    std::mt19937 random(7);
    for (const Kernel& k : kernels()) {
        // The narrow widths make taps fall off one or both sides, while 17 leaves room for the
        // widest kernel, which spans seven columns.
        for (int width : {1, 2, 3, 5, 17}) {
            // Nine rows cover both directions several times and exceed the deepest kernel, which
            // reaches three rows down.
            const int height = 9;
            std::vector<PaletteEntry> image;
            for (int i = 0; i < width * height; ++i) {
                const std::uint32_t r = static_cast<std::uint32_t>(random());
                image.push_back({std::uint8_t(r), std::uint8_t(r >> 8), std::uint8_t(r >> 16)});
            }
            auto pixel = [&](int x, int y) { return image[std::size_t(y) * width + x]; };
            for (int lookupKind = 0; lookupKind < 2; ++lookupKind) {
                SCOPED_TRACE(testing::Message()
                             << "kind " << int(k.kind) << " width " << width << " lookup " << lookupKind);
                // Ditherer and reference each get their own lookup, so neither run can influence
                // the other through state kept in it.
                std::unique_ptr<TColorLookup> a, b;
                if (lookupKind == 0) {
                    a = std::make_unique<TNetscapeColorLookup>(ColourPalette{});
                    b = std::make_unique<TNetscapeColorLookup>(ColourPalette{});
                } else {
                    a = std::make_unique<TFastColorLookup>(makeFourGreyPalette());
                    b = std::make_unique<TFastColorLookup>(makeFourGreyPalette());
                }
                auto d = makeDitherer(k.kind, width, *a);
                std::vector<std::uint8_t> got;
                walk(*d, width, height, pixel, &got);
                // Both sides store indices by image position, not in visiting order, so they can
                // be compared directly.
                EXPECT_EQ(got, reference(k, *b, width, height, pixel));
            }
        }
    }
}

TEST(DithererTest, NearestEngineReturnsTheLookupsAnswer)
{
    TNetscapeColorLookup lookup(ColourPalette{});
    TDitherEngine engine(2, lookup);
    PaletteEntry c;
    // The levels are multiples of 51, with 47 going to 0 and 48 to 51. The index is 6 * 1 + 5 = 11
    // for green level 1 and blue level 5.
    EXPECT_EQ(engine.mapPixel(47, 48, 255, c), 11);
    EXPECT_EQ(c, (PaletteEntry{0, 51, 255}));
    EXPECT_EQ(engine.currentColumn(), 1);
    engine.endRow();
    // The row was ended after one of its two pixels. The next row still begins at the last column,
    // 1, and walks left.
    EXPECT_EQ(engine.currentColumn(), 1);
    EXPECT_EQ(engine.stepSign(), -1);
}
