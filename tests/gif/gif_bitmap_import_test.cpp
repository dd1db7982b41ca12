// SPDX-License-Identifier: GPL-3.0-or-later
// Importing bitmaps into a GIF image: frame geometry, colour tables by route, warnings,
// progress and failures.

#include "GifTestImages.h"

#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "graphics/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using gif::ColourReductionMode;
using gif::TGIFImage;

namespace {

// Runs source bitmaps of several pixel formats and sizes through TGIFImage::assign and addFrame,
// then reads back what the image holds. The route depends on the source: indexed bitmaps bring
// their own palette, while the others are reduced by the mode set beforehand or, with reduceNone,
// have their colours collected one by one. Each assign replaces the earlier frames, so a frame
// reference must not be used after the next one. The rgb helper turns a table entry into an array
// that gtest can compare and print.
std::array<int, 3> rgb(const gif::TGIFColourTriple& e)
{
    return {e.red, e.green, e.blue};
}

} // namespace

TEST(GifBitmapImport, CaptureBecomesOneFrameWithA256EntryTable)
{
    // All four modes must give a table of 256 entries, even monochrome, which uses only indices 0
    // and 1.
    for (auto mode : {ColourReductionMode::reduceQuantizeWindows, ColourReductionMode::reduceWindows256,
                      ColourReductionMode::reduceWindowsGray, ColourReductionMode::reduceMonochrome}) {
        TGIFImage image;
        image.setReductionMode(mode);
        graphics::Bitmap capture = gif_test::randomScreen(350, 250, 11, 40);
        image.assign(&capture);
        ASSERT_EQ(image.frameList().count(), 1);
        const auto& frame = image.frameList().frame(0);
        const std::array<int, 4> bounds{frame.left(), frame.top(), frame.width(), frame.height()};
        EXPECT_EQ(bounds, (std::array<int, 4>{0, 0, 350, 250}));
        EXPECT_EQ(image.screenWidth(), 350);
        EXPECT_EQ(image.screenHeight(), 250);
        EXPECT_EQ(frame.localColourTable().entryCount(), 256);
        EXPECT_EQ(image.header().globalColourTable().entryCount(), 0);
        EXPECT_TRUE(frame.extensionList().empty());
        // The buffer holds one byte per pixel with no row padding, so its size is exactly width
        // times height, here 87500.
        EXPECT_EQ(frame.pixelBufferSize(), 350u * 250u);
        EXPECT_EQ(capture.pixelFormat(), graphics::PixelFormat::Bits24); // reduced in place
        if (mode == ColourReductionMode::reduceWindowsGray) {
            // Four shades fill entries 0 to 3 and the remaining 252 are black, so i = 2 expects
            // 192 and i = 4 expects 0.
            const std::array<int, 4> greys{0, 128, 192, 255};
            for (int i = 0; i < 256; ++i) {
                const int g = i < 4 ? greys[std::size_t(i)] : 0;
                EXPECT_EQ(rgb(frame.localColourTable().entry(i)), (std::array<int, 3>{g, g, g})) << i;
            }
        }
        // The entry count is the same in every mode, so only the highest index in use shows how
        // many colours the reduction really chose from.
        const int highest =
            *std::max_element(frame.pixelBuffer(), frame.pixelBuffer() + frame.pixelBufferSize());
        if (mode == ColourReductionMode::reduceWindowsGray) {
            EXPECT_LE(highest, 3);
        }
        if (mode == ColourReductionMode::reduceMonochrome) {
            EXPECT_LE(highest, 1);
        }
    }
}

