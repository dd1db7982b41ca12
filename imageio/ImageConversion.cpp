// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/ImageConversion.h"

#include "graphics/Bitmap.h"
#include "graphics/PixelRows.h"

#include <algorithm>
#include <cstring>

namespace imageio {

namespace {

// Copies pixels between QImage and Bitmap by picking the QImage format whose bytes match the
// bitmap's row layout, so that whole rows can move with memcpy. Towards a bitmap, the image is
// first brought to the format of the device depth, then the target is resized and filled. The
// other way, the layout picks the format, and 4-bit rows are unpacked to one byte per index. Both
// sides count rows from the top but may pad them differently, so rows are generally addressed one
// by one.
QImage::Format deviceImageFormat(int deviceDepth)
{
    switch (deviceDepth) {
    case 16:
        return QImage::Format_RGB16;
    case 15:
        return QImage::Format_RGB555;
    default:
        return QImage::Format_RGB32;
    }
}

// The target must already have the image's size and a matching row layout. One memcpy serves when
// neither side pads; otherwise only rowBytes move per row. At 16 bits a width of 4 gives 8-byte
// rows without padding, while 3 gives 6 bytes in a padded row.
void copyRows(const QImage& image, graphics::Bitmap& target, std::size_t rowBytes)
{
    const auto stride = static_cast<std::size_t>(image.bytesPerLine());
    if (stride == target.stride() && stride == rowBytes) {
        std::memcpy(target.bits(), image.constBits(), rowBytes * static_cast<std::size_t>(image.height()));
        return;
    }
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(target.scanLine(y), image.constScanLine(y), rowBytes);
}

QVector<QRgb> colourTable(const graphics::Palette& palette)
{
    QVector<QRgb> table;
    table.reserve(static_cast<int>(palette.size()));
    for (const auto& entry : palette)
        table.push_back(qRgb(entry.red, entry.green, entry.blue));
    return table;
}

} // namespace

void imageToDeviceBitmap(const QImage& image, int deviceDepth, graphics::Bitmap& target)
{
    const int depth = deviceDepth == 16 || deviceDepth == 15 ? deviceDepth : 32;
    if (image.isNull()) {
        target.reset(0, 0, graphics::PixelFormat::Device, depth, false);
        return;
    }
    const QImage::Format format = deviceImageFormat(depth);
    // An image already in the right format is shared, not copied, as QImage data is reference
    // counted.
    const QImage converted = image.format() == format ? image : image.convertToFormat(format);
    // No zero fill is needed: copyRows() overwrites all the pixels.
    target.reset(converted.width(), converted.height(), graphics::PixelFormat::Device, depth, false);
    copyRows(converted, target, static_cast<std::size_t>(converted.width()) * (depth == 32 ? 4 : 2));
}

QImage bitmapToImage(const graphics::Bitmap& bitmap)
{
    using graphics::RowLayout;
    if (bitmap.empty())
        return {};
    const int w = bitmap.width(), h = bitmap.height();
    const RowLayout layout = graphics::rowLayout(bitmap);
    QImage::Format format;
    switch (layout) {
    case RowLayout::Bgrx32:
        format = QImage::Format_RGB32;
        break;
    case RowLayout::Bgr24:
        format = QImage::Format_BGR888;
        break;
    case RowLayout::Rgb565:
        format = QImage::Format_RGB16;
        break;
    case RowLayout::Rgb555:
        format = QImage::Format_RGB555;
        break;
    case RowLayout::Indices8:
        format = QImage::Format_Indexed8;
        break;
    case RowLayout::Indices1:
        format = QImage::Format_Mono; // leftmost pixel in the high bit, as in the bitmap
        break;
    case RowLayout::Indices4: {
        // Qt has no 4-bit format: one index per byte.
        QImage image(w, h, QImage::Format_Indexed8);
        image.setColorTable(colourTable(bitmap.palette()));
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* in = bitmap.scanLine(y);
            uchar* out = image.scanLine(y);
            for (int x = 0; x < w; ++x)
                out[x] = (x & 1) ? in[x >> 1] & 0x0F : in[x >> 1] >> 4;
        }
        return image;
    }
    // Custom and device depths without a layout end here.
    default:
        return {};
    }
    // Rounded up to whole bytes: a 1-bit row of 10 pixels takes (10 + 7) / 8 = 2.
    const std::size_t rowBytes =
        (static_cast<std::size_t>(w) * static_cast<std::size_t>(graphics::rowLayoutBits(layout)) + 7) / 8;
    QImage image(w, h, format);
    // Indexed and mono pixels are only numbers; without the table they would lose the bitmap's
    // colours.
    if (format == QImage::Format_Indexed8 || format == QImage::Format_Mono)
        image.setColorTable(colourTable(bitmap.palette()));
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), bitmap.scanLine(y), rowBytes);
    if (format == QImage::Format_RGB32) {
        // The fourth byte is whatever the screen copy left there; the picture is opaque.
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x)
                row[x] |= 0xFF000000u;
        }
    }
    return image;
}

} // namespace imageio
