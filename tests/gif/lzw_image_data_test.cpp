// SPDX-License-Identifier: GPL-3.0-or-later
// The LZW image data of one frame: exact bytes for small frames, failures, and
// round trips through giflib for frames that exercise width growth and table resets.

#include "GifDecoders.h"

#include "gif/GIFException.h"
#include "gif/LZWEncoder.h"
#include "graphics/Exceptions.h"
#include "graphics/Stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

using gif::TLZWEncoder;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes encode(const Bytes& pixels, int width, int height, int colourCount)
{
    graphics::MemoryStream stream;
    TLZWEncoder().encodeFrame(stream, gif::bitsForColourCount(colourCount), colourCount, pixels.data(),
                              height, width);
    return stream.bytes();
}

Bytes randomPixels(std::size_t count, int colours, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, colours - 1);
    Bytes out(count);
    for (auto& p : out)
        p = std::uint8_t(pick(random));
    return out;
}

// Reads the data sub-blocks after the minimum code size; checks the framing on the way.
Bytes codeData(const Bytes& imageData, std::vector<int>* blockSizes = nullptr)
{
    Bytes out;
    std::size_t pos = 1;
    while (pos < imageData.size() && imageData[pos] != 0) {
        const int n = imageData[pos];
        if (blockSizes)
            blockSizes->push_back(n);
        out.insert(out.end(), imageData.begin() + long(pos) + 1, imageData.begin() + long(pos) + 1 + n);
        pos += std::size_t(n) + 1;
    }
    EXPECT_EQ(pos + 1, imageData.size()) << "terminator must be the last byte";
    return out;
}

// Takes only part of what it is given.
class ShortStream : public graphics::Stream {
public:
    std::size_t write(const void*, std::size_t size) override { return size > 1 ? size - 1 : size; }
};

} // namespace

TEST(BitsForColourCount, GivesTheLeastSufficientWidth)
{
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1},  {2, 1},  {3, 2},  {4, 2},
                                         {5, 3}, {16, 4}, {17, 5}, {256, 8}};
    for (auto [count, bits] : cases)
        EXPECT_EQ(gif::bitsForColourCount(count), bits) << count;
}

TEST(LzwImageData, SmallFramesGiveTheKnownBytes)
{
    struct Case {
        Bytes pixels;
        int width, height, colours;
        Bytes expected;
    };
    const Case cases[] = {
        {{0}, 1, 1, 256, {0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00}},
        {{0, 1, 1, 0}, 2, 2, 2, {0x02, 0x03, 0x44, 0x02, 0x05, 0x00}},
        {{1, 1, 1, 1, 2, 2, 2, 2}, 4, 2, 4, {0x02, 0x04, 0x8C, 0x23, 0x29, 0x05, 0x00}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encode(c.pixels, c.width, c.height, c.colours), c.expected);
}

TEST(LzwImageData, EmptyFrameHoldsOnlyTheEndCode)
{
    // Minimum code size 2 (raised from 1), end code 5 at 3 bits.
    EXPECT_EQ(encode({}, 0, 0, 2), (Bytes{0x02, 0x01, 0x05, 0x00}));
    graphics::MemoryStream stream;
    TLZWEncoder().encodeFrame(stream, 8, 256, nullptr, 4, 4);
    EXPECT_EQ(stream.bytes(), (Bytes{0x08, 0x02, 0x01, 0x01, 0x00}));
}

TEST(LzwImageData, SubBlocksAreFullUntilTheLast)
{
    const Bytes pixels = randomPixels(300 * 300, 256, 7);
    std::vector<int> sizes;
    const Bytes data = encode(pixels, 300, 300, 256);
    codeData(data, &sizes);
    ASSERT_GT(sizes.size(), 2u);
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i)
        ASSERT_EQ(sizes[i], 255);
    EXPECT_GE(sizes.back(), 1);
}

TEST(LzwImageData, IndexOutsideTheTableFails)
{
    // A table of 5 entries is written as 8, but index 5 is still refused; what was
    // written stays and no terminator follows.
    Bytes pixels = randomPixels(2000, 5, 3);
    pixels.push_back(5);
    graphics::MemoryStream stream;
    try {
        TLZWEncoder().encodeFrame(stream, 3, 5, pixels.data(), 1, int(pixels.size()));
        FAIL() << "no error";
    } catch (const gif::GIFException& e) {
        EXPECT_STREQ(e.what(), "Color not in color table");
    }
    const Bytes& out = stream.bytes();
    ASSERT_GT(out.size(), 256u);
    EXPECT_EQ(out[0], 3);
    std::size_t pos = 1;
    while (pos < out.size()) // only whole sub-blocks, none of them empty
    {
        ASSERT_NE(out[pos], 0);
        pos += out[pos] + 1u;
    }
    EXPECT_EQ(pos, out.size());

    EXPECT_THROW(encode({7}, 1, 1, 5), gif::GIFException); // the first pixel is checked too
}

TEST(LzwImageData, ShortWriteRaisesStreamWriteError)
{
    ShortStream stream;
    const Bytes pixels = randomPixels(64, 4, 1);
    EXPECT_THROW(TLZWEncoder().encodeFrame(stream, 2, 4, pixels.data(), 8, 8), graphics::EStreamWriteError);
}

TEST(LzwImageData, GiflibDecodesTheInputPixels)
{
    // Colour counts that give each minimum code size its edge; sizes that end rows and
    // sub-blocks at odd places; 256-colour noise that fills the table many times over and
    // so goes through every width and reset.
    struct Case {
        int width, height, colours;
    };
    const Case cases[] = {{1, 1, 2},    {2, 1, 2},     {3, 3, 3},     {255, 1, 5},    {256, 3, 16},
                          {257, 2, 17}, {61, 67, 128}, {100, 100, 2}, {640, 480, 256}};
    unsigned seed = 1;
    for (const auto& c : cases) {
        const Bytes pixels = randomPixels(std::size_t(c.width) * std::size_t(c.height), c.colours, seed++);
        const Bytes data = encode(pixels, c.width, c.height, c.colours);
        Bytes colours;
        for (int i = 0; i < c.colours; ++i)
            colours.insert(colours.end(), {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7)});
        const auto decoded =
            gif_test::decodeWithGiflib(gif_test::wrapImageData(c.width, c.height, colours, data));
        ASSERT_EQ(decoded.frames.size(), 1u);
        EXPECT_EQ(decoded.frames[0].indices, pixels) << c.width << "x" << c.height << " " << c.colours;
    }
}

TEST(LzwImageData, RunsAndRepeatsRoundTrip)
{
    // Long runs of one index make the longest strings; a repeating ramp fills the table
    // with long chains; a 12-bit-wide state just before a reset is reached many times.
    Bytes run(200000, 3);
    Bytes ramp(300000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = std::uint8_t((i * 31) % 251);
    Bytes mixed = randomPixels(150000, 4, 9);
    for (std::size_t i = 0; i < mixed.size(); i += 97)
        mixed[i] = std::uint8_t(200 + i % 50);
    for (const Bytes* pixels : {&run, &ramp, &mixed}) {
        const int width = 500, height = int(pixels->size() / 500);
        Bytes colours(256 * 3, 0x80);
        const auto decoded = gif_test::decodeWithGiflib(
            gif_test::wrapImageData(width, height, colours, encode(*pixels, width, height, 256)));
        EXPECT_EQ(decoded.frames.at(0).indices, *pixels);
    }
}
