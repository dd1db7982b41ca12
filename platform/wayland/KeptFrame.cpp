// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/KeptFrame.h"

#include <cstring>
#include <utility>

namespace platform {

// Holds the wanted part of the latest frame in tightly packed rows and tells whether it changed.
// keep starts a blank buffer when a size differs and otherwise compares before it writes; adopt
// and release move the memory in and out, and both forget the kept frame, so the next keep reports
// a change.
void KeptFrame::adopt(std::vector<std::uint8_t> storage)
{
    pixels_ = std::move(storage);
    kept_ = false;
}

std::vector<std::uint8_t> KeptFrame::release()
{
    kept_ = false;
    width_ = height_ = 0;
    frameSize_ = QSize();
    return std::move(pixels_);
}

bool KeptFrame::keep(const std::uint8_t* frame, int width, int height, std::size_t stride, bool redFirst,
                     const QRect& crop)
{
    const QRect whole(0, 0, width, height);
    const QRect part = crop.isEmpty() ? whole : crop;
    const QRect inside = part & whole;
    const std::size_t rowBytes = static_cast<std::size_t>(part.width()) * 4;
    bool changed = false;
    if (!kept_ || width_ != part.width() || height_ != part.height() || frameSize_ != whole.size()) {
        // Zeroed because the copy below touches only what the frame covers; the rest of the crop
        // must not show old pixels.
        pixels_.assign(rowBytes * static_cast<std::size_t>(part.height()), 0);
        width_ = part.width();
        height_ = part.height();
        frameSize_ = whole.size();
        changed = true;
    }
    kept_ = true;
    if (inside.isEmpty())
        return changed;
    // A crop starting at x -10 meets the frame 10 pixels in, so each row is written from byte 40.
    const std::size_t left = static_cast<std::size_t>(inside.x() - part.x()) * 4;
    const std::size_t copied = static_cast<std::size_t>(inside.width()) * 4;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        std::uint8_t* to = pixels_.data() + rowBytes * static_cast<std::size_t>(y - part.y()) + left;
        const std::uint8_t* from =
            frame + stride * static_cast<std::size_t>(y) + static_cast<std::size_t>(inside.x()) * 4;
        if (redFirst) {
            for (std::size_t x = 0; x < copied; x += 4) {
                const std::uint8_t pixel[4] = {from[x + 2], from[x + 1], from[x], from[x + 3]};
                // After the first difference the rest is copied without comparing.
                if (changed || std::memcmp(to + x, pixel, 4) != 0) {
                    std::memcpy(to + x, pixel, 4);
                    changed = true;
                }
            }
        } else if (changed || std::memcmp(to, from, copied) != 0) {
            // Rows compared before they are copied: most of a screen stays still.
            std::memcpy(to, from, copied);
            changed = true;
        }
    }
    return changed;
}

} // namespace platform
