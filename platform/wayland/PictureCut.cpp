// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/PictureCut.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

// Cuts a rectangle out of a picture that may have more pixels than the program's coordinates. The
// scale of each axis comes from the picture's size and the area it shows, and the rectangle is
// mapped to picture pixels with it. Each target row is then copied where the two overlap and
// painted black elsewhere.
constexpr std::uint32_t kBlack = 0xFF000000u;

int scaled(int value, double factor)
{
    return static_cast<int>(std::lround(value * factor));
}

} // namespace

void cutFromPicture(const graphics::Bitmap& picture, const QRect& shown, const QRect& rect,
                    graphics::Bitmap& target)
{
    // The compositor draws the X11 desktop scaled up by the output scale.
    const double sx = static_cast<double>(picture.width()) / shown.width();
    const double sy = static_cast<double>(picture.height()) / shown.height();
    // With shown at x 100, scale 2 and rect.x() 90, left is -20: the target's first 20 columns lie
    // outside the picture.
    const int left = scaled(rect.x() - shown.x(), sx);
    const int top = scaled(rect.y() - shown.y(), sy);
    // A thin rectangle could round to 0 at a small scale; it still gets one pixel.
    const int width = std::max(1, scaled(rect.width(), sx));
    const int height = std::max(1, scaled(rect.height(), sy));

    target.reset(width, height, graphics::PixelFormat::Device, 32, false);
    // With left -20, width 60 and a wide picture, from is 0 and to is 40, copied to target columns
    // 20 to 59.
    const int from = std::clamp(left, 0, picture.width());
    const int to = std::clamp(left + width, 0, picture.width());
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = target.scanLine(y);
        const int sourceRow = top + y;
        const bool inside = sourceRow >= 0 && sourceRow < picture.height() && to > from;
        for (int x = 0; x < width; ++x) {
            if (!inside || left + x < from || left + x >= to)
                std::memcpy(row + static_cast<std::size_t>(x) * 4, &kBlack, 4);
        }
        if (inside)
            std::memcpy(row + static_cast<std::size_t>(from - left) * 4,
                        picture.scanLine(sourceRow) + static_cast<std::size_t>(from) * 4,
                        static_cast<std::size_t>(to - from) * 4);
    }
}

} // namespace platform
