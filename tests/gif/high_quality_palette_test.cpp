// SPDX-License-Identifier: GPL-3.0-or-later
// "Alta calidad" (reduceHighQuality): a palette of least squared error, exact colours
// for pictures of up to 256 colours, and the exact nearest-colour lookup under it.

#include "GifDecoders.h"
#include "GifTestImages.h"

#include "gif/ColourReduction.h"
#include "gif/DIB.h"
#include "gif/Ditherers.h"
#include "gif/ExactColorLookup.h"
#include "gif/GIFImage.h"
#include "gif/WuQuantizer.h"
#include "tests/gif/ScreenLikeImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <set>

using namespace gif;
using graphics::Bitmap;
using graphics::PixelFormat;

namespace {

// A 32-bit bitmap of the given colours, row after row.
Bitmap pictureOf(const std::vector<PaletteEntry>& pixels, int width)
{
    const int height = int((pixels.size() + std::size_t(width) - 1) / std::size_t(width));
    Bitmap bmp(width, height, PixelFormat::Bits32);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        std::uint8_t* q = bmp.scanLine(int(i / std::size_t(width))) + 4 * (i % std::size_t(width));
        q[0] = pixels[i].blue;
        q[1] = pixels[i].green;
        q[2] = pixels[i].red;
    }
    return bmp;
}

std::vector<PaletteEntry> pixelsOf(const Bitmap& bmp)
{
    std::vector<PaletteEntry> out;
    const int step = bmp.bitsPerPixel() / 8;
    for (int y = 0; y < bmp.height(); ++y)
        for (int x = 0; x < bmp.width(); ++x) {
            const std::uint8_t* p = bmp.scanLine(y) + step * x;
            out.push_back(PaletteEntry{p[2], p[1], p[0]});
        }
    return out;
}

// The colours a reduced bitmap shows, pixel by pixel.
std::vector<PaletteEntry> shownColours(const Bitmap& reduced)
{
    std::vector<PaletteEntry> out;
    for (int y = 0; y < reduced.height(); ++y)
        for (int x = 0; x < reduced.width(); ++x)
            out.push_back(reduced.palette()[reduced.scanLine(y)[x]]);
    return out;
}

double squaredError(const std::vector<PaletteEntry>& a, const std::vector<PaletteEntry>& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double dr = a[i].red - b[i].red, dg = a[i].green - b[i].green, db = a[i].blue - b[i].blue;
        sum += dr * dr + dg * dg + db * db;
    }
    return sum;
}

ColourPalette paletteFor(const std::vector<PaletteEntry>& pixels, int maxColours)
{
    Bitmap bmp = pictureOf(pixels, 97);
    TDIBReader reader(bmp, PixelFormat::Bits24);
    TWuQuantizer quantizer(maxColours);
    // Only the real pixels: the last row's padding would add black.
    for (int y = 0; y < bmp.height(); ++y) {
        const int first = y * 97;
        const int count = std::min(97, int(pixels.size()) - first);
        quantizer.feedRow(reader.rowPointer(y), count);
    }
    return quantizer.buildPalette();
}

// Every colour in a cube of side 2 * half + 1 around a centre.
std::vector<PaletteEntry> cluster(PaletteEntry centre, int half, int repeat = 1)
{
    std::vector<PaletteEntry> out;
    for (int k = 0; k < repeat; ++k)
        for (int r = -half; r <= half; ++r)
            for (int g = -half; g <= half; ++g)
                for (int b = -half; b <= half; ++b)
                    out.push_back(PaletteEntry{std::uint8_t(centre.red + r), std::uint8_t(centre.green + g),
                                               std::uint8_t(centre.blue + b)});
    return out;
}

int bruteForceNearest(const ColourPalette& palette, int r, int g, int b)
{
    int best = 0, bestDistance = 1 << 30;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int d = (r - palette[i].red) * (r - palette[i].red) +
                      (g - palette[i].green) * (g - palette[i].green) +
                      (b - palette[i].blue) * (b - palette[i].blue);
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

std::vector<std::uint8_t> gifBytes(Bitmap capture, DitherKind dither = DitherKind::ditherNearest)
{
    TGIFImage image;
    image.setReductionMode(ColourReductionMode::reduceHighQuality);
    image.setDitherChoice(dither);
    image.assign(&capture);
    graphics::MemoryStream stream;
    image.saveToStream(stream);
    return stream.bytes();
}

} // namespace

