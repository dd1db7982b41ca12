// SPDX-License-Identifier: GPL-3.0-or-later
#include "GifDecoders.h"
#include "GifTestImages.h"

#include "gif/AnimatedGifEncoder.h"
#include "gif/GIFException.h"
#include "graphics/Exceptions.h"
#include "tests/support/ScriptedAnimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

namespace gif {
// Test names and failure messages name the palette mode instead of its bytes.
inline std::string paletteModeName(ColourReductionMode mode)
{
    switch (mode) {
    case ColourReductionMode::reduceHighQuality:
        return "HighQuality";
    case ColourReductionMode::reduceNetscape:
        return "Netscape";
    case ColourReductionMode::reduceWindows256:
        return "Windows256";
    case ColourReductionMode::reduceQuantizeWindows:
        return "QuantizeWindows";
    default:
        return "Mode" + std::to_string(static_cast<int>(mode));
    }
}
inline void PrintTo(ColourReductionMode mode, std::ostream* os)
{
    *os << paletteModeName(mode);
}
} // namespace gif

namespace {

using gif::AnimatedGifEncoder;
using gif::AnimatedGifSettings;
using gif::ColourReductionMode;
using gif_test::ComposedAnimation;

namespace fs = std::filesystem;

constexpr int kWidth = 200;
constexpr int kHeight = 150;

struct Recorded {
    std::vector<int> frameNumbers; // the animation frame shown by each grab
    std::vector<std::int64_t> times;
    std::int64_t end = 0;
};

// Hands the scripted animation's frames to the encoder at the given times.
void feed(AnimatedGifEncoder& encoder, const Recorded& script, int bytesPerPixel = 4)
{
    const std::size_t stride = std::size_t(kWidth) * std::size_t(bytesPerPixel);
    std::vector<std::uint8_t> rows(stride * kHeight);
    for (std::size_t i = 0; i < script.frameNumbers.size(); ++i) {
        scripted_animation::render(script.frameNumbers[i], kWidth, kHeight, rows.data(), stride,
                                   bytesPerPixel);
        encoder.addFrame(gif::FrameRows{rows.data(), stride, bytesPerPixel}, script.times[i]);
    }
    encoder.finish(script.end);
}

std::vector<std::uint8_t> rgbOf(int frame)
{
    std::vector<std::uint8_t> rgb(std::size_t(kWidth) * kHeight * 3);
    scripted_animation::renderRgb(frame, kWidth, kHeight, rgb.data());
    return rgb;
}

std::string freshDir(const std::string& name)
{
    const fs::path dir = fs::path(gif_test::tempPath(name));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

// The frames a viewer should show: the distinct runs of the script, each lasting from
// its first grab to the next change.
struct Expected {
    std::vector<int> frames;
    std::vector<std::int64_t> starts;
};

Expected expectedOf(const Recorded& script)
{
    Expected e;
    for (std::size_t i = 0; i < script.frameNumbers.size(); ++i)
        if (i == 0 || script.frameNumbers[i] != script.frameNumbers[i - 1]) {
            e.frames.push_back(script.frameNumbers[i]);
            e.starts.push_back(script.times[i]);
        }
    return e;
}

void expectShows(const ComposedAnimation& decoded, const Recorded& script, const std::string& decoder)
{
    SCOPED_TRACE(decoder);
    const Expected e = expectedOf(script);
    ASSERT_EQ(decoded.width, kWidth);
    ASSERT_EQ(decoded.height, kHeight);
    EXPECT_EQ(decoded.loopCount, 0) << "loops for ever";
    ASSERT_EQ(decoded.frames.size(), e.frames.size());
    for (std::size_t i = 0; i < e.frames.size(); ++i)
        EXPECT_TRUE(decoded.frames[i] == rgbOf(e.frames[i])) << "frame " << i;
    // Each delay within a centisecond of the real time, the total exact.
    for (std::size_t i = 0; i < e.frames.size(); ++i) {
        const std::int64_t until = i + 1 < e.starts.size() ? e.starts[i + 1] : script.end;
        EXPECT_NEAR(double(decoded.delays[i]), double(until - e.starts[i]) / 10.0, 1.0) << "delay " << i;
    }
    const int total = std::accumulate(decoded.delays.begin(), decoded.delays.end(), 0);
    EXPECT_EQ(total, (script.end - script.times.front() + 5) / 10);
}

// 40 grabs at 15 fps (66.7 ms apart, rounded as a real clock would give them), the
// animation advancing every grab except for a still stretch of 8 grabs.
Recorded fifteenFps()
{
    Recorded r;
    int shown = 0;
    for (int i = 0; i < 40; ++i) {
        if (i < 12 || i >= 20)
            ++shown;
        r.frameNumbers.push_back(shown);
        r.times.push_back(1000 + (i * 200 + 1) / 3);
    }
    r.end = r.times.back() + 67;
    return r;
}

class AnimationModes : public ::testing::TestWithParam<ColourReductionMode> {};

TEST_P(AnimationModes, DecodersShowExactlyTheRecordedFramesForTheirTimes)
{
    const std::string dir = freshDir("anim_modes");
    const std::string path = dir + "/a.gif";
    const Recorded script = fifteenFps();
    {
        AnimatedGifSettings settings{kWidth, kHeight, GetParam()};
        AnimatedGifEncoder encoder(path, settings);
        feed(encoder, script);
        EXPECT_EQ(encoder.framesAdded(), 40);
        EXPECT_EQ(encoder.framesWritten(), 32) << "the still stretch costs no frame";
        EXPECT_EQ(encoder.bytesWritten(), fs::file_size(path));
    }
    const std::vector<std::uint8_t> bytes = gif_test::readFile(path);
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
    const ComposedAnimation giflib = gif_test::composeWithGiflib(bytes);
    expectShows(giflib, script, "giflib");
    for (int disposal : giflib.disposals)
        EXPECT_EQ(disposal, 1);
    // Later frames are just the rectangle around the pixels that changed.
    const Expected e = expectedOf(script);
    for (std::size_t i = 1; i < e.frames.size() && i < giflib.widths.size(); ++i) {
        const auto before = rgbOf(e.frames[i - 1]), now = rgbOf(e.frames[i]);
        int left = kWidth, right = -1, top = kHeight, bottom = -1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (std::memcmp(&before[std::size_t(y * kWidth + x) * 3],
                                &now[std::size_t(y * kWidth + x) * 3], 3)) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        EXPECT_EQ(giflib.widths[i], right - left + 1) << "frame " << i;
        EXPECT_EQ(giflib.heights[i], bottom - top + 1) << "frame " << i;
    }
    expectShows(gif_test::composeWithPillow(path), script, "Pillow");
}

INSTANTIATE_TEST_SUITE_P(PaletteModes, AnimationModes,
                         ::testing::Values(ColourReductionMode::reduceHighQuality,
                                           ColourReductionMode::reduceNetscape,
                                           ColourReductionMode::reduceWindows256,
                                           ColourReductionMode::reduceQuantizeWindows),
                         [](const ::testing::TestParamInfo<ColourReductionMode>& mode) {
                             return gif::paletteModeName(mode.param);
                         });

std::vector<std::uint8_t> rgbOfScreen(const graphics::Bitmap& screen)
{
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            const std::uint8_t* p = screen.scanLine(y) + 4 * x;
            rgb.insert(rgb.end(), {p[2], p[1], p[0]});
        }
    return rgb;
}

TEST(AnimatedGifEncoder, AFrameUsesTheGlobalTableWhenItsColoursFitAndTheCodesAreNoWider)
{
    // Under "Alta calidad" the first frame's 20 colours (5-bit codes) become the global
    // table. The next frames: every pixel moved by one (all 20 colours: the global
    // table), one pixel changed to a colour of the table (a 1-colour local table gives
    // narrower codes), one pixel of a new colour (not in the table).
    graphics::Bitmap first = gif_test::randomScreen(64, 48, 11, 20);
    graphics::Bitmap moved = first;
    for (int y = 0; y < moved.height(); ++y) {
        std::uint8_t* row = moved.scanLine(y);
        std::rotate(row, row + 4, row + 4 * moved.width());
    }
    graphics::Bitmap onePixel = moved;
    std::memcpy(onePixel.scanLine(5) + 4 * 7, onePixel.scanLine(5) + 4 * 8, 4);
    if (std::memcmp(onePixel.scanLine(5) + 4 * 7, moved.scanLine(5) + 4 * 7, 3) == 0)
        std::memcpy(onePixel.scanLine(5) + 4 * 7, onePixel.scanLine(9) + 4 * 9, 4);
    graphics::Bitmap newColour = onePixel;
    newColour.scanLine(20)[4 * 30] = 1, newColour.scanLine(20)[4 * 30 + 1] = 2,
                               newColour.scanLine(20)[4 * 30 + 2] = 3;

    graphics::MemoryStream out;
    AnimatedGifEncoder encoder(out, AnimatedGifSettings{64, 48});
    const graphics::Bitmap* frames[] = {&first, &moved, &onePixel, &newColour};
    for (int i = 0; i < 4; ++i)
        encoder.addFrame(*frames[i], 100 * i);
    encoder.finish(400);
    const gif_test::DecodedGif decoded = gif_test::decodeWithGiflib(out.bytes());
    ASSERT_EQ(decoded.frames.size(), 4u);
    EXPECT_EQ(decoded.globalColours.size(), 32u * 3) << "20 colours and the spare entry, 5 bits";
    const bool local[] = {false, false, true, true};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(!decoded.frames[std::size_t(i)].colours.empty(), local[i]) << "frame " << i;
    EXPECT_EQ(decoded.frames[2].colours.size(), 2u * 3) << "a 1 x 1 rectangle: its one colour (1 bit)";
    const ComposedAnimation composed = gif_test::composeWithGiflib(out.bytes());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(composed.frames[std::size_t(i)] == rgbOfScreen(*frames[i])) << "frame " << i;
}

TEST(AnimatedGifEncoder, RowsOfThreeBytesAndDeviceBitmapsOfSixteenBitsAreTaken)
{
    // 24-bit rows give the same file as 32-bit ones.
    const Recorded script = fifteenFps();
    graphics::MemoryStream three, four;
    {
        AnimatedGifEncoder encoder(three, AnimatedGifSettings{kWidth, kHeight});
        feed(encoder, script, 3);
    }
    {
        AnimatedGifEncoder encoder(four, AnimatedGifSettings{kWidth, kHeight});
        feed(encoder, script, 4);
    }
    EXPECT_EQ(three.bytes(), four.bytes());

    // A 16-bit screen copy is converted; the greys of 5-6-5 come back as the decoder
    // widens them.
    graphics::MemoryStream sixteen;
    AnimatedGifEncoder encoder(sixteen, AnimatedGifSettings{8, 4});
    graphics::Bitmap screen(8, 4, graphics::PixelFormat::Device, 16);
    encoder.addFrame(screen, 0);
    encoder.finish(100);
    const ComposedAnimation decoded = gif_test::composeWithGiflib(sixteen.bytes());
    ASSERT_EQ(decoded.frames.size(), 1u);
    EXPECT_EQ(decoded.frames[0], std::vector<std::uint8_t>(8 * 4 * 3, 0));
    EXPECT_EQ(decoded.delays[0], 10);
}

TEST(AnimatedGifEncoder, DelaysFollowTheRealTimesOfLateAndIrregularFrames)
{
    // 30 fps with jitter and two late grabs: every delay within a centisecond of its
    // real length, and the rounding never drifts: the total is the real duration.
    Recorded script;
    const std::int64_t times[] = {0, 33, 67, 101, 133, 250, 283, 317, 351, 384, 700, 733, 767, 799, 834};
    for (std::size_t i = 0; i < std::size(times); ++i) {
        script.frameNumbers.push_back(int(i));
        script.times.push_back(times[i] + 5'000'000);
    }
    script.end = script.times.back() + 33;
    graphics::MemoryStream out;
    AnimatedGifEncoder encoder(out, AnimatedGifSettings{kWidth, kHeight});
    feed(encoder, script);
    expectShows(gif_test::composeWithGiflib(out.bytes()), script, "giflib");
}

TEST(AnimatedGifEncoder, AStillRecordingIsOneFrameLastingTheWholeTimeEvenBeyondOneDelayField)
{
    // 10 grabs of the same picture over 20 minutes: one picture, and the time beyond
    // the 655.35 s a delay field holds goes to invisible one-pixel frames.
    Recorded script;
    for (int i = 0; i < 10; ++i) {
        script.frameNumbers.push_back(7);
        script.times.push_back(std::int64_t(i) * 120'000);
    }
    script.end = 1'200'000;
    graphics::MemoryStream out;
    AnimatedGifEncoder encoder(out, AnimatedGifSettings{kWidth, kHeight});
    feed(encoder, script);
    EXPECT_EQ(encoder.framesWritten(), 1);
    const ComposedAnimation decoded = gif_test::composeWithGiflib(out.bytes());
    ASSERT_GE(decoded.frames.size(), 2u);
    for (const auto& frame : decoded.frames)
        EXPECT_TRUE(frame == rgbOf(7));
    EXPECT_EQ(std::accumulate(decoded.delays.begin(), decoded.delays.end(), 0), 120'000);
    for (std::size_t i = 1; i < decoded.frames.size(); ++i)
        EXPECT_EQ(decoded.widths[i] * decoded.heights[i], 1);
}

TEST(AnimatedGifEncoder, ManyColoursStillDecodeAndTheChangedRectangleKeepsItsUnchangedPixels)
{
    // Random colours (far more than 256) under "Alta calidad": each frame changes a few
    // scattered pixels, whose rectangle is large but mostly unchanged; the decoded
    // unchanged pixels stay as the first frame showed them.
    graphics::Bitmap screen = gif_test::randomScreen(64, 48, 5);
    graphics::MemoryStream out;
    AnimatedGifEncoder encoder(out, AnimatedGifSettings{64, 48});
    encoder.addFrame(screen, 0);
    screen.scanLine(2)[4 * 3] ^= 0xFF;
    screen.scanLine(40)[4 * 60 + 1] ^= 0xFF;
    encoder.addFrame(screen, 100);
    encoder.finish(200);
    const ComposedAnimation decoded = gif_test::composeWithGiflib(out.bytes());
    ASSERT_EQ(decoded.frames.size(), 2u);
    EXPECT_EQ(decoded.widths[1], 58);
    EXPECT_EQ(decoded.heights[1], 39);
    int differing = 0;
    for (std::size_t i = 0; i < decoded.frames[0].size(); i += 3)
        if (std::memcmp(&decoded.frames[0][i], &decoded.frames[1][i], 3) != 0)
            ++differing;
    EXPECT_LE(differing, 2);
}

TEST(AnimatedGifEncoder, NoFileIsLeftUnlessTheAnimationIsFinished)
{
    const std::string dir = freshDir("anim_nofile");
    const std::string path = dir + "/a.gif";
    std::vector<std::uint8_t> rows(std::size_t(kWidth) * kHeight * 4);
    scripted_animation::render(0, kWidth, kHeight, rows.data(), std::size_t(kWidth) * 4, 4);
    {
        AnimatedGifEncoder encoder(path, AnimatedGifSettings{kWidth, kHeight});
        encoder.addFrame(gif::FrameRows{rows.data(), std::size_t(kWidth) * 4, 4}, 0);
    }
    EXPECT_TRUE(fs::is_empty(dir)) << "abandoned: neither the file nor a temporary one";
    {
        AnimatedGifEncoder encoder(path, AnimatedGifSettings{kWidth, kHeight});
        EXPECT_THROW(encoder.finish(100), gif::GIFException) << "no frames";
    }
    EXPECT_TRUE(fs::is_empty(dir));
    {
        AnimatedGifEncoder encoder(path, AnimatedGifSettings{kWidth, kHeight});
        graphics::Bitmap wrongSize(10, 10, graphics::PixelFormat::Bits24);
        EXPECT_THROW(encoder.addFrame(wrongSize, 0), gif::GIFException);
    }
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_THROW(AnimatedGifEncoder(dir + "/missing/a.gif", AnimatedGifSettings{kWidth, kHeight}),
                 graphics::GraphicsError);
    EXPECT_THROW(AnimatedGifEncoder(path, AnimatedGifSettings{0, kHeight}), gif::GIFException);
    EXPECT_THROW(
        AnimatedGifEncoder(path, AnimatedGifSettings{kWidth, kHeight, ColourReductionMode::reduceNone}),
        gif::GIFException);
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST(AnimatedGifEncoder, AWriteFailureMidwayStopsTheAnimation)
{
    // A sink that fills up after 3000 bytes, as a full disk would.
    class FullAfter final : public graphics::Stream {
    public:
        std::size_t taken = 0;
        std::size_t write(const void*, std::size_t size) override
        {
            const std::size_t n = std::min(size, 3000 - taken);
            taken += n;
            return n;
        }
    } sink;
    AnimatedGifEncoder encoder(sink, AnimatedGifSettings{kWidth, kHeight});
    const Recorded script = fifteenFps();
    EXPECT_THROW(feed(encoder, script), graphics::EStreamWriteError);
    EXPECT_THROW(encoder.finish(1'000'000), gif::GIFException);
}

} // namespace
