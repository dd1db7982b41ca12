// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "graphics/Bitmap.h"

#include <QRect>

#include <memory>

namespace platform {

// Copies of the screen's pixels.
class ScreenGrabber {
public:
    virtual ~ScreenGrabber() = default;

    virtual bool isAvailable() const = 0;

    // The primary screen's rectangle in device pixels (what a full-screen capture takes).
    virtual QRect primaryScreenRect() const = 0;

    // The display's colour depth in bits per pixel: 32, 24, 16 or 15.
    virtual int displayDepth() const = 0;

    // Copies the given rectangle of the whole desktop (device pixels, screen
    // coordinates) into target, which becomes a Device bitmap of the rectangle's size
    // at the display's depth (see graphics::Bitmap). Target's pixel memory is reused
    // when large enough. Parts of the rectangle outside every screen come out black; an
    // empty rectangle gives an empty bitmap. Raises ServiceUnavailable when there is
    // no screen to copy.
    virtual void grab(const QRect& rect, graphics::Bitmap& target) = 0;

    // Copies the desktop's active window with its frame, where the desktop can tell it and
    // the window system cannot (a Wayland window in front): true when target holds it.
    virtual bool grabActiveWindow(graphics::Bitmap& /*target*/) { return false; }

    // True when the desktop will ask the user before the first grab (a portal's question
    // not yet answered): the program asks it while its window has the focus.
    virtual bool asksUserFirst() const { return false; }
};

class NullScreenGrabber final : public ScreenGrabber {
public:
    bool isAvailable() const override { return false; }
    QRect primaryScreenRect() const override { return {}; }
    int displayDepth() const override { return 32; }
    void grab(const QRect& rect, graphics::Bitmap& target) override;
};

// The row layout of a Device bitmap for a display depth: 24 and 32 keep 32 bits per
// pixel, 16 and 15 keep 16; anything else is taken as 32.
int deviceDepthForDisplay(int displayDepth) noexcept;

} // namespace platform