TEST(HighQualityPalette, PicturesOfAtMost256ColoursComeOutExact)
{
    // 1, 2, 255 and 256 distinct colours, each repeated in a shuffled order.
    for (const int colours : {1, 2, 255, 256}) {
        std::mt19937 random{unsigned(colours)};
        std::vector<PaletteEntry> distinct;
        std::set<std::uint32_t> seen;
        while (int(distinct.size()) < colours) {
            const std::uint32_t c = random() & 0xFFFFFF;
            // Near neighbours too: pairs one step apart, which share a 6-bit cell.
            for (const std::uint32_t v : {c, c ^ 1u}) {
                if (int(distinct.size()) < colours && seen.insert(v).second)
                    distinct.push_back(
                        PaletteEntry{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
            }
        }
        std::vector<PaletteEntry> pixels;
        for (int i = 0; i < 20000; ++i)
            pixels.push_back(distinct[i < colours ? std::size_t(i) : random() % distinct.size()]);
        std::vector<PaletteEntry> shuffled(pixels.begin() + colours, pixels.end());
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        std::copy(shuffled.begin(), shuffled.end(), pixels.begin() + colours);

        Bitmap source = pictureOf(pixels, 200);
        const auto result =
            makeIndexedBitmap(source, ColourReductionMode::reduceHighQuality, DitherKind::ditherNearest, 8);
        ASSERT_EQ(result->pixelFormat(), PixelFormat::Bits8);
        ASSERT_EQ(result->palette().size(), 256u);
        // The palette is the picture's colours in order of first appearance, then zeros.
        EXPECT_EQ(ColourPalette(result->palette().begin(), result->palette().begin() + colours), distinct)
            << colours;
        for (std::size_t i = std::size_t(colours); i < 256; ++i)
            ASSERT_EQ(result->palette()[i], (PaletteEntry{0, 0, 0}));
        EXPECT_EQ(shownColours(*result), pixels) << colours;

        // Error diffusion has nothing to spread when every colour is exact.
        Bitmap again = pictureOf(pixels, 200);
        const auto dithered = makeIndexedBitmap(again, ColourReductionMode::reduceHighQuality,
                                                DitherKind::ditherFloydSteinberg, 8);
        EXPECT_EQ(shownColours(*dithered), pixels) << colours;
    }
}

TEST(HighQualityPalette, ClustersGiveTheirWeightedMeans)
{
    // Two and three tight clusters of 125 colours each, some repeated: with as many
    // palette colours as clusters, each colour is its cluster's mean.
    std::vector<PaletteEntry> two = cluster({40, 60, 80}, 2);
    const auto far = cluster({200, 150, 100}, 2, 3);
    two.insert(two.end(), far.begin(), far.end());
    EXPECT_EQ(paletteFor(two, 2), (ColourPalette{{40, 60, 80}, {200, 150, 100}}));

    // Weights count: one pixel of (0, 0, 0) and three of (8, 8, 8) in one cluster give
    // (6, 6, 6) beside a far cluster.
    std::vector<PaletteEntry> weighted = {{0, 0, 0}, {8, 8, 8}, {8, 8, 8}, {8, 8, 8}};
    const auto white = cluster({240, 240, 240}, 2);
    weighted.insert(weighted.end(), white.begin(), white.end());
    const ColourPalette palette = paletteFor(weighted, 2);
    ASSERT_EQ(palette.size(), 2u);
    EXPECT_EQ(std::set<std::uint32_t>({palette[0].red * 65536u + palette[0].green * 256u + palette[0].blue,
                                       palette[1].red * 65536u + palette[1].green * 256u + palette[1].blue}),
              std::set<std::uint32_t>({0x060606u, 0xF0F0F0u}));

    // More distinct colours than are counted one by one (2 x 53^3): the 6-bit cells
    // keep exact sums, so the means are still exact.
    std::vector<PaletteEntry> wide = cluster({60, 70, 80}, 26);
    const auto other = cluster({190, 180, 170}, 26);
    wide.insert(wide.end(), other.begin(), other.end());
    EXPECT_EQ(paletteFor(wide, 2), (ColourPalette{{60, 70, 80}, {190, 180, 170}}));

    std::vector<PaletteEntry> three = cluster({30, 200, 30}, 2, 2);
    for (const auto& c : {cluster({220, 20, 20}, 2), cluster({20, 20, 220}, 2, 5)})
        three.insert(three.end(), c.begin(), c.end());
    const ColourPalette p3 = paletteFor(three, 3);
    EXPECT_EQ(std::set<std::uint32_t>({p3[0].red * 65536u + p3[0].green * 256u + p3[0].blue,
                                       p3[1].red * 65536u + p3[1].green * 256u + p3[1].blue,
                                       p3[2].red * 65536u + p3[2].green * 256u + p3[2].blue}),
              std::set<std::uint32_t>({0x1EC81Eu, 0xDC1414u, 0x1414DCu}));
}

TEST(HighQualityPalette, ExactLookupAgreesWithAFullSearch)
{
    // Palettes with clumps, duplicates, far entries and ties; every colour of a coarse
    // grid plus random ones is compared with a search of the whole palette (lowest
    // index on ties).
    std::mt19937 random(7);
    std::vector<ColourPalette> palettes = {
        {{128, 128, 128}},
        {{0, 0, 0}, {2, 2, 2}},                     // (1, 1, 1) is a tie: index 0
        {{10, 10, 10}, {12, 12, 12}, {10, 10, 10}}, // a duplicate never wins
        {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
    };
    ColourPalette full, clumped;
    for (int i = 0; i < 256; ++i) {
        full.push_back(PaletteEntry{std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random())});
        clumped.push_back(PaletteEntry{std::uint8_t(100 + random() % 9), std::uint8_t(50 + random() % 9),
                                       std::uint8_t(i < 250 ? 200 + random() % 9 : random())});
    }
    palettes.push_back(full);
    palettes.push_back(clumped);
    for (std::size_t p = 0; p < palettes.size(); ++p) {
        TExactColorLookup lookup(palettes[p]);
        for (int r = 0; r < 256; r += 5)
            for (int g = 0; g < 256; g += 3)
                for (int b = 0; b < 256; b += 7) {
                    PaletteEntry colour;
                    const int got =
                        lookup.matchColour(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), colour);
                    ASSERT_EQ(got, bruteForceNearest(palettes[p], r, g, b))
                        << p << ": " << r << "," << g << "," << b;
                    ASSERT_EQ(colour, palettes[p][std::size_t(got)]);
                }
        for (int i = 0; i < 20000; ++i) {
            const int r = int(random() % 256), g = int(random() % 256), b = int(random() % 256);
            ASSERT_EQ(lookup.matchIndex(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)),
                      bruteForceNearest(palettes[p], r, g, b))
                << p << ": " << r << "," << g << "," << b;
        }
    }
    // Far from a clump, a cell needs only one entry.
    TExactColorLookup lookup(clumped);
    EXPECT_EQ(TExactColorLookup(palettes[1]).matchIndex(1, 1, 1), 0);
    EXPECT_EQ(lookup.candidatesOf(104, 54, 204).size() > 1, true);
}

