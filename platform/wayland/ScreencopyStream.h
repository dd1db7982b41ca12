// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A wlroots desktop's (sway's) stream of one rectangle for recordings: one screencopy frame
// request after another, each copy_with_damage, so the compositor answers only when the
// rectangle changed. A thread of the stream's own reads the answers on a Wayland
// connection of its own, keeps each frame and asks for the next at once, reusing the same
// shared memory. Internal to platform/ and its tests.

#include "graphics/Bitmap.h"
#include "platform/ScreenStream.h"
#include "platform/wayland/FrameQueue.h"

#include <QRect>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// Where a stream of an area copies from: the output (its index among outputs, each given by
// its logical rectangle) that holds the whole area, and the area in that output's logical
// coordinates. None when no single output holds it: a recording across outputs, or partly
// off them, grabs each frame, which joins outputs and fills the rest black.
struct OutputRegion {
    std::size_t output = 0;
    QRect region;
};
std::optional<OutputRegion> outputRegion(const std::vector<QRect>& outputs, const QRect& area);

// The newest frame of a stream, in one buffer reused from frame to frame, with the count of
// frames that differed from the one before.
class StreamFrame {
public:
    // Keeps a copied frame of four-byte pixels (blue first, or red first when redFirst;
    // rows from the bottom when upsideDown). False, and nothing counted, when it equals the
    // frame kept last: the compositor's damage may repaint the same pixels.
    bool keep(const std::uint8_t* pixels, int width, int height, std::size_t stride, bool redFirst,
              bool upsideDown);
    std::uint64_t count() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    // The kept frame as a 32-bit Device bitmap (the target's memory reused at the same size).
    void copyTo(graphics::Bitmap& target) const;
    // A copy of the kept frame into a recording's queue, shown at shownAtMs.
    void queueInto(FrameQueue& queue, std::int64_t shownAtMs) const;

private:
    std::vector<std::uint8_t> pixels_; // width_ * 4 a row; grows to the largest frame, never shrinks
    int width_ = 0;
    int height_ = 0;
    std::uint64_t count_ = 0;
};

class ScreencopyScreenStreams final : public ScreenStreams {
public:
    // Recordings queue their frames in memory.
    explicit ScreencopyScreenStreams(std::shared_ptr<FrameMemory> memory = std::make_shared<FrameMemory>())
        : memory_(std::move(memory))
    {
    }
    // Null when the session's compositor offers no screencopy with damage (version 2), or
    // no single output holds the area: the recording then grabs each frame. Raises
    // ServiceUnavailable when the compositor failed the first copy.
    std::unique_ptr<ScreenStream> open(const QRect& area) override;

private:
    std::shared_ptr<FrameMemory> memory_;
};

} // namespace platform
