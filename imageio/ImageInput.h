// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Image files read for the encoder from outside (fotomarco-encode): every failure is a
// one-line reason, never a crash, and nothing large is taken before the image is known
// to be sound.

#include "graphics/Bitmap.h"

#include <QString>

#include <cstdint>

class QIODevice;

namespace imageio {

struct ImageInputLimits {
    std::int64_t maxPixels = 100'000'000; // far more than any screen
    int maxSide = 0;                      // 0: none; a GIF holds at most 65535
};

// Why the bytes of a BMP or JPEG file are not a whole image (Qt's readers fill a missing
// end with black and report success); empty when they are, or when the format is
// another. The device is left at its start.
QString truncationProblem(QIODevice& device);

// Reads the image on the device into a Device bitmap (32, 16 or 15 bits as imageToDeviceBitmap), within the
// limits. Returns an empty string, or the reason the image was not taken.
QString readImage(QIODevice& device, int deviceDepth, const ImageInputLimits& limits,
                  graphics::Bitmap& target);

// The same for a file; a missing or unreadable file or a folder gives the system's reason.
QString readImageFile(const QString& path, int deviceDepth, const ImageInputLimits& limits,
                      graphics::Bitmap& target);

} // namespace imageio