TEST(HighQualityPalette, SamePictureSameFileAlsoAfterOtherPictures)
{
    // The tables kept between pictures leave no trace: a picture gives the same bytes
    // first, after other pictures, and while another lookup is alive.
    Bitmap screen;
    testsupport::paintScreenLikeImage(screen, 320, 200, 3);
    const auto first = gifBytes(screen);
    EXPECT_EQ(gifBytes(gif_test::randomScreen(300, 200, 5)), gifBytes(gif_test::randomScreen(300, 200, 5)));
    EXPECT_EQ(gifBytes(gif_test::randomScreen(50, 40, 6, 200)).size() > 0, true);
    EXPECT_EQ(gifBytes(screen), first);
    {
        TExactColorLookup busy(ColourPalette{{1, 2, 3}, {200, 100, 50}});
        EXPECT_EQ(busy.matchIndex(190, 90, 40), 1);
        EXPECT_EQ(gifBytes(screen), first);
        EXPECT_EQ(busy.matchIndex(0, 0, 0), 0);
    }
    EXPECT_EQ(gifBytes(screen, DitherKind::ditherStucki), gifBytes(screen, DitherKind::ditherStucki));
}

TEST(HighQualityPalette, BeatsTheOptimisedPaletteOnManyColours)
{
    // A desktop with a photo-like region, and random noise with fewer and with more
    // distinct colours than are counted one by one (2^17): far more than 256 colours.
    for (const int noise : {0, 200, 420}) {
        Bitmap picture;
        if (noise)
            picture = gif_test::randomScreen(noise, noise, 11);
        else
            testsupport::paintScreenLikeImage(picture, 640, 400, 9);
        Bitmap copy = picture;
        const auto original = pixelsOf(picture);
        const auto optimised = makeIndexedBitmap(picture, ColourReductionMode::reduceQuantizeWindows,
                                                 DitherKind::ditherNearest, 8);
        const auto high =
            makeIndexedBitmap(copy, ColourReductionMode::reduceHighQuality, DitherKind::ditherNearest, 8);
        const double optimisedError = squaredError(original, shownColours(*optimised));
        const double highError = squaredError(original, shownColours(*high));
        EXPECT_LT(highError, 0.7 * optimisedError) << noise;

        // Every pixel shows its nearest palette colour.
        const auto shown = shownColours(*high);
        const ColourPalette palette(high->palette().begin(), high->palette().begin() + 256);
        for (std::size_t i = 0; i < original.size(); i += 7) {
            const PaletteEntry& o = original[i];
            const PaletteEntry& best =
                palette[std::size_t(bruteForceNearest(palette, o.red, o.green, o.blue))];
            const auto d = [&](const PaletteEntry& c) {
                return (o.red - c.red) * (o.red - c.red) + (o.green - c.green) * (o.green - c.green) +
                       (o.blue - c.blue) * (o.blue - c.blue);
            };
            ASSERT_EQ(d(shown[i]), d(best)) << i;
        }
    }
}

