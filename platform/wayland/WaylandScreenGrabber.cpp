// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ServiceMakers.h"
#include "platform/wayland/KWinScreenshotGrabber.h"
#include "platform/wayland/ScreencopyGrabber.h"

namespace platform {

// The compositor's own copy of the rectangle where it offers one to us, the portal's
// whole-screen picture behind it.
std::unique_ptr<ScreenGrabber> makeWaylandScreenGrabber()
{
    std::unique_ptr<ScreenGrabber> portal = makePortalScreenGrabber();
    if (auto screencopy = makeScreencopyGrabber(portal))
        return screencopy;
    if (auto call = kwinAreaCall())
        return std::make_unique<KWinScreenshotGrabber>(std::move(call), std::move(portal));
    return portal;
}

} // namespace platform
