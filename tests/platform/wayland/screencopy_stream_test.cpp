// SPDX-License-Identifier: GPL-3.0-or-later
// What a wlroots recording stream decides without a compositor: which output it copies
// from and where (the output's logical coordinates; the compositor turns them into device
// pixels), and which of the compositor's answers count as new frames.

#include "platform/wayland/ScreencopyStream.h"

#include "tests/platform/wayland/PatternFrame.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using namespace platform;

namespace {

struct RegionCase {
    const char* what;
    std::vector<QRect> outputs;
    QRect area;
    bool found;
    std::size_t output;
    QRect region;
};

TEST(ScreencopyStreamRegion, OneOutputHoldingTheWholeAreaIsCopiedFromInItsOwnCoordinates)
{
    const QRect left(0, 0, 1280, 720), right(1280, 0, 640, 360); // right: 1280x720 at scale 2
    const std::vector<RegionCase> cases{
        {"inside the only output", {left}, QRect(100, 50, 800, 600), true, 0, QRect(100, 50, 800, 600)},
        {"the whole output", {left}, left, true, 0, left},
        {"on the second output", {left, right}, QRect(1300, 10, 300, 200), true, 1, QRect(20, 10, 300, 200)},
        {"a scaled output's far corner",
         {left, right},
         QRect(1820, 260, 100, 100),
         true,
         1,
         QRect(540, 260, 100, 100)},
        {"across two outputs", {left, right}, QRect(1200, 10, 200, 100), false, 0, QRect()},
        {"partly off every output", {left}, QRect(1200, 600, 200, 200), false, 0, QRect()},
        {"left of the desktop", {left}, QRect(-10, 0, 100, 100), false, 0, QRect()},
        {"an empty area", {left}, QRect(10, 10, 0, 5), false, 0, QRect()},
        {"no outputs", {}, QRect(0, 0, 10, 10), false, 0, QRect()},
        {"an output not yet placed", {QRect(), right}, QRect(1290, 0, 10, 10), true, 1, QRect(10, 0, 10, 10)},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto where = outputRegion(c.outputs, c.area);
        ASSERT_EQ(where.has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(where->output, c.output);
            EXPECT_EQ(where->region, c.region);
        }
    }
}

// A copied frame, rows padded.
struct Copied : PatternFrame {
    Copied(int w, int h, std::uint8_t seed, std::size_t padding = 8) : PatternFrame(w, h, seed, padding) {}
    bool keep(StreamFrame& frame, bool redFirst = false, bool upsideDown = false) const
    {
        return frame.keep(bytes.data(), width, height, stride, redFirst, upsideDown);
    }
};

std::array<std::uint8_t, 4> pixelAt(const graphics::Bitmap& bitmap, int x, int y)
{
    const std::uint8_t* p = bitmap.scanLine(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(ScreencopyStreamFrames, TheFirstFrameCountsAndIsHandedOutAsADeviceBitmap)
{
    StreamFrame frame;
    EXPECT_TRUE(frame.empty());
    EXPECT_TRUE(Copied(6, 4, 9).keep(frame));
    EXPECT_EQ(frame.count(), 1u);
    graphics::Bitmap target;
    frame.copyTo(target);
    ASSERT_EQ(target.width(), 6);
    ASSERT_EQ(target.height(), 4);
    EXPECT_EQ(target.pixelFormat(), graphics::PixelFormat::Device);
    EXPECT_EQ(target.deviceDepth(), 32);
    EXPECT_EQ(pixelAt(target, 5, 3), (std::array<std::uint8_t, 4>{5, 3, 9, 255}));
}

TEST(ScreencopyStreamFrames, ARepaintOfTheSamePixelsAddsNoFrameAndAOnePixelChangeDoes)
{
    StreamFrame frame;
    Copied copied(8, 8, 1);
    EXPECT_TRUE(copied.keep(frame));
    EXPECT_FALSE(copied.keep(frame));                   // damage that drew the same pixels
    copied.bytes[copied.stride * 7 + 8 * 4 + 1] = 0x11; // the row's padding: not a pixel
    EXPECT_FALSE(copied.keep(frame));
    EXPECT_EQ(frame.count(), 1u);
    copied.set(7, 7, {1, 2, 3, 255});
    EXPECT_TRUE(copied.keep(frame));
    EXPECT_EQ(frame.count(), 2u);
    graphics::Bitmap target;
    frame.copyTo(target);
    EXPECT_EQ(pixelAt(target, 7, 7), (std::array<std::uint8_t, 4>{1, 2, 3, 255}));
}

TEST(ScreencopyStreamFrames, RedFirstAndUpsideDownCopiesComeOutInTheBitmapsOrder)
{
    struct Case {
        bool redFirst, upsideDown;
        std::array<std::uint8_t, 4> topLeft; // of a frame whose first stored pixel is (10, 20, 30)
    };
    for (const Case& c : {Case{false, false, {10, 20, 30, 255}}, Case{true, false, {30, 20, 10, 255}},
                          Case{false, true, {0, 3, 7, 255}}, Case{true, true, {7, 3, 0, 255}}}) {
        SCOPED_TRACE(testing::Message() << "redFirst " << c.redFirst << " upsideDown " << c.upsideDown);
        Copied copied(3, 4, 7);
        copied.set(0, 0, {10, 20, 30, 255});
        StreamFrame frame;
        EXPECT_TRUE(copied.keep(frame, c.redFirst, c.upsideDown));
        graphics::Bitmap target;
        frame.copyTo(target);
        EXPECT_EQ(pixelAt(target, 0, 0), c.topLeft);
        // The same copy again is no new frame, whatever the order it came in.
        EXPECT_FALSE(copied.keep(frame, c.redFirst, c.upsideDown));
    }
}

TEST(ScreencopyStreamFrames, ANewSizeIsANewFrameAndTheTargetFollowsIt)
{
    StreamFrame frame;
    EXPECT_TRUE(Copied(8, 8, 1).keep(frame));
    graphics::Bitmap target;
    frame.copyTo(target);
    const std::uint8_t* memory = target.scanLine(0);
    EXPECT_TRUE(Copied(8, 8, 2).keep(frame));
    frame.copyTo(target);
    EXPECT_EQ(target.scanLine(0), memory) << "the same size reuses the target's memory";
    // The output's scale changed: twice the pixels, kept as a new frame the recorder refuses.
    EXPECT_TRUE(Copied(16, 16, 2).keep(frame));
    frame.copyTo(target);
    EXPECT_EQ(target.width(), 16);
    EXPECT_EQ(pixelAt(target, 15, 15), (std::array<std::uint8_t, 4>{15, 15, 2, 255}));
    // Back to the smaller size: the content is all new even where it fits the old one.
    EXPECT_TRUE(Copied(8, 8, 2).keep(frame));
    EXPECT_EQ(frame.count(), 4u);
}

} // namespace
