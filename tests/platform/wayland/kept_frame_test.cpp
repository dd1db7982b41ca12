// SPDX-License-Identifier: GPL-3.0-or-later
// The part of a screen cast's frames a recording keeps: cut where asked (black outside the
// frame), colours in the bitmap's order whatever the stream's, and nothing new while the
// part stays the same even when the rest of the frame changes.

#include "platform/wayland/KeptFrame.h"

#include "tests/platform/wayland/PatternFrame.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using namespace platform;

namespace {

using Frame = PatternFrame;

// Reads one kept pixel as its four bytes in memory order, the order PatternFrame::set() takes them
// in, so the tests can compare the two directly. It checks no bounds: keep() must have run and x
// and y must lie within width() and height().
std::array<std::uint8_t, 4> keptPixel(const KeptFrame& kept, int x, int y)
{
    const std::uint8_t* p = kept.pixels() + kept.stride() * static_cast<std::size_t>(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

} // namespace

TEST(KeptFrame, TheCropIsCutFromTheFrameAndBlackOutsideIt)
{
    // The 12 bytes of padding make the stride 172 where the pixels fill only 160, so a copy that
    // took rows to be width * 4 apart would bring in 0xEE bytes or shifted pixels.
    const Frame frame(40, 30, 7, 12);
    const struct {
        const char* name;
        QRect crop;
        QSize size;
    } cases[] = {
        {"no crop: the whole frame", {}, {40, 30}},
        {"inside", {5, 6, 10, 8}, {10, 8}},
        {"past the right and bottom edges", {35, 25, 10, 10}, {10, 10}},
        {"left of and above the frame", {-2, -3, 6, 6}, {6, 6}},
        {"wholly outside", {100, 100, 4, 4}, {4, 4}},
    };
    for (const auto& c : cases) {
        // Each case starts with a new KeptFrame: with nothing kept yet the first keep() has to say
        // true, even where the whole part lies outside the frame.
        KeptFrame kept;
        EXPECT_TRUE(kept.keep(frame.bytes.data(), frame.width, frame.height, frame.stride, false, c.crop))
            << c.name;
        ASSERT_EQ(QSize(kept.width(), kept.height()), c.size) << c.name;
        for (int y = 0; y < kept.height(); ++y)
            for (int x = 0; x < kept.width(); ++x) {
                // An empty crop stands for the whole frame and starts at (0, 0). With the crop at
                // (35, 25), kept pixel (4, 4) is the frame's last one, (39, 29), and kept (5, 4)
                // would be x 40, already outside.
                const QPoint source = (c.crop.isEmpty() ? QPoint() : c.crop.topLeft()) + QPoint(x, y);
                const bool in = QRect(0, 0, frame.width, frame.height).contains(source);
                const std::array<std::uint8_t, 4> want =
                    in ? std::array<std::uint8_t, 4>{std::uint8_t(source.x()), std::uint8_t(source.y()), 7,
                                                     255}
                       : std::array<std::uint8_t, 4>{0, 0, 0, 0};
                ASSERT_EQ(keptPixel(kept, x, y), want) << c.name << " at " << x << "," << y;
            }
    }
}

TEST(KeptFrame, RedFirstPixelsAreKeptBlueFirst)
{
    Frame frame(4, 2, 0);
    frame.set(1, 1, {10, 20, 30, 255}); // red 10, green 20, blue 30
    KeptFrame kept;
    ASSERT_TRUE(kept.keep(frame.bytes.data(), frame.width, frame.height, frame.stride, true, {}));
    // The first and third bytes change places; green and alpha stay where they were.
    EXPECT_EQ(keptPixel(kept, 1, 1), (std::array<std::uint8_t, 4>{30, 20, 10, 255}));
    // The same frame again is nothing new, in this order too.
    EXPECT_FALSE(kept.keep(frame.bytes.data(), frame.width, frame.height, frame.stride, true, {}));
}

TEST(KeptFrame, OnlyAChangeInsideThePartIsANewFrame)
{
    const QRect crop(10, 10, 8, 8);
    Frame frame(32, 32, 1);
    KeptFrame kept;
    ASSERT_TRUE(kept.keep(frame.bytes.data(), frame.width, frame.height, frame.stride, false, crop));
    EXPECT_FALSE(kept.keep(frame.bytes.data(), frame.width, frame.height, frame.stride, false, crop))
        << "the same frame";
    // The part covers 10 to 17 both ways, so these two opposite corners of the frame are both
    // outside it.
    frame.set(0, 0, {1, 2, 3, 4});
    frame.set(31, 31, {1, 2, 3, 4});
    EXPECT_FALSE(kept.keep(frame.bytes.data(), frame.width, frame.height, frame.stride, false, crop))
        << "changes outside the part";
    frame.set(17, 17, {9, 9, 9, 255}); // the part's last pixel
    EXPECT_TRUE(kept.keep(frame.bytes.data(), frame.width, frame.height, frame.stride, false, crop));
    EXPECT_EQ(keptPixel(kept, 7, 7), (std::array<std::uint8_t, 4>{9, 9, 9, 255}));
    // The changed part has become what the next frame is compared with.
    EXPECT_FALSE(kept.keep(frame.bytes.data(), frame.width, frame.height, frame.stride, false, crop));
}

TEST(KeptFrame, AFrameOfAnotherSizeIsNewAndItsLeftoversGone)
{
    KeptFrame kept;
    const Frame big(16, 16, 5);
    ASSERT_TRUE(kept.keep(big.bytes.data(), big.width, big.height, big.stride, false, {}));
    // With the same seed, these pixels equal the top left corner of the big frame, so the size has
    // to count as a change by itself.
    const Frame small(8, 4, 5);
    EXPECT_TRUE(kept.keep(small.bytes.data(), small.width, small.height, small.stride, false, {}));
    EXPECT_EQ(QSize(kept.width(), kept.height()), QSize(8, 4));
    EXPECT_EQ(keptPixel(kept, 7, 3), (std::array<std::uint8_t, 4>{7, 3, 5, 255}));
    // A crop reaching past a smaller frame is black there, not the bigger frame's pixels.
    KeptFrame cropped;
    ASSERT_TRUE(cropped.keep(big.bytes.data(), big.width, big.height, big.stride, false, QRect(4, 0, 8, 8)));
    EXPECT_TRUE(
        cropped.keep(small.bytes.data(), small.width, small.height, small.stride, false, QRect(4, 0, 8, 8)));
    // Kept (5, 5) is (9, 5) in the frame: within the 16x16 one, where it was {9, 5, 5, 255}, but
    // past the 8x4 one.
    EXPECT_EQ(keptPixel(cropped, 5, 5), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}