TEST(HighQualityPalette, DitheringSpreadsTheErrorOverTheNewPalette)
{
    // A smooth gradient of many colours under each diffusion kind: the result differs
    // from plain nearest colours and keeps the mean colour of a row closer.
    std::vector<PaletteEntry> pixels;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 512; ++x)
            pixels.push_back(
                PaletteEntry{std::uint8_t(x / 2), std::uint8_t(y * 4), std::uint8_t((x + y) / 3)});
    Bitmap plainSource = pictureOf(pixels, 512);
    const auto plain =
        makeIndexedBitmap(plainSource, ColourReductionMode::reduceHighQuality, DitherKind::ditherNearest, 8);
    for (int kind = 1; kind <= 6; ++kind) {
        Bitmap source = pictureOf(pixels, 512);
        const auto dithered =
            makeIndexedBitmap(source, ColourReductionMode::reduceHighQuality, DitherKind(kind), 8);
        ASSERT_EQ(dithered->pixelFormat(), PixelFormat::Bits8) << kind;
        EXPECT_EQ(dithered->palette(), plain->palette()) << kind;
        EXPECT_NE(shownColours(*dithered), shownColours(*plain)) << kind;
    }
}

TEST(HighQualityPalette, GiflibAndPillowDecodeTheExactColours)
{
    // A picture of 200 colours survives the file exactly, in both decoders.
    Bitmap capture = gif_test::randomScreen(123, 45, 21, 200);
    const auto expected = pixelsOf(capture);
    const auto bytes = gifBytes(capture);
    const auto decoded = gif_test::decodeWithGiflib(bytes);
    ASSERT_EQ(decoded.frames.size(), 1u);
    const auto& frame = decoded.frames[0];
    std::vector<PaletteEntry> shown;
    for (const std::uint8_t i : frame.indices)
        shown.push_back(
            PaletteEntry{frame.colours[3 * i], frame.colours[3 * i + 1], frame.colours[3 * i + 2]});
    EXPECT_EQ(shown, expected);

    const std::string path = gif_test::tempPath("high-quality.gif");
    gif_test::writeFile(path, bytes);
    const auto pillow = gif_test::decodeWithPillow({path});
    std::remove(path.c_str());
    ASSERT_EQ(pillow.size(), 1u);
    EXPECT_EQ(pillow[0].indices, frame.indices);
}

TEST(HighQualityPalette, DirectLoopMatchesTheDithererLoop)
{
    Bitmap source;
    testsupport::paintScreenLikeImage(source, 403, 211, 4);
    const auto fast =
        makeIndexedBitmap(source, ColourReductionMode::reduceHighQuality, DitherKind::ditherNearest, 8);
    ColourPalette palette;
    {
        TDIBReader reader(source, PixelFormat::Bits24);
        palette = buildHighQualityPalette(reader, source.width(), source.height(), 256);
    }
    Bitmap plain;
    {
        TDIBReader reader(source, PixelFormat::Bits24);
        TExactColorLookup lookup(palette);
        TDitherEngine engine(source.width(), lookup);
        TDIBWriter writer(plain, PixelFormat::Bits8, source.width(), source.height(), &palette);
        detail::reduceRows(reader, writer, engine, source.width(), source.height(), false);
        writer.commit();
    }
    EXPECT_EQ(shownColours(*fast), shownColours(plain));
    EXPECT_EQ(fast->palette(), plain.palette());
}

TEST(HighQualityPalette, ScreenLikePicturesReachTheirQualityFloor)
{
    // k-means alone settles where several colours crowd one flat area while a gradient
    // nearby is short of them; a PSNR floor on desktop-like pictures keeps that fixed.
    for (const int seed : {9, 21, 33}) {
        Bitmap picture;
        testsupport::paintScreenLikeImage(picture, 640, 400, seed);
        const auto original = pixelsOf(picture);
        const auto high =
            makeIndexedBitmap(picture, ColourReductionMode::reduceHighQuality, DitherKind::ditherNearest, 8);
        const double mse = squaredError(original, shownColours(*high)) / (3.0 * double(original.size()));
        const double psnr = 10 * std::log10(255.0 * 255.0 / mse);
        EXPECT_GT(psnr, 36.96) << seed; // 36.92 with k-means alone
    }
}
