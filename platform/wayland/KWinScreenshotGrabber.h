// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The screen grab of KDE Plasma: KWin's own org.kde.KWin.ScreenShot2 copies just the
// rectangle and writes its raw pixels into a pipe of ours. No file and no dialog. KWin
// grants the interface to a program whose installed desktop entry declares it
// (X-KDE-DBUS-Restricted-Interfaces) with the running binary as its Exec. Internal to
// platform/ and its tests: widgets get it only as a ScreenGrabber.

#include "platform/ScreenGrabber.h"

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class KWinScreenshotGrabber final : public ScreenGrabber {
public:
    // Asks KWin for the area (logical coordinates), or without one for the active window
    // with its frame, in native pixels; fills pixels with what KWin wrote and returns its
    // description of them (type, width, height, stride, format). Raises CaptureRefused
    // when KWin refuses or does not answer.
    using AreaCall =
        std::function<QVariantMap(const std::optional<QRect>& area, std::vector<std::uint8_t>& pixels)>;

    // The fallback answers what KWin does not (the primary screen, the depth) and grabs
    // once KWin has refused: it will not change its mind while the program runs.
    KWinScreenshotGrabber(AreaCall call, std::unique_ptr<ScreenGrabber> fallback);

    bool isAvailable() const override { return true; }
    QRect primaryScreenRect() const override { return fallback_->primaryScreenRect(); }
    int displayDepth() const override { return fallback_->displayDepth(); }
    // The rectangle is in the X11 desktop's coordinates, which Xwayland lays out as KWin's
    // logical ones; the target holds the device pixels (twice its size at scale 2).
    void grab(const QRect& rect, graphics::Bitmap& target) override;
    // KWin knows its active window also when it is a Wayland one.
    bool grabActiveWindow(graphics::Bitmap& target) override;

private:
    void takeAnswer(const QVariantMap& results, graphics::Bitmap& target);

    AreaCall call_;
    std::unique_ptr<ScreenGrabber> fallback_;
    bool refused_ = false;
    std::vector<std::uint8_t> pixels_; // kept between grabs
};

// The call over the session bus; empty when KWin's interface is not on the bus.
KWinScreenshotGrabber::AreaCall kwinAreaCall();

} // namespace platform
