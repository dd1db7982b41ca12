// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ScreenGrabber.h"

#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// Frames of a stream closer than this cannot both show in a GIF (its delays count
// hundredths of a second).
inline constexpr std::int64_t kMinFrameSpacingMs = 10;

// A desktop's continuous copy of one screen rectangle (a screen cast), for recordings:
// the compositor sends a frame whenever the rectangle changes, so a recording gets every
// frame at no cost per grab. Where there is none the recording grabs each frame.
// One stream: grab() copies the newest frame; the frames the desktop sent wait in a short
// queue, each with the moment it was shown, until takeFrame() takes them.
class ScreenStream : public ScreenGrabber {
public:
    // The oldest frame not taken yet, in device pixels, and when the desktop showed it (the
    // steady clock's milliseconds); false when none waits. Raises StreamEnded, as grab()
    // does, once the stream has stopped or failed and no frame waits.
    virtual bool takeFrame(graphics::Bitmap& target, std::int64_t& shownAtMs) = 0;
    // Called on the desktop's own thread as each frame arrives (it must only post work).
    virtual void onFrame(std::function<void()> arrived) = 0;
};

class ScreenStreams {
public:
    virtual ~ScreenStreams() = default;

    // A grabber for the rectangle (screen coordinates, as ScreenGrabber::grab takes
    // them) whose grab(area, target) copies the newest frame the desktop sent, in device
    // pixels; null when this desktop streams no rectangle. Raises ServiceUnavailable when
    // the desktop has streams but this one could not start. Once the stream stops or
    // fails, grab() raises StreamEnded.
    virtual std::unique_ptr<ScreenStream> open(const QRect& area) = 0;
};

class NullScreenStreams final : public ScreenStreams {
public:
    std::unique_ptr<ScreenStream> open(const QRect&) override { return nullptr; }
};

} // namespace platform
