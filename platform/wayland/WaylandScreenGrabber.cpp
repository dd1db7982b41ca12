// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ServiceMakers.h"
#include "platform/wayland/KWinScreenshotGrabber.h"
#include "platform/wayland/MutterScreenGrabber.h"
#include "platform/wayland/ScreencopyGrabber.h"

namespace platform {

// The compositor's own copy of the rectangle where it offers one to us, the portal's
// whole-screen picture behind it.
std::unique_ptr<ScreenGrabber> makeWaylandScreenGrabber()
{
    std::unique_ptr<ScreenGrabber> portal = makePortalScreenGrabber();
    if (qgetenv(kGrabVariable) == "portal")
        return portal;
    if (auto screencopy = makeScreencopyGrabber(portal))
        return screencopy;
    if (auto call = kwinAreaCall())
        return std::make_unique<KWinScreenshotGrabber>(std::move(call), std::move(portal));
    if (auto mutter = makeMutterScreenGrabber(portal))
        return mutter;
    return portal;
}

} // namespace platform
