// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of saved GIF files: the capture layout, the empty capture, packed fields,
// version strings, progress and failures.

#include "GifDecoders.h"
#include "GifTestImages.h"

#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "graphics/Exceptions.h"

#include <gtest/gtest.h>

#include <filesystem>

using Bytes = std::vector<std::uint8_t>;
using gif::TGIFImage;

namespace {

// Saves small images to memory and compares the bytes at fixed offsets. The signature takes 6
// bytes and the screen descriptor 7, so without a global table or extensions the image descriptor
// starts at 13, its packed byte is at 22 and the local table starts at 23. The tests build images
// either by importing a capture or with frameWith, whose frame the caller must still add. Some
// results are also decoded with giflib, to show that the layout can be read.
Bytes save(TGIFImage& image)
{
    graphics::MemoryStream stream;
    image.SaveToStream(stream);
    return stream.bytes();
}

// A frame of the given size with `colours` grey entries and every pixel `index`.
std::unique_ptr<gif::TGIFSubImage> frameWith(TGIFImage& image, int width, int height, int colours,
                                             std::uint8_t index = 0)
{
    auto frame = std::make_unique<gif::TGIFSubImage>(image);
    // The bounds come first because they allocate the pixel buffer that is filled below.
    frame->setFrameBounds(0, 0, width, height);
    for (int i = 0; i < colours; ++i)
        frame->localColourTable().addColour(gif::TGIFColour(i * 0x010101));
    std::fill_n(frame->pixelBuffer(), frame->pixelBufferSize(), index);
    return frame;
}

// A minimal extension for the tests that need one. It supplies the label and the body; the 0x21 in
// front of the label comes from the base class's saving.
class CommentExtension : public gif::TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    std::uint8_t extensionLabel() const override { return 0xFE; }

protected:
    void saveBody(graphics::Stream& stream) override
    {
        // One sub-block of length 2 with its two letters, then the zero that ends the list of
        // sub-blocks.
        const std::uint8_t body[] = {2, 'h', 'i', 0};
        stream.writeBuffer(body, sizeof body);
    }
};

} // namespace

TEST(GifFileLayout, OnePixelCaptureIsTheKnown799Bytes)
{
    TGIFImage image;
    image.setReductionMode(gif::ColourReductionMode::reduceQuantizeWindows);
    graphics::Bitmap capture = gif_test::solidScreen(1, 1, 0, 0, 0);
    image.assign(&capture);
    const Bytes file = save(image);
    // 13 bytes of header, 10 of image descriptor, 768 of colour table, 7 of image data and the
    // trailer make 799.
    ASSERT_EQ(file.size(), 799u);
    const Bytes head{0x47, 0x49, 0x46, 0x38, 0x37, 0x61, 0x01, 0x00, 0x01, 0x00, 0x77, 0x00,
                     0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x87};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 23), head);
    // Code size 8, a block of 4 bytes, its terminator and the trailer. Read from the lowest bit in
    // 9-bit codes, 00 01 04 04 is 256 (clear), 0 (the pixel) and 257 (end), 27 bits in all.
    EXPECT_EQ(Bytes(file.end() - 8, file.end()), (Bytes{0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00, 0x3B}));

    // The table: the mode's palette (static colours around the octree's), black after it.
    const auto& table = image.frameList().frame(0).localColourTable();
    ASSERT_EQ(table.entryCount(), 256);
    // The written table must match the frame's entry by entry: entry i takes the three bytes from
    // 23 + 3 * i.
    for (int i = 0; i < 256; ++i) {
        const auto& e = table.entry(i);
        ASSERT_EQ(Bytes(file.begin() + 23 + 3 * i, file.begin() + 26 + 3 * i),
                  (Bytes{e.red, e.green, e.blue}));
    }
    EXPECT_EQ(Bytes(file.begin() + 23 + 3 * 255, file.begin() + 26 + 3 * 255), (Bytes{255, 255, 255}));
}