TEST(GifBitmapImport, IndexedBitmapsKeepTheirOwnColours)
{
    // 8 bits: rows copied, palette kept even though the mode asks for monochrome.
    graphics::Bitmap eight(5, 3, graphics::PixelFormat::Bits8);
    graphics::Palette palette;
    // Each channel has its own factor, so swapped channels would show: entry 15 is 45, 75, 105.
    for (int i = 0; i < 16; ++i)
        palette.push_back({std::uint8_t(i * 3), std::uint8_t(i * 5), std::uint8_t(i * 7)});
    eight.setPalette(palette);
    // Each row starts two higher than the one above, so rows copied in the wrong order would not
    // match. The largest value is 4 + 2 * 2 = 8, well inside the 16 entries.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            eight.scanLine(y)[x] = std::uint8_t((x + 2 * y) % 16);

    TGIFImage image;
    image.setReductionMode(ColourReductionMode::reduceMonochrome);
    image.assign(&eight);
    const auto& frame = image.frameList().frame(0);
    // The table takes the palette's own length and is not filled up to 256 as it is after a
    // reduction.
    ASSERT_EQ(frame.localColourTable().entryCount(), 16);
    EXPECT_EQ(rgb(frame.localColourTable().entry(15)), (std::array<int, 3>{45, 75, 105}));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(frame.pixelBuffer()[y * 5 + x], (x + 2 * y) % 16);
    EXPECT_EQ(eight.pixelFormat(), graphics::PixelFormat::Bits8);

    // 4 and 1 bits: packed pixels, the leftmost in the high bits.
    graphics::Bitmap four(3, 1, graphics::PixelFormat::Bits4);
    four.setPalette(palette);
    // The two nibbles of 0xA5 are pixels 0 and 1. The high nibble of 0xC0 is pixel 2, and its low
    // nibble lies beyond the width of 3 and must be ignored.
    four.scanLine(0)[0] = 0xA5;
    four.scanLine(0)[1] = 0xC0;
    image.assign(&four);
    EXPECT_EQ(
        std::vector(image.frameList().frame(0).pixelBuffer(), image.frameList().frame(0).pixelBuffer() + 3),
        (std::vector<std::uint8_t>{0xA, 0x5, 0xC}));

    graphics::Bitmap one(10, 1, graphics::PixelFormat::Bits1);
    one.setPalette({{0, 0, 0}, {255, 255, 255}});
    // 0xB1 is 10110001 in binary and gives the first eight pixels. The top two bits of 0x80 give
    // the last two, 1 and 0.
    one.scanLine(0)[0] = 0xB1;
    one.scanLine(0)[1] = 0x80;
    image.assign(&one);
    EXPECT_EQ(image.frameList().frame(0).localColourTable().entryCount(), 2);
    EXPECT_EQ(
        std::vector(image.frameList().frame(0).pixelBuffer(), image.frameList().frame(0).pixelBuffer() + 10),
        (std::vector<std::uint8_t>{1, 0, 1, 1, 0, 0, 0, 1, 1, 0}));
}

TEST(GifBitmapImport, TrueColourCollectsColoursUpTo256)
{
    TGIFImage image;
    image.setReductionMode(ColourReductionMode::reduceNone);
    graphics::Bitmap few = gif_test::randomScreen(64, 64, 4, 200);
    // The import may convert its source in place, so the original pixels are kept here for the
    // comparison.
    graphics::Bitmap copy = few;
    image.assign(&few);
    const auto& frame = image.frameList().frame(0);
    EXPECT_LE(frame.localColourTable().entryCount(), 200);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The captured pixels take four bytes each with blue first, hence the reversed p[2],
            // p[1], p[0] below.
            const std::uint8_t* p = copy.scanLine(y) + 4 * x;
            const auto& e = frame.localColourTable().entry(frame.pixelBuffer()[y * 64 + x]);
            ASSERT_EQ(rgb(e), (std::array<int, 3>{p[2], p[1], p[0]}));
        }

    // Blue takes the low byte of x and green the rest, which makes 300 different colours: x = 256
    // gives blue 0 and green 1, not the colour of x = 0. The table is full after x = 255, so the
    // next pixel overflows it.
    graphics::Bitmap many(300, 1, graphics::PixelFormat::Bits24);
    for (int x = 0; x < 300; ++x)
        many.scanLine(0)[3 * x] = std::uint8_t(x), many.scanLine(0)[3 * x + 1] = std::uint8_t(x >> 8);
    // FAIL returns from the test at once, so the checks after the catch run only when the import
    // has thrown.
    try {
        image.assign(&many);
        FAIL();
    } catch (const gif::GIFException& e) {
        EXPECT_STREQ(e.what(), "Color table overflow");
    }
    EXPECT_EQ(image.frameList().count(), 0); // left cleared
    EXPECT_EQ(image.screenWidth(), 0);
}

TEST(GifBitmapImport, NullSourceClearsAndTooLargeBitmapsFail)
{
    TGIFImage image;
    graphics::Bitmap small = gif_test::randomScreen(4, 4, 1);
    image.assign(&small);
    // A null source is not ignored: it removes the frame that the previous assign made.
    image.assign(nullptr);
    EXPECT_EQ(image.frameList().count(), 0);

    // One more than a 16-bit size field can hold; 65535 below is the largest width that passes.
    graphics::Bitmap wide(65536, 1, graphics::PixelFormat::Bits8);
    try {
        image.assign(&wide);
        FAIL();
    } catch (const gif::GIFException& e) {
        EXPECT_STREQ(e.what(), "Image too large for GIF (more than 65535 pixels wide or high)");
    }
    EXPECT_EQ(image.frameList().count(), 0);
    graphics::Bitmap widest(65535, 1, graphics::PixelFormat::Bits8);
    image.assign(&widest);
    EXPECT_EQ(image.screenWidth(), 65535);
}

