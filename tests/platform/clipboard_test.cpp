// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt clipboard service: a capture's picture arrives opaque and at its size.

#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace {

TEST(QtClipboard, ReceivesTheOpaquePictureAtTheCapturedSize)
{
    graphics::Bitmap bitmap;
    bitmap.reset(7, 5, graphics::PixelFormat::Device, 32, false);
    for (int y = 0; y < 5; ++y) {
        std::uint8_t* p = bitmap.scanLine(y);
        for (int x = 0; x < 7; ++x, p += 4) {
            p[0] = 255; // blue
            p[1] = 0;
            p[2] = 0;
            p[3] = 0x5A; // what a screen copy may leave in the fourth byte
        }
    }
    platform::QtClipboard().setBitmap(bitmap);
    const QImage image = QGuiApplication::clipboard()->image();
    ASSERT_EQ(image.size(), QSize(7, 5));
    EXPECT_EQ(image.pixel(3, 2), qRgb(0, 0, 255));
}

} // namespace
