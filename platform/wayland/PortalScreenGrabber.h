// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The screen grab of a Wayland session: the desktop's screenshot portal takes the whole
// desktop, and the rectangle asked for is cut out of its picture. Internal to platform/
// and its tests: widgets get it only as a ScreenGrabber.

#include "platform/ScreenGrabber.h"
#include "platform/wayland/ScreenshotPermission.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform {

class PortalScreenGrabber final : public ScreenGrabber {
public:
    // Takes a picture of the whole desktop, waiting at most timeoutMs, and returns its
    // path; raises CaptureRefused.
    using Shooter = std::function<QString(int timeoutMs)>;
    // The desktop the program's coordinates live in (the X11 screen), device pixels.
    using DesktopRect = std::function<QRect()>;
    using PermissionLookup = std::function<ScreenshotPermission()>;

    // Without a lookup the desktop is taken as one that never asks.
    PortalScreenGrabber(Shooter shooter, DesktopRect desktop, std::unique_ptr<ScreenGrabber> screen,
                        PermissionLookup permission = {});

    bool isAvailable() const override { return true; }
    QRect primaryScreenRect() const override { return screen_->primaryScreenRect(); }
    int displayDepth() const override { return screen_->displayDepth(); }
    // True until the user has answered the desktop's question once.
    bool asksUserFirst() const override;
    // The picture's size against the desktop's gives the output scale, so the target
    // holds the picture's own pixels of the rectangle (twice its size at scale 2). The
    // picture is removed once read when the portal wrote it for this request, or when it
    // lies in a folder others may write to. Raises CaptureRefused.
    void grab(const QRect& rect, graphics::Bitmap& target) override;

    // A grab waits this long for the portal; longer while its question may be up.
    static constexpr int kTimeoutMs = 20000;
    static constexpr int kQuestionTimeoutMs = 180000;

private:
    bool granted() const;

    Shooter shooter_;
    PermissionLookup permission_;
    mutable bool granted_ = false; // once granted, not looked up again
    DesktopRect desktop_;
    std::unique_ptr<ScreenGrabber> screen_;
    graphics::Bitmap whole_; // the last picture, its memory kept for the next
};

// Qt's whole desktop in device pixels: the rectangle the program's coordinates live in.
QRect qtDesktopRect();

} // namespace platform
