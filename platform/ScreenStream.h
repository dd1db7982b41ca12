// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ScreenGrabber.h"

#include <QRect>

#include <memory>

namespace platform {

// A desktop's continuous copy of one screen rectangle (a screen cast), for recordings:
// the compositor sends a frame whenever the rectangle changes, so a recording gets every
// frame at no cost per grab. Where there is none the recording grabs each frame.
class ScreenStreams {
public:
    virtual ~ScreenStreams() = default;

    // A grabber for the rectangle (screen coordinates, as ScreenGrabber::grab takes
    // them) whose grab(area, target) copies the newest frame the desktop sent, in device
    // pixels; null when this desktop streams no rectangle. Raises ServiceUnavailable when
    // the desktop has streams but this one could not start. Once the stream stops or
    // fails, grab() raises StreamEnded.
    virtual std::unique_ptr<ScreenGrabber> open(const QRect& area) = 0;
};

class NullScreenStreams final : public ScreenStreams {
public:
    std::unique_ptr<ScreenGrabber> open(const QRect&) override { return nullptr; }
};

} // namespace platform