TEST(GifFileLayout, EmptyCaptureIsThe14ByteFile)
{
    TGIFImage image;
    // A default bitmap has no pixels. Unlike a null source it still makes a frame, but an empty
    // one that adds no bytes, leaving 13 of header and the trailer.
    graphics::Bitmap empty;
    image.assign(&empty);
    ASSERT_EQ(image.frameList().count(), 1);
    EXPECT_TRUE(image.frameList().frame(0).isEmpty());
    EXPECT_EQ(save(image),
              (Bytes{0x47, 0x49, 0x46, 0x38, 0x37, 0x61, 0x00, 0x00, 0x00, 0x00, 0x77, 0x00, 0x00, 0x3B}));
}

TEST(GifFileLayout, SmallTablesSetSizeFieldsAndCodeSize)
{
    struct Case {
        int colours;
        // For five colours, 3 bits are needed and the fields store one less: 0x22 holds resolution
        // 2 and size 2, and 0x82 is the local table flag with size 2.
        std::uint8_t screenPacked, framePacked, minCodeSize;
        std::size_t tableBytes;
    };
    const Case cases[] = {
        {5, 0x22, 0x82, 3, 24}, // 5 entries written as 8
        {2, 0x00, 0x80, 2, 6},  // two colours: size field 0, code size raised to 2
        {256, 0x77, 0x87, 8, 768},
    };
    for (const auto& c : cases) {
        TGIFImage image;
        // All pixels use the last colour, so the highest index each table allows passes through
        // the encoder.
        image.addFrame(frameWith(image, 3, 2, c.colours, std::uint8_t(c.colours - 1)));
        const Bytes file = save(image);
        EXPECT_EQ(file[10], c.screenPacked) << c.colours;
        EXPECT_EQ(file[22], c.framePacked) << c.colours;
        // The code size follows the padded table: for five colours that is byte 23 + 24 = 47.
        EXPECT_EQ(file[23 + c.tableBytes], c.minCodeSize) << c.colours;
        const auto decoded = gif_test::decodeWithGiflib(file);
        EXPECT_EQ(decoded.frames.at(0).indices, Bytes(6, std::uint8_t(c.colours - 1)));
    }
}

TEST(GifFileLayout, VersionFollowsWhatTheFramesNeed)
{
    TGIFImage plain;
    plain.addFrame(frameWith(plain, 1, 1, 2));
    EXPECT_EQ(plain.requiredVersion(), 1);
    Bytes file = save(plain);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");

    TGIFImage sorted;
    auto frame = frameWith(sorted, 1, 1, 2);
    // The sort flag alone raises the version, even though the frame has no extension.
    frame->localColourTable().setSortedByUse(true);
    sorted.addFrame(std::move(frame));
    file = save(sorted);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF89a");
    EXPECT_EQ(file[22], 0xA0); // local table, sorted, size field 0

    TGIFImage extended;
    frame = frameWith(extended, 1, 1, 2);
    frame->extensionList().add(std::make_unique<CommentExtension>(extended));
    extended.addFrame(std::move(frame));
    file = save(extended);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF89a");
    // The extension belongs to the frame and is written before its descriptor, so its six bytes
    // push the descriptor from 13 to 19.
    EXPECT_EQ(Bytes(file.begin() + 13, file.begin() + 19), (Bytes{0x21, 0xFE, 2, 'h', 'i', 0}));
    EXPECT_EQ(file[19], 0x2C);
}

TEST(GifFileLayout, ImageWithoutFramesWritesNothing)
{
    TGIFImage image;
    graphics::MemoryStream stream;
    try {
        // The failure must come before the first byte, so the stream stays empty. An image with
        // one empty frame, by contrast, saves normally.
        image.SaveToStream(stream);
        FAIL();
    } catch (const gif::GIFException& e) {
        EXPECT_STREQ(e.what(), "Unsupported GIF version");
    }
    EXPECT_TRUE(stream.bytes().empty());
}

