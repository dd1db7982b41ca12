// SPDX-License-Identifier: GPL-3.0-or-later
// QImage to screen-copy bitmaps and back.

#include "imageio/ImageConversion.h"
#include "imageio/ImageInput.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <cstring>

// Checks the conversion between QImage and Bitmap in both directions, and the reading of image
// files straight into a bitmap. Pixels are set or inspected through scanLine, where a 32-bit pixel
// is stored blue, green, red and a spare byte, while qRgb takes red first, so expected triples
// appear reversed. Several tests reuse one bitmap for a second depth or an empty image, so each
// conversion must replace whatever size and layout was there before.
TEST(ImageConversion, DeviceBitmapsHoldTheScreenLayout)
{
    QImage image(5, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixel(x, y, qRgb(40 * x, 80 * y, 7 * x + y));
    graphics::Bitmap bitmap;
    imageio::imageToDeviceBitmap(image, 32, bitmap);
    ASSERT_EQ(bitmap.pixelFormat(), graphics::PixelFormat::Device);
    EXPECT_EQ(bitmap.deviceDepth(), 32);
    // Row 2, pixel 4, at four bytes a pixel. The source colour there is red 40 * 4 = 160, green 80
    // * 2 = 160 and blue 7 * 4 + 2 = 30.
    const std::uint8_t* p = bitmap.scanLine(2) + 4 * 4;
    EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{7 * 4 + 2, 160, 160}));

    // Back: the same colours; 16 bits keep 5-6-5 of them.
    EXPECT_EQ(imageio::bitmapToImage(bitmap).convertToFormat(QImage::Format_RGB32),
              image.convertToFormat(QImage::Format_RGB32));
    imageio::imageToDeviceBitmap(image, 16, bitmap);
    EXPECT_EQ(bitmap.deviceDepth(), 16);
    EXPECT_EQ(bitmap.bitsPerPixel(), 16);
    EXPECT_EQ(imageio::bitmapToImage(bitmap), image.convertToFormat(QImage::Format_RGB16));

    // A null image must empty the bitmap, which still holds 5 x 3 pixels from the step before.
    imageio::imageToDeviceBitmap(QImage(), 32, bitmap);
    EXPECT_TRUE(bitmap.empty());
}

TEST(ImageConversion, ScreenCopiesComeOutOpaqueWhateverTheirFourthByte)
{
    graphics::Bitmap bitmap(2, 1, graphics::PixelFormat::Device, 32);
    // Taken as alpha, the fourth bytes 0x00 and 0x7F would make these pixels transparent and half
    // transparent.
    const std::uint8_t pixels[8] = {10, 20, 30, 0x00, 40, 50, 60, 0x7F};
    std::memcpy(bitmap.scanLine(0), pixels, sizeof pixels);
    const QImage image = imageio::bitmapToImage(bitmap);
    EXPECT_EQ(image.pixel(0, 0), qRgba(30, 20, 10, 255));
    EXPECT_EQ(image.pixel(1, 0), qRgba(60, 50, 40, 255));
}

TEST(ImageConversion, IndexedBitmapsBecomeIndexedImages)
{
    graphics::Bitmap bitmap(3, 2, graphics::PixelFormat::Bits4);
    bitmap.setPalette({{0, 0, 0}, {255, 0, 0}, {0, 255, 0}});
    // The high four bits are the left pixel: 0x12 is index 1 (red), then index 2 (green). The
    // third pixel sits in the high half of the next byte, whose low half is padding.
    bitmap.scanLine(0)[0] = 0x12;
    bitmap.scanLine(0)[1] = 0x00;
    bitmap.scanLine(1)[0] = 0x21;
    bitmap.scanLine(1)[1] = 0x20;
    const QImage image = imageio::bitmapToImage(bitmap);
    ASSERT_EQ(image.format(), QImage::Format_Indexed8);
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(2, 1), qRgb(0, 255, 0));

    graphics::Bitmap mono(9, 1, graphics::PixelFormat::Bits1);
    mono.setPalette({{0, 0, 0}, {255, 255, 255}});
    // The highest bit is the leftmost pixel, so 0x81 lights pixels 0 and 7. The ninth pixel is the
    // top bit of the second byte.
    mono.scanLine(0)[0] = 0x81;
    mono.scanLine(0)[1] = 0x80;
    const QImage monoImage = imageio::bitmapToImage(mono);
    EXPECT_EQ(monoImage.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(monoImage.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(monoImage.pixel(8, 0), qRgb(255, 255, 255));
}

TEST(ImageConversion, ReadsFilesIntoTheBitmapsOwnMemory)
{
    QTemporaryDir dir;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    // The odd pixel is the last one of the last row, so a wrong stride or a decode that stops
    // early shows.
    image.setPixel(63, 47, qRgb(200, 100, 50));
    const QString png = dir.filePath("a.png");
    ASSERT_TRUE(image.save(png));

    graphics::Bitmap bitmap(64, 48, graphics::PixelFormat::Device, 32);
    const std::uint8_t* memory = bitmap.bits();
    // An empty string means success. The bitmap already has the file's size and depth, so its
    // memory can be kept.
    ASSERT_EQ(imageio::readImageFile(png, 32, {}, bitmap), QString());
    EXPECT_EQ(bitmap.bits(), memory); // decoded in place
    const std::uint8_t* last = bitmap.scanLine(47) + 4 * 63;
    EXPECT_EQ((std::array<int, 3>{last[0], last[1], last[2]}), (std::array<int, 3>{50, 100, 200}));

    ASSERT_EQ(imageio::readImageFile(png, 16, {}, bitmap), QString());
    EXPECT_EQ(bitmap.deviceDepth(), 16);
    EXPECT_EQ(imageio::bitmapToImage(bitmap), image.convertToFormat(QImage::Format_RGB16));

    EXPECT_FALSE(imageio::readImageFile(dir.filePath("missing.png"), 32, {}, bitmap).isEmpty());
}
