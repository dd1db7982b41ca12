// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "graphics/Bitmap.h"

#include <QImage>
#include <QString>

namespace imageio {

// Makes target the Device bitmap that a screen copy at the given device depth would
// give of the image: 32 (blue, green, red, unused) or 16 (5-6-5); 15 gives 5-5-5 and
// anything else is taken as 32. Target's pixel memory is reused when large enough. A
// null image gives an empty bitmap.
void imageToDeviceBitmap(const QImage& image, int deviceDepth, graphics::Bitmap& target);

// A copy of a bitmap as a QImage: Device and 15 to 32-bit bitmaps in their own layout,
// 1, 4 and 8-bit bitmaps as indexed images with their palette; 32-bit pixels come out
// opaque. A null image for an empty or Custom bitmap.
QImage bitmapToImage(const graphics::Bitmap& bitmap);

} // namespace imageio
