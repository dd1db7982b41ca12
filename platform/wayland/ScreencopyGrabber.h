// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The screen grab of a wlroots desktop (sway and others): the compositor copies just the
// rectangle, in its outputs' own pixels, into shared memory over a Wayland connection of
// our own beside Qt's X11 one. No file and no dialog; about the cost of a memory copy.
// Internal to platform/ and its tests: widgets get it only as a ScreenGrabber.

#include "platform/ScreenGrabber.h"

#include <memory>

namespace platform {

class ScreencopyConnection;

class ScreencopyGrabber final : public ScreenGrabber {
public:
    // Takes over the connection; the fallback answers what the compositor cannot (the
    // primary screen and the depth as Qt sees them, a grab when a copy fails).
    ScreencopyGrabber(std::unique_ptr<ScreencopyConnection> connection,
                      std::unique_ptr<ScreenGrabber> fallback);
    ~ScreencopyGrabber() override;

    bool isAvailable() const override { return true; }
    QRect primaryScreenRect() const override { return fallback_->primaryScreenRect(); }
    int displayDepth() const override { return fallback_->displayDepth(); }
    // The rectangle is in the X11 desktop's coordinates, which Xwayland lays out as the
    // compositor's logical ones; the target holds the outputs' device pixels (twice the
    // rectangle's size at scale 2). Parts outside every output come out black. When the
    // compositor fails the copy, the fallback grabs.
    void grab(const QRect& rect, graphics::Bitmap& target) override;

private:
    std::unique_ptr<ScreencopyConnection> connection_;
    std::unique_ptr<ScreenGrabber> fallback_;
};

// Connects to the session's compositor (WAYLAND_DISPLAY) and takes the fallback behind
// the new grab; null when the compositor offers no screencopy, and the fallback stays
// the caller's.
std::unique_ptr<ScreenGrabber> makeScreencopyGrabber(std::unique_ptr<ScreenGrabber>& fallback);

} // namespace platform