TEST(GifFileLayout, FrameWithoutLocalTableUsesTheGlobalOne)
{
    TGIFImage image;
    for (int i = 0; i < 4; ++i)
        image.header().globalColourTable().addColour(gif::TGIFColour(0x112233 * i));
    // With 0 colours the local table stays empty, and index 3 has to refer to the last of the four
    // global entries.
    auto frame = frameWith(image, 2, 2, 0, 3);
    image.addFrame(std::move(frame));
    const Bytes file = save(image);
    EXPECT_EQ(file[10], 0x91);          // global table, resolution 1, size field 1
    // The global table's 12 bytes move the descriptor to 25, and its packed byte lies 9 further
    // on, at 34.
    EXPECT_EQ(file[13 + 12 + 9], 0x00); // frame packed: no local table
    const auto decoded = gif_test::decodeWithGiflib(file);
    EXPECT_EQ(decoded.globalColours.size(), 12u);
    EXPECT_EQ(decoded.frames.at(0).indices, Bytes(4, 3));
}

TEST(GifFileLayout, SavingTwiceGivesTheSameBytesAndReportsProgress)
{
    TGIFImage image;
    image.setReductionMode(gif::ColourReductionMode::reduceWindows256);
    graphics::Bitmap capture = gif_test::randomScreen(40, 30, 5);
    image.assign(&capture);
    image.addFrame(frameWith(image, 10, 10, 16));
    std::vector<std::pair<graphics::ProgressStage, int>> reports;
    // Installed after the import, so that no conversion report reaches the check for the saving
    // text.
    image.setOnProgress(
        [&](graphics::Picture&, graphics::ProgressStage stage, int percent, const std::string& m) {
            EXPECT_EQ(m, "Saving...");
            reports.emplace_back(stage, percent);
        });
    const Bytes first = save(image);
    // Saving must not alter the image, or the second result would differ.
    EXPECT_EQ(save(image), first);
    using S = graphics::ProgressStage;
    // Progress advances by frame: one of the two gives 50 percent, both give 100. Two saves
    // therefore make the eight reports counted below.
    const std::vector<std::pair<S, int>> once{
        {S::Starting, 0}, {S::Running, 50}, {S::Running, 100}, {S::Ending, 100}};
    ASSERT_EQ(reports.size(), 8u);
    EXPECT_EQ(std::vector(reports.begin(), reports.begin() + 4), once);
}

TEST(GifFileLayout, FailedSaveToFileLeavesNoFile)
{
    TGIFImage image;
    image.addFrame(frameWith(image, 300, 300, 5, 4));
    // Valid indices are 0 to 4. The bad one is the last of 90000 pixels, so the encoder gets
    // through all the others before it fails.
    image.frameList().frame(0).pixelBuffer()[90000 - 1] = 5; // outside the 5-entry table
    std::vector<std::pair<graphics::ProgressStage, int>> reports;
    image.setOnProgress([&](graphics::Picture&, graphics::ProgressStage stage, int percent,
                            const std::string&) { reports.emplace_back(stage, percent); });
    const std::string path = gif_test::tempPath("failed.gif");
    try {
        image.saveToFile(path);
        FAIL();
    } catch (const gif::GIFException& e) {
        EXPECT_STREQ(e.what(), "Color not in color table");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_FALSE(reports.empty());
    // A failed save still closes its progress reports, but with 0 percent where a finished one
    // ends with 100.
    EXPECT_EQ(reports.back(), std::make_pair(graphics::ProgressStage::Ending, 0));

    // The same through an item's own save to a file.
    EXPECT_THROW(image.frameList().frame(0).SaveToFile(path), gif::GIFException);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(GifFileLayout, SavedFileDecodes)
{
    TGIFImage image;
    image.setReductionMode(gif::ColourReductionMode::reduceWindowsGray);
    graphics::Bitmap capture = gif_test::randomScreen(33, 17, 8);
    image.assign(&capture);
    const std::string path = gif_test::tempPath("saved.gif");
    image.saveToFile(path);
    const auto decoded = gif_test::decodeWithGiflib(gif_test::readFile(path));
    // The decoded data is already in memory, so the file can go before the checks.
    std::filesystem::remove(path);
    const auto& frame = image.frameList().frame(0);
    EXPECT_EQ(decoded.frames.at(0).indices,
              Bytes(frame.pixelBuffer(), frame.pixelBuffer() + frame.pixelBufferSize()));
}
