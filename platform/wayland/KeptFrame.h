// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The part of a screen cast's frames a recording keeps, in one buffer reused from frame to
// frame. Internal to platform/wayland and its tests.

#include <QRect>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class KeptFrame {
public:
    // Keeps the part crop (device pixels; empty: the whole frame) of a frame of four-byte
    // pixels, blue first (red first when redFirst), as blue-first pixels; parts of the crop
    // outside the frame are black. False when the part equals the one kept last: a still
    // screen gives nothing new.
    bool keep(const std::uint8_t* frame, int width, int height, std::size_t stride, bool redFirst,
              const QRect& crop);

    // Takes memory to keep frames in (its contents do not matter), and gives it back.
    void adopt(std::vector<std::uint8_t> storage);
    std::vector<std::uint8_t> release();

    bool empty() const noexcept { return !kept_; }
    const std::uint8_t* pixels() const noexcept { return pixels_.data(); }
    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    std::size_t stride() const noexcept { return static_cast<std::size_t>(width_) * 4; }

private:
    std::vector<std::uint8_t> pixels_; // reused: its memory grows to the largest part, never shrinks
    int width_ = 0;
    int height_ = 0;
    QSize frameSize_; // of the frame last kept from: another size blackens what it no longer covers
    bool kept_ = false;
};

} // namespace platform