TEST(GifBitmapImport, FrameBoundsReallocateAndWidenTheScreen)
{
    TGIFImage image;
    std::vector<std::string> warnings;
    image.setWarningHandler([&](const gif::TGIFPersistent&, int severity, const std::string& message) {
        EXPECT_EQ(severity, 1);
        warnings.push_back(message);
    });
    // The frame is given its image on construction but is not in the frame list until addFrame, so
    // its first bounds are set outside the list.
    auto owned = std::make_unique<gif::TGIFSubImage>(image);
    // Moving the unique_ptr hands over ownership without moving the object, so this reference
    // stays good after addFrame.
    gif::TGIFSubImage& frame = *owned;
    frame.setFrameBounds(0, 0, 4, 3);
    EXPECT_TRUE(warnings.empty()); // the screen was 0 x 0
    image.addFrame(std::move(owned));
    // Sevens make the reallocation visible: after the width changes, the 6 * 3 = 18 bytes must all
    // be zero, with no old pixel carried over.
    std::fill_n(frame.pixelBuffer(), 12, 7);
    frame.setWidth(6);
    ASSERT_EQ(frame.pixelBufferSize(), 18u);
    EXPECT_TRUE(std::all_of(frame.pixelBuffer(), frame.pixelBuffer() + 18, [](auto p) { return p == 0; }));
    EXPECT_EQ(image.screenWidth(), 6);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Image width too small for contained frames",
                                                  "Image exceeds Logical Screen size"}));

    try {
        // Shrinking the screen below a frame throws, whereas widening a frame past the screen only
        // warned and enlarged the screen.
        image.setScreenWidth(5);
        FAIL();
    } catch (const gif::GIFException& e) {
        EXPECT_STREQ(e.what(), "Image width too small for contained frames");
    }
    try {
        image.setScreenHeight(2);
        FAIL();
    } catch (const gif::GIFException& e) {
        EXPECT_STREQ(e.what(), "Image height too small for contained frames");
    }
    // The handler is installed after the two failed calls, so it counts only the calls below.
    // Setting the height to 10 a second time changes nothing and must not notify.
    int changes = 0;
    image.setOnChange([&](graphics::Picture&) { ++changes; });
    image.setScreenHeight(10);
    image.setScreenHeight(10);
    EXPECT_EQ(changes, 1);
    // Left and width each fit in 16 bits, but their sum of 65600 passes 65535, so the right edge
    // is checked as well.
    EXPECT_THROW(frame.setFrameBounds(65000, 0, 600, 1), gif::GIFException);
}

TEST(GifBitmapImport, AddFrameTakesFramesAndBitmapsOnly)
{
    TGIFImage image;
    try {
        image.addFrame(std::make_unique<gif::TGIFTrailer>(image));
        FAIL();
    } catch (const gif::GIFException& e) {
        EXPECT_STREQ(e.what(), "Object type not supported for operation");
    }
    // Neither bitmap covers the other, so the screen must take the larger value in each direction:
    // width 5 from b and height 3 from a.
    graphics::Bitmap a = gif_test::randomScreen(3, 3, 1), b = gif_test::randomScreen(5, 2, 2);
    EXPECT_EQ(image.addFrame(a), 0);
    EXPECT_EQ(image.addFrame(b), 1);
    EXPECT_EQ(image.screenWidth(), 5);
    EXPECT_EQ(image.screenHeight(), 3);
}

TEST(GifBitmapImport, ReportsConvertingProgressEvery32Rows)
{
    TGIFImage image;
    image.setReductionMode(ColourReductionMode::reduceWindowsGray);
    std::vector<std::pair<graphics::ProgressStage, int>> reports;
    image.setOnProgress(
        [&](graphics::Picture&, graphics::ProgressStage stage, int percent, const std::string& m) {
            EXPECT_EQ(m, "Converting...");
            reports.emplace_back(stage, percent);
        });
    graphics::Bitmap capture = gif_test::randomScreen(2, 70, 3);
    image.assign(&capture);
    using S = graphics::ProgressStage;
    // The 70 rows report at rows 0, 32 and 64. The percentages are cut to whole numbers: 3200 / 70
    // gives 45 and 6400 / 70 gives 91.
    EXPECT_EQ(reports,
              (std::vector<std::pair<S, int>>{
                  {S::Starting, 0}, {S::Running, 0}, {S::Running, 45}, {S::Running, 91}, {S::Ending, 100}}));
}
