// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif/ColorLookup.h"
#include "gif/ColourReduction.h"
#include "gif/DIB.h"
#include "gif/Ditherers.h"
#include "gif/GIFException.h"
#include "tests/gif/ScreenLikeImage.h"
#include "tests/graphics/PillowOracle.h"
#include "tests/support/BmpImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace gif;
using graphics::Bitmap;
using graphics::PixelFormat;

namespace {

// Runs small and synthetic bitmaps through makeIndexedBitmap and compares the palette and pixel
// indices with values worked out by hand, with a second route through the ditherer, or with
// Pillow's reading of the result. rgbRow builds a one-row source, indicesOf flattens a result, and
// expectTable checks its colour table. The reduction to indices converts its source bitmap to 24
// bits in place, so tests that compare runs on the same picture give each run its own copy.
// Nearest-colour results also depend on the order in which pixels are visited, because the first
// colour met in a cell decides for the later ones.
Bitmap rgbRow(std::initializer_list<PaletteEntry> pixels)
{
    Bitmap bmp(int(pixels.size()), 1, PixelFormat::Bits32);
    int x = 0;
    for (const PaletteEntry& p : pixels) {
        std::uint8_t* q = bmp.scanLine(0) + 4 * x++;
        q[0] = p.blue;
        q[1] = p.green;
        q[2] = p.red;
    }
    return bmp;
}

// Meant for 8-bit bitmaps, where a byte is a pixel. Going row by row through scanLine keeps any
// padding at the end of a row out of the result.
std::vector<std::uint8_t> indicesOf(const Bitmap& bmp)
{
    std::vector<std::uint8_t> out;
    for (int y = 0; y < bmp.height(); ++y)
        out.insert(out.end(), bmp.scanLine(y), bmp.scanLine(y) + bmp.width());
    return out;
}

// The palette part of a result's 256-entry table, and checks that the rest is zero.
void expectTable(const Bitmap& result, const ColourPalette& expected)
{
    // These two assertions guard the slice and the indexing below. A failed ASSERT leaves only
    // this helper, so the calling test still carries on with its own checks.
    ASSERT_EQ(result.pixelFormat(), PixelFormat::Bits8);
    ASSERT_EQ(result.palette().size(), 256u);
    EXPECT_EQ(
        ColourPalette(result.palette().begin(), result.palette().begin() + std::ptrdiff_t(expected.size())),
        expected);
    for (std::size_t i = expected.size(); i < 256; ++i)
        ASSERT_EQ(result.palette()[i], (PaletteEntry{0, 0, 0})) << i;
}

} // namespace

TEST(ColourReductionTest, ReduceNoneGivesA24BitCopy)
{
    Bitmap source = rgbRow({{1, 2, 3}, {250, 128, 7}});
    const auto result =
        makeIndexedBitmap(source, ColourReductionMode::reduceNone, DitherKind::ditherNearest, 8);
    // The 8 passed as the bit count has no effect on the format in this mode.
    EXPECT_EQ(result->pixelFormat(), PixelFormat::Bits24);
    EXPECT_EQ(source.pixelFormat(), PixelFormat::Bits32); // only the copy is converted
    const std::uint8_t* p = result->scanLine(0);
    EXPECT_EQ(std::vector<std::uint8_t>(p, p + 6), (std::vector<std::uint8_t>{3, 2, 1, 7, 128, 250}));
}

TEST(ColourReductionTest, MonochromeUsesTheThresholdAndATwoEntryTable)
{
    Bitmap source = rgbRow({{0, 0, 0}, {128, 128, 128}, {127, 127, 127}});
    const auto result =
        makeIndexedBitmap(source, ColourReductionMode::reduceMonochrome, DitherKind::ditherNearest, 8);
    // 127 and 128 sit on either side of the threshold, so an error of one in the grey value or the
    // comparison shows up here.
    EXPECT_EQ(indicesOf(*result), (std::vector<std::uint8_t>{0, 1, 0}));
    expectTable(*result, makeBlackWhitePalette());
    EXPECT_EQ(source.pixelFormat(), PixelFormat::Bits24); // the source is left at 24 bits
}

