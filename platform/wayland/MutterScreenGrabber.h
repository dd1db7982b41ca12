// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The screen grab of GNOME Shell: one frame of a short screen cast of Mutter's
// (org.gnome.Mutter.ScreenCast), started for the grab and stopped after it. No dialog, no
// permission to ask and no file; Mutter hands the frame over in shared memory through
// PipeWire. The portal's grab stands behind it. Internal to platform/ and its tests:
// widgets get it only as a ScreenGrabber.

#include "platform/ScreenGrabber.h"
#include "platform/wayland/CastRequest.h"

#include <QRect>

#include <functional>
#include <memory>

namespace platform {

class MutterScreenGrabber final : public ScreenGrabber {
public:
    // One frame of the request in device pixels; raises ServiceUnavailable when the cast
    // fails.
    using FrameCall = std::function<void(const CastRequest& request, graphics::Bitmap& frame)>;
    // The desktop the program's coordinates live in, device pixels.
    using DesktopRect = std::function<QRect()>;

    // The fallback answers what Mutter does not (the primary screen, the depth) and grabs
    // once a cast has failed.
    MutterScreenGrabber(FrameCall frame, DesktopRect desktop, std::unique_ptr<ScreenGrabber> fallback);

    bool isAvailable() const override { return true; }
    QRect primaryScreenRect() const override { return fallback_->primaryScreenRect(); }
    int displayDepth() const override { return fallback_->displayDepth(); }
    // A cast asks nothing; the portal behind it may, once a cast has failed.
    bool asksUserFirst() const override { return failed_ && fallback_->asksUserFirst(); }
    // A rectangle within the primary screen is cut out of the monitor's frame (or out of
    // an area cast when that frame is not the screen's at a whole scale), any other out
    // of an area cast of its part on the desktop; parts outside it come out black.
    // The target holds device pixels (twice the rectangle's size at scale 2). After a
    // cast fails, this grab and every later one are the fallback's: a desktop that
    // refused once will not change its mind while the program runs.
    void grab(const QRect& rect, graphics::Bitmap& target) override;

private:
    FrameCall frame_;
    DesktopRect desktop_;
    std::unique_ptr<ScreenGrabber> fallback_;
    bool failed_ = false;
    graphics::Bitmap frameBitmap_; // the last frame, its memory kept for the next
};

// Mutter's casts over the session bus with the given fallback behind them; null when
// Mutter's screen cast is not on the bus (the fallback stays the caller's).
std::unique_ptr<ScreenGrabber> makeMutterScreenGrabber(std::unique_ptr<ScreenGrabber>& fallback);

} // namespace platform
