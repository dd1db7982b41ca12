// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the desktops' screen casts share as recordings' frame sources: the frames of one
// PipeWire stream, holding just the area in device pixels, until the desktop ends the
// cast. Internal to platform/wayland.

#include "platform/ScreenStream.h"
#include "platform/wayland/PipeWireStream.h"

#include <memory>

namespace platform {

class CastGrabber : public ScreenStream {
public:
    bool isAvailable() const override { return true; }
    QRect primaryScreenRect() const override;
    int displayDepth() const override { return 32; }
    // The stream holds just the area: the rectangle asks nothing more.
    void grab(const QRect&, graphics::Bitmap& target) override;
    bool takeFrame(graphics::Bitmap& target, std::int64_t& shownAtMs) override;
    void onFrame(std::function<void()> arrived) override;

    // The desktop ended the cast: StreamEnded with the user's text (wlroots' stream too).
    [[noreturn]] static void ended();

protected:
    // Raises StreamEnded once the desktop has ended the cast.
    virtual void throwIfClosed() const = 0;

    std::unique_ptr<PipeWireStream> stream_; // set once the cast has a node
};

} // namespace platform