TEST(ColourReductionTest, FixedPaletteModes)
{
    Bitmap source = rgbRow({{0, 0, 0}, {100, 100, 100}, {130, 131, 129}, {250, 250, 250}, {255, 0, 0}});
    struct Case {
        ColourReductionMode mode;
        ColourPalette palette;
        std::vector<std::uint8_t> indices;
    };
    // The nearest colour can be surprising: under the four greys, pure red goes to black, at
    // distance 255, because grey 128 is 127 + 128 + 128 = 383 away. The web palette works by
    // levels instead: 250 is level 4 in each channel, so 4 * (36 + 6 + 1) = 172, not white at 215.
    // The halftone palette puts the web colours after ten static ones, so red is 10 + 180 = 190
    // and 250 shares a cell with white at 10 + 215 = 225.
    const Case cases[] = {
        {ColourReductionMode::reduceWindowsGray, makeFourGreyPalette(), {0, 1, 1, 3, 0}},
        {ColourReductionMode::reduceWindows20, systemStaticColours(), {0, 12, 12, 19, 13}},
        {ColourReductionMode::reduceGrayScale, makeGreyRampPalette(), {0, 100, 130, 250, 76}},
        {ColourReductionMode::reduceNetscape, makeWebPalette(), {0, 86, 86, 172, 180}},
        // (130, 131, 129) shares its cell with the grey 133 at entry 236.
        {ColourReductionMode::reduceWindows256, makeHalftonePalette(), {0, 96, 236, 225, 190}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // The reduction changes the format of its source, so each case starts from a fresh 32-bit
        // copy.
        Bitmap copy = source;
        const auto result = makeIndexedBitmap(copy, c.mode, DitherKind::ditherNearest, 8);
        expectTable(*result, c.palette);
        EXPECT_EQ(indicesOf(*result), c.indices);
    }
}

TEST(ColourReductionTest, QuantizedPalettes)
{
    // Five colours under the windows-framed octree palette: static colours around them.
    Bitmap five(4, 3, PixelFormat::Bits32);
    const PaletteEntry colours[] = {{255, 0, 0}, {0, 0, 255}, {10, 20, 30}, {0, 255, 0}, {200, 200, 200}};
    // Twelve pixels cycle through the five colours, so the first five indices, read across the row
    // break, show one pixel of each.
    for (int i = 0; i < 12; ++i) {
        std::uint8_t* p = five.scanLine(i / 4) + 4 * (i % 4);
        const PaletteEntry& c = colours[i % 5];
        p[0] = c.blue;
        p[1] = c.green;
        p[2] = c.red;
    }
    {
        const auto result =
            makeIndexedBitmap(five, ColourReductionMode::reduceQuantizeWindows, DitherKind::ditherNearest, 8);
        // The expected table is ten static colours, 236 places for octree entries, then the other
        // ten static colours. The top bits of red, green and blue give the octree order here: (10,
        // 20, 30) is 000, blue 001, green 010, red 100 and (200, 200, 200) 111.
        ColourPalette expected(systemStaticColours().begin(), systemStaticColours().begin() + 10);
        // Interleaved bit order r7 g7 b7 r6...: (10,20,30), (0,0,255), (0,255,0), (255,0,0), (200,200,200).
        for (PaletteEntry c : {PaletteEntry{10, 20, 30}, PaletteEntry{0, 0, 255}, PaletteEntry{0, 255, 0},
                               PaletteEntry{255, 0, 0}, PaletteEntry{200, 200, 200}})
            expected.push_back(c);
        // 10 + 5 entries are in place, so 231 black ones follow. Without them the last static
        // colours would not start at 246.
        expected.resize(246, PaletteEntry{0, 0, 0}); // unfilled entries are black
        expected.insert(expected.end(), systemStaticColours().begin() + 10, systemStaticColours().end());
        expectTable(*result, expected);
        const std::vector<std::uint8_t> indices = indicesOf(*result);
        // The octree entries come before the static colours 10-19 (entries 246-255), so
        // pure red, green and blue find their octree entries.
        EXPECT_EQ(std::vector<std::uint8_t>(indices.begin(), indices.begin() + 5),
                  (std::vector<std::uint8_t>{13, 11, 10, 12, 14}));
    }
    {
        // One bit allows two entries for five colours, so the octree has to merge some. The test
        // fixes only the limit, not which colours are merged.
        const auto result =
            makeIndexedBitmap(five, ColourReductionMode::reduceQuantize, DitherKind::ditherNearest, 1);
        ASSERT_EQ(result->palette().size(), 256u);
        const std::vector<std::uint8_t> indices = indicesOf(*result);
        const std::set<int> used(indices.begin(), indices.end());
        for (int i : used)
            EXPECT_LT(i, 2);
        // Entry 2 is the first one past the two-entry palette; the table is still 256 long.
        EXPECT_EQ(result->palette()[2], (PaletteEntry{0, 0, 0}));
    }
    {
        Bitmap two = rgbRow({{0, 0, 0}, {255, 255, 255}});
        const auto result =
            makeIndexedBitmap(two, ColourReductionMode::reduceQuantize, DitherKind::ditherNearest, 1);
        expectTable(*result, {{0, 0, 0}, {255, 255, 255}});
        // Zero bits leave one entry, the average of both pixels rounded down: (0 + 255) / 2 = 127.
        const auto single =
            makeIndexedBitmap(two, ColourReductionMode::reduceQuantize, DitherKind::ditherNearest, 0);
        expectTable(*single, {{127, 127, 127}});
        // Fewer colours than entries: the rest of the palette is black.
        const auto four =
            makeIndexedBitmap(two, ColourReductionMode::reduceQuantize, DitherKind::ditherNearest, 2);
        expectTable(*four, {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {0, 0, 0}});
    }
}

TEST(ColourReductionTest, CustomPaletteAndOutOfRangeValuesGiveEmptyResults)
{
    Bitmap source = rgbRow({{1, 1, 1}, {200, 200, 200}});
    // Without a custom palette this mode returns an empty bitmap and does not throw, so callers
    // have to check for it.
    const auto none =
        makeIndexedBitmap(source, ColourReductionMode::reducePalette, DitherKind::ditherNearest, 8);
    EXPECT_TRUE(none->empty());
    // White comes first here, so the dark pixel gets index 1 and the light one 0: the palette is
    // used in the order given, not sorted.
    const ColourPalette custom = {{255, 255, 255}, {0, 0, 0}};
    const auto withCustom =
        makeIndexedBitmap(source, ColourReductionMode::reducePalette, DitherKind::ditherNearest, 8, &custom);
    expectTable(*withCustom, custom);
    EXPECT_EQ(indicesOf(*withCustom), (std::vector<std::uint8_t>{1, 0}));

    // Unsupported mode values also end in an empty bitmap, not in an exception.
    EXPECT_TRUE(makeIndexedBitmap(source, ColourReductionMode(11), DitherKind::ditherNearest, 8)->empty());
    EXPECT_TRUE(makeIndexedBitmap(source, ColourReductionMode(255), DitherKind::ditherNearest, 8)->empty());

    // DitherKind(7) lies past the kinds 1 to 6 used further down and gives an empty result whose
    // format depends on the size. 600 * 900 = 540000 pixels leave it at Bits1, while 500 * 1000 =
    // 500000 leave the format of a default Bitmap.
    Bitmap big(600, 900, PixelFormat::Bits32);
    const auto bigResult = makeIndexedBitmap(big, ColourReductionMode::reduceWindowsGray, DitherKind(7), 8);
    EXPECT_TRUE(bigResult->empty());
    EXPECT_EQ(bigResult->pixelFormat(), PixelFormat::Bits1);
    Bitmap limit(500, 1000, PixelFormat::Bits32);
    const auto limitResult =
        makeIndexedBitmap(limit, ColourReductionMode::reduceWindowsGray, DitherKind(7), 8);
    EXPECT_TRUE(limitResult->empty());
    EXPECT_EQ(limitResult->pixelFormat(), Bitmap().pixelFormat());
}

TEST(ColourReductionTest, EmptySourcesAreRefusedExceptForReduceNone)
{
    Bitmap empty(0, 0, PixelFormat::Bits32);
    // A plain try block, because the message is checked as well as the type. FAIL returns from the
    // test and does not throw, so the handler cannot hide a missing exception.
    try {
        makeIndexedBitmap(empty, ColourReductionMode::reduceQuantizeWindows, DitherKind::ditherNearest, 8);
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Invalid image dimensions");
    }
    EXPECT_TRUE(
        makeIndexedBitmap(empty, ColourReductionMode::reduceNone, DitherKind::ditherNearest, 8)->empty());

    // Starts with pixels in it, so the last check proves that a refused source clears the old
    // result and leaves no stale picture behind.
    Bitmap reused(4, 4, PixelFormat::Bits8);
    EXPECT_THROW(makeIndexedBitmapInto(empty, ColourReductionMode::reduceMonochrome,
                                       DitherKind::ditherNearest, 8, nullptr, reused),
                 GIFException);
    EXPECT_TRUE(reused.empty());
}

// Serpentine order decides which colour fills a cache cell first: (71,71,71) on row 1
// is met before (64,64,64) when it lies to the right of it.
TEST(ColourReductionTest, SerpentineOrderDecidesCacheCells)
{
    const ColourPalette custom = {{0, 0, 0}, {128, 128, 128}};
    auto reduce = [&](std::uint8_t left, std::uint8_t right) {
        Bitmap source(2, 2, PixelFormat::Bits32);
        auto put = [&](int x, int y, std::uint8_t v) {
            std::uint8_t* p = source.scanLine(y) + 4 * x;
            p[0] = p[1] = p[2] = v;
        };
        // White on row 0 goes to entry 1 through another cell, so the cell shared by 64 and 71 is
        // still undecided when row 1 begins.
        put(0, 0, 255);
        put(1, 0, 255);
        put(0, 1, left);
        put(1, 1, right);
        return indicesOf(*makeIndexedBitmap(source, ColourReductionMode::reducePalette,
                                            DitherKind::ditherNearest, 8, &custom));
    };
    // Row 1 runs right to left: the right pixel is met first and decides the cell.
    EXPECT_EQ(reduce(64, 71), (std::vector<std::uint8_t>{1, 1, 1, 1}));
    // Now 64 is met first; its tie between both entries goes to index 0, and 71 takes that from
    // the cell. The call above had left index 1 there, so the cache does not outlive one
    // reduction.
    EXPECT_EQ(reduce(71, 64), (std::vector<std::uint8_t>{1, 1, 0, 0}));
}

// The direct nearest-colour loop gives the same indices as going through the
// ditherer pixel by pixel; every dither kind runs through the full pipeline.
TEST(ColourReductionTest, DirectLoopMatchesTheDithererLoop)
{
    Bitmap screen;
    // At a width of 403 the one-byte rows do not end on a four-byte boundary, so a mistake in the
    // row stride would shift the indices.
    testsupport::paintScreenLikeImage(screen, 403, 211, 3);
    for (ColourReductionMode mode :
         {ColourReductionMode::reduceQuantizeWindows, ColourReductionMode::reduceWindows256,
          ColourReductionMode::reduceWindowsGray}) {
        Bitmap source = screen;
        const auto fast = makeIndexedBitmap(source, mode, DitherKind::ditherNearest, 8);

        ColourPalette palette;
        {
            TDIBReader reader(source, PixelFormat::Bits24);
            // The second route needs the very palette the mode builds, or differing indices would
            // say nothing about the loops. The palette comparison at the end of the loop confirms
            // it.
            palette = mode == ColourReductionMode::reduceQuantizeWindows
                          ? buildQuantizedPalette(reader, 256, 8, true)
                      : mode == ColourReductionMode::reduceWindows256 ? makeHalftonePalette()
                                                                      : makeFourGreyPalette();
        }
        Bitmap plain;
        {
            TDIBReader reader(source, PixelFormat::Bits24);
            // A fresh lookup, so its cells are filled only by this route. The indices agree only
            // if both loops visit the pixels in the same order.
            TFastColorLookup lookup(palette);
            TDitherEngine engine(source.width(), lookup);
            TDIBWriter writer(plain, PixelFormat::Bits8, source.width(), source.height(), &palette);
            detail::reduceRows(reader, writer, engine, source.width(), source.height(), false);
            // Committed while the writer is still alive; plain is read only after this block has
            // ended the reader and the writer.
            writer.commit();
        }
        EXPECT_EQ(indicesOf(*fast), indicesOf(plain)) << int(mode);
        EXPECT_EQ(fast->palette(), plain.palette());
    }
    // The other dither kinds have no expected pixels here, only the size and the index range. An
    // index of 216 or more would point past the web colours into the black rest of the table.
    for (int kind = 1; kind <= 6; ++kind) {
        Bitmap source = screen;
        const auto result =
            makeIndexedBitmap(source, ColourReductionMode::reduceNetscape, DitherKind(kind), 8);
        EXPECT_EQ(result->width(), 403);
        EXPECT_EQ(result->height(), 211);
        for (std::uint8_t i : indicesOf(*result))
            ASSERT_LT(i, 216);
    }
}

TEST(ColourReductionTest, ReusedResultGivesTheSameBitmap)
{
    Bitmap screen;
    testsupport::paintScreenLikeImage(screen, 320, 200, 5);
    Bitmap a = screen, b = screen;
    const auto once =
        makeIndexedBitmap(a, ColourReductionMode::reduceQuantizeWindows, DitherKind::ditherNearest, 8);
    // Larger than needed in size and depth: 640 * 400 * 4 bytes against 320 * 200 for the indexed
    // pixels, so the result fits in the memory already held.
    Bitmap reused(640, 400, PixelFormat::Bits32);
    const std::uint8_t* memory = reused.bits();
    makeIndexedBitmapInto(b, ColourReductionMode::reduceQuantizeWindows, DitherKind::ditherNearest, 8,
                          nullptr, reused);
    // The same address shows that the buffer was kept. The checks below show that nothing of its
    // earlier size or format affects the result.
    EXPECT_EQ(reused.bits(), memory);
    EXPECT_EQ(indicesOf(reused), indicesOf(*once));
    EXPECT_EQ(reused.palette(), once->palette());
}

// Pillow reads the reduced bitmap (saved as BMP) with the same palette and indices.
TEST(ColourReductionTest, PillowReadsTheReducedBitmap)
{
    if (!testsupport::pillowAvailable())
        GTEST_SKIP() << "Pillow not available";
    // BMP pads its rows to four bytes, so 150 pixels take 152; the index comparison fails if the
    // padding gets in among the pixels.
    Bitmap screen;
    testsupport::paintScreenLikeImage(screen, 150, 90, 9);
    const auto result =
        makeIndexedBitmap(screen, ColourReductionMode::reduceQuantizeWindows, DitherKind::ditherNearest, 8);
    std::vector<std::uint8_t> image;
    testsupport::saveBmpImage(*result, image);
    testsupport::TempDir dir;
    const auto file = dir.path() / "reduced.bmp";
    testsupport::writeFileBytes(file, image);
    const auto decoded = testsupport::pillowDecode(file);
    // Stops here when Pillow could not decode the file, as the lines below dereference the
    // optional.
    ASSERT_TRUE(decoded.has_value());
    // "P" is Pillow's mode for palette images, so the file was not read as true colour.
    EXPECT_EQ(decoded->mode, "P");
    EXPECT_EQ(decoded->indices, indicesOf(*result));
    // 256 entries of three bytes; the loop below indexes up to 767.
    ASSERT_GE(decoded->palette.size(), 768u);
    for (int i = 0; i < 256; ++i) {
        const PaletteEntry& e = result->palette()[std::size_t(i)];
        // Pillow lists red first, while a BMP colour table stores blue first, so swapped channels
        // would fail here.
        ASSERT_EQ(decoded->palette[3 * i], e.red);
        ASSERT_EQ(decoded->palette[3 * i + 1], e.green);
        ASSERT_EQ(decoded->palette[3 * i + 2], e.blue);
    }
}
