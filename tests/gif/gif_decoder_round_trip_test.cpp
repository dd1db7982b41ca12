// SPDX-License-Identifier: GPL-3.0-or-later
// Saved captures decode, in giflib and in Pillow, to exactly the indices and colours we
// encoded: awkward sizes under each palette mode, and noise that makes the LZW table
// start over many times.

#include "GifDecoders.h"
#include "GifTestImages.h"

#include "gif/GIFImage.h"

#include <gtest/gtest.h>

#include <cstdio>

using Bytes = std::vector<std::uint8_t>;
using gif::ColourReductionMode;

// Encodes each size under each mode and checks the result against what the image itself holds, not
// against the source capture, because reduction may change colours. giflib decodes each stream in
// memory at once. The files for Pillow are collected and decoded together at the end, which is why
// the expected data is kept and why paths and expected must stay in the same order.
TEST(GifDecoderRoundTrip, GiflibAndPillowReadBackWhatWeEncoded)
{
    struct Size {
        int width, height, colours; // colours 0: noise
    };
    // Widths 255, 256 and 257 lie on both sides of the one-byte limit, and the largest noise image
    // gives the encoder 700000 pixels.
    const Size sizes[] = {{1, 1, 0},       {2, 3, 0},   {3, 2, 5},     {255, 1, 30},
                          {256, 256, 300}, {257, 3, 0}, {1000, 700, 0}};
    const ColourReductionMode modes[] = {
        ColourReductionMode::reduceQuantizeWindows, ColourReductionMode::reduceWindows256,
        ColourReductionMode::reduceWindowsGray,     ColourReductionMode::reduceMonochrome,
        ColourReductionMode::reduceNetscape,        ColourReductionMode::reduceQuantize,
        ColourReductionMode::reduceHighQuality};

    struct Expected {
        std::string name;
        Bytes indices, colours;
        int width, height;
    };
    std::vector<Expected> expected;
    std::vector<std::string> paths;
    // Each capture has its own fixed seed, so the images differ from one another but repeat from
    // run to run.
    unsigned seed = 100;
    for (const auto& size : sizes)
        for (auto mode : modes) {
            gif::TGIFImage image;
            image.setReductionMode(mode);
            image.setColourBits(5);
            graphics::Bitmap capture = gif_test::randomScreen(size.width, size.height, seed++, size.colours);
            image.assign(&capture);
            graphics::MemoryStream stream;
            image.saveToStream(stream);

            const auto& frame = image.frameList().frame(0);
            Expected e{std::to_string(size.width) + "x" + std::to_string(size.height) + " mode " +
                           std::to_string(int(mode)),
                       Bytes(frame.pixelBuffer(), frame.pixelBuffer() + frame.pixelBufferSize()),
                       {},
                       size.width,
                       size.height};
            // Take the colours in table order, three bytes an entry. Five entries need 3 bits, so
            // the resize below gives 3 << 3 = 24 bytes, the length giflib reports.
            const auto& table = frame.localColourTable();
            for (int i = 0; i < table.entryCount(); ++i)
                e.colours.insert(e.colours.end(),
                                 {table.entry(i).red, table.entry(i).green, table.entry(i).blue});
            // Pad as the file does: colour counts that are not powers of two gain black.
            e.colours.resize(std::size_t(3) << table.bitsPerPixel(), 0);

            const auto decoded = gif_test::decodeWithGiflib(stream.bytes());
            // This has to stop the test, since the checks below index frames[0].
            ASSERT_EQ(decoded.frames.size(), 1u) << e.name;
            EXPECT_EQ(decoded.screenWidth, size.width);
            EXPECT_EQ(decoded.frames[0].indices, e.indices) << e.name;
            EXPECT_EQ(decoded.frames[0].colours, e.colours) << e.name;

            // The list's size before the push numbers the file, so the names run from roundtrip-0
            // upwards without clashes.
            paths.push_back(gif_test::tempPath("roundtrip-" + std::to_string(paths.size()) + ".gif"));
            gif_test::writeFile(paths.back(), stream.bytes());
            // The move comes last because the checks above still read e.
            expected.push_back(std::move(e));
        }

    const auto pillow = gif_test::decodeWithPillow(paths);
    // Remove the files before any check that could end the test and leave them behind.
    for (const auto& path : paths)
        std::remove(path.c_str());
    ASSERT_EQ(pillow.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& e = expected[i];
        EXPECT_EQ(pillow[i].width, e.width) << e.name;
        EXPECT_EQ(pillow[i].height, e.height) << e.name;
        // Mode P means one palette index per pixel; only then are the bytes from Pillow comparable
        // with our indices.
        EXPECT_EQ(pillow[i].mode, "P") << e.name;
        EXPECT_EQ(pillow[i].indices, e.indices) << e.name;
        // Pillow's palette may be longer than the table, so only its leading part is compared. The
        // min keeps the end iterator inside a shorter palette, which then fails on length.
        EXPECT_EQ(
            Bytes(pillow[i].palette.begin(),
                  pillow[i].palette.begin() + long(std::min(pillow[i].palette.size(), e.colours.size()))),
            e.colours)
            << e.name;
    }
}
