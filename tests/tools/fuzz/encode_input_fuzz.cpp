// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: bytes as an input file of fotomarco-encode (PNG, BMP, JPEG, PPM ...)
// through the same reading path (Qt's readers, the truncation and size checks) into the
// GIF encoder. Every input must end in a bitmap or a reason, never a crash, and a bitmap
// must encode.
//
// Build with clang: cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++
//   -DCMAKE_C_COMPILER=clang -DFOTOMARCO_FUZZ=ON -DFOTOMARCO_BENCH=OFF
// then: build-fuzz/bin/encode_input_fuzz -max_total_time=60 tests/tools/fuzz/seeds

#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "graphics/Stream.h"
#include "imageio/ImageInput.h"

#include <QBuffer>
#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "encode_input_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv); // image plug-ins are found through it

    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    // Smaller limits than the tool's keep each run fast; the checks are the same.
    imageio::ImageInputLimits limits;
    limits.maxPixels = 1 << 20;
    limits.maxSide = 65535;
    graphics::Bitmap bitmap;
    const int depth = size > 0 && (data[size - 1] & 1) ? 16 : 32;
    const QString reason = imageio::readImage(device, depth, limits, bitmap);
    if (!reason.isEmpty()) {
        if (!bitmap.empty())
            std::abort(); // a refused image leaves no bitmap behind
        return 0;
    }
    if (bitmap.empty())
        return 0;
    if (std::int64_t(bitmap.width()) * bitmap.height() > limits.maxPixels)
        std::abort();
    gif::TGIFImage image;
    image.setReductionMode(gif::ColourReductionMode::reduceQuantizeWindows);
    image.assign(&bitmap);
    graphics::MemoryStream stream;
    image.saveToStream(stream);
    return 0;
}
