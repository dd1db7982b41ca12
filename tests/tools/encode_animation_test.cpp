// SPDX-License-Identifier: GPL-3.0-or-later
// fotomarco-encode --animate: a numbered sequence or a list of images becomes the
// animated GIF a recording would give, decoded frame by frame by giflib and Pillow.

#include "EncodeToolRun.h"
#include "GifDecoders.h"

#include "tests/support/ScriptedAnimation.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <filesystem>
#include <numeric>

namespace fs = std::filesystem;

namespace {

// Feeds the encoder PNG frames drawn by the scripted animation, then checks the GIF's decoded
// pixels and delays. savePng() and rgbOf() draw from the same formula, so a frame number is enough
// to say what a decoded frame must hold. At 96 x 80 the four lowest cells of the drawn number fall
// outside the picture, so frames below 16 differ by the square alone: frame 8 has the colour of
// frame 0 but sits 8 pixels lower. The fixture empties and removes one folder around each test.
constexpr int kWidth = 96;
constexpr int kHeight = 80;

std::vector<std::uint8_t> rgbOf(int frame)
{
    // 96 * 80 * 3 = 23040 bytes, rows packed without padding.
    std::vector<std::uint8_t> rgb(std::size_t(kWidth) * kHeight * 3);
    scripted_animation::renderRgb(frame, kWidth, kHeight, rgb.data());
    return rgb;
}

void savePng(int frame, const std::string& path, int width = kWidth)
{
    QImage image(width, kHeight, QImage::Format_RGB888);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < width; ++x) {
            const auto c = scripted_animation::pixel(frame, width, kHeight, x, y);
            image.setPixel(x, y, qRgb(c.red, c.green, c.blue));
        }
    // A failed ASSERT leaves this helper, not the calling test, which goes on with the failure
    // recorded.
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
}

struct EncodeAnimation : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        dir = gif_test::tempPath("encode_animation");
        // Files left by a run that stopped before TearDown() would upset the file count in the
        // last test.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    QString at(const std::string& name) const { return QString::fromStdString(dir + "/" + name); }
};

TEST_F(EncodeAnimation, ANumberedSequenceBecomesItsFramesAtTheRate)
{
    // Frames 1 to 12 (the sequence starts at 1), 30 frames per second; two repeats.
    const int shown[] = {0, 1, 2, 2, 3, 4, 5, 5, 5, 6, 7, 8};
    for (int i = 0; i < 12; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame%04d.png", i + 1);
        savePng(shown[i], dir + name);
    }
    // QProcess uses no shell, so the pattern arrives as written and the tool itself finds the
    // twelve files.
    ASSERT_EQ(encodetool::run({"--animate", "--fps", "30", "--mode", "10", at("frame%04d.png"), at("a.gif")}),
              0);
    const auto giflib = gif_test::composeWithGiflib(gif_test::readFile(dir + "/a.gif"));
    const auto pillow = gif_test::composeWithPillow(dir + "/a.gif");
    // Equal neighbours merge, so 12 inputs give 9 frames. The two copies of frame 2 run from 66.7
    // to 133.3 ms, that is from 7 to 13 hundredths: delay 6. The three copies of frame 5 run from
    // 20 to 30: delay 10.
    const int frames[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    // 33.3 ms per frame: the times 0, 33, 66, 100 ms ... rounded on the running total.
    const int delays[] = {3, 4, 6, 4, 3, 10, 3, 4, 3};
    for (const auto* decoded : {&giflib, &pillow}) {
        // The loop below indexes by the expected count, so a wrong count has to stop the test
        // here.
        ASSERT_EQ(decoded->frames.size(), std::size(frames));
        for (std::size_t i = 0; i < std::size(frames); ++i) {
            EXPECT_TRUE(decoded->frames[i] == rgbOf(frames[i])) << "frame " << i;
            EXPECT_EQ(decoded->delays[i], delays[i]) << "frame " << i;
        }
        EXPECT_EQ(decoded->loopCount, 0);
    }
    // 12 inputs at 30 per second last 0.4 s, so merging and rounding lose no time.
    EXPECT_EQ(std::accumulate(std::begin(delays), std::end(delays), 0), 40);
}

TEST_F(EncodeAnimation, AListOfFilesIsTakenInItsOrder)
{
    savePng(5, dir + "/x.png");
    savePng(9, dir + "/y.png");
    ASSERT_EQ(
        encodetool::run({"--animate", "--mode", "6", at("y.png"), at("x.png"), at("y.png"), at("a.gif")}), 0);
    const auto decoded = gif_test::composeWithGiflib(gif_test::readFile(dir + "/a.gif"));
    // The two uses of y.png are not neighbours, so they stay separate frames.
    ASSERT_EQ(decoded.frames.size(), 3u);
    EXPECT_TRUE(decoded.frames[0] == rgbOf(9));
    EXPECT_TRUE(decoded.frames[1] == rgbOf(5));
    EXPECT_TRUE(decoded.frames[2] == rgbOf(9));
    // Without --fps a frame lasts 10 hundredths of a second.
    EXPECT_EQ(decoded.delays, (std::vector<int>{10, 10, 10}));
}

TEST_F(EncodeAnimation, BadSequencesAndOptionsFailWithStatusTwoAndNoFile)
{
    savePng(0, dir + "/a0.png");
    // 104 pixels wide against 96, for the case of differing sizes.
    savePng(1, dir + "/a1.png", kWidth + 8);
    const std::vector<QStringList> cases = {
        {"--animate", at("a0.png"), at("a1.png"), at("out.gif")},  // sizes differ
        {"--animate", at("none%d.png"), at("out.gif")},            // no frame
        {"--animate", at("a%d%d.png"), at("out.gif")},             // two number fields
        {"--animate", at("a%s.png"), at("out.gif")},               // not a number field
        {"--animate", "--mode", "0", at("a0.png"), at("out.gif")}, // no palette
        {"--animate", "--fps", "0", at("a0.png"), at("out.gif")},
        {"--animate", "--fps", "51", at("a0.png"), at("out.gif")},
        {"--animate", at("a0.png"), at("out.jpg")},
        {"--animate", at("out.gif")},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        EXPECT_EQ(encodetool::run(args), 2);
        EXPECT_FALSE(fs::exists(dir + "/out.gif"));
        EXPECT_FALSE(fs::exists(dir + "/out.jpg"));
    }
    // The remaining files are the frames themselves: no temporary file was left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

} // namespace
