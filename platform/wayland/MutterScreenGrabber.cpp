// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/MutterScreenGrabber.h"

#include "imageio/ImageConversion.h"
#include "platform/PlatformError.h"
#include "platform/wayland/MutterScreenCast.h"
#include "platform/wayland/PictureCut.h"
#include "platform/wayland/PortalScreenGrabber.h"
#include "platform/wayland/PortalScreenshot.h"

#include <QDBusConnection>

#include <algorithm>
#include <cstdint>

namespace platform {
namespace {

// Grabs a rectangle of the desktop by asking a frame callable for one picture, cutting the
// rectangle out of it and bringing the result to the display's depth. A rectangle inside the
// primary screen is first sought in a whole-monitor frame, any other in a frame of its part on the
// desktop. The first PlatformError sets failed_, and from then on the fallback grabber does the
// work.
constexpr std::uint32_t kBlack = 0xFF000000u;

// Whether the frame shows the area at one whole output scale, the same across and down.
bool showsAtWholeScale(const graphics::Bitmap& frame, const QRect& area)
{
    // A remainder means a fractional scale or another monitor: a frame 2880 wide for an area 1920
    // wide leaves 960. The caller has already ruled out an empty area, so nothing is divided by
    // zero.
    if (frame.width() % area.width() != 0 || frame.height() % area.height() != 0)
        return false;
    const int scale = frame.width() / area.width();
    // An empty frame leaves no remainder above but has scale 0, so it is turned down here and
    // grab() tries the area cast.
    return scale >= 1 && frame.height() / area.height() == scale;
}

} // namespace

MutterScreenGrabber::MutterScreenGrabber(FrameCall frame, DesktopRect desktop,
                                         std::unique_ptr<ScreenGrabber> fallback)
    : frame_(std::move(frame)), desktop_(std::move(desktop)), fallback_(std::move(fallback))
{
}

void MutterScreenGrabber::grab(const QRect& rect, graphics::Bitmap& target)
{
    const int depth = deviceDepthForDisplay(displayDepth());
    if (rect.width() <= 0 || rect.height() <= 0) {
        target.reset(0, 0, graphics::PixelFormat::Device, depth, false);
        return;
    }
    if (failed_)
        return fallback_->grab(rect, target);
    const QRect primary = fallback_->primaryScreenRect();
    // For a rectangle 100 wide at x -10 and a desktop that starts at 0, the area is 90 wide;
    // cutFromPicture() paints the missing 10 columns black.
    const CastRequest area{rect & desktop_(), false};
    CastRequest request = primary.contains(rect) ? CastRequest{primary, true} : area;
    if (request.area.isEmpty()) {
        // Nothing of it is on the desktop: all black.
        target.reset(rect.width(), rect.height(), graphics::PixelFormat::Device, 32, false);
        for (int y = 0; y < target.height(); ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(target.scanLine(y));
            std::fill(row, row + target.width(), kBlack);
        }
    } else {
        try {
            frame_(request, frameBitmap_);
            if (request.primaryMonitor && !showsAtWholeScale(frameBitmap_, request.area)) {
                // Mutter's primary monitor is not the screen the program takes for it (or
                // is scaled by a fraction): the rectangle's own area then.
                request = area;
                frame_(request, frameBitmap_);
            }
        } catch (const PlatformError&) {
            // Set before the fallback runs, so it holds even if that call throws.
            failed_ = true;
            return fallback_->grab(rect, target);
        }
        // Raised outside the try block, so an empty frame does not set failed_ and the next grab
        // casts again.
        if (frameBitmap_.empty())
            throw CaptureRefused(portaltexts::unreadable);
        cutFromPicture(frameBitmap_, request.area, rect, target);
    }
    if (depth != 32)
        imageio::imageToDeviceBitmap(imageio::bitmapToImage(target), depth, target);
}

std::unique_ptr<ScreenGrabber> makeMutterScreenGrabber(std::unique_ptr<ScreenGrabber>& fallback)
{
    if (!mutterScreenCastOffered(QDBusConnection::sessionBus()))
        return nullptr;
    // FrameCall is a std::function and needs a copyable callable; MutterFrameGrab is one because
    // it holds its connection in a shared_ptr.
    return std::make_unique<MutterScreenGrabber>(MutterFrameGrab(QDBusConnection::sessionBus()),
                                                 &qtDesktopRect, std::move(fallback));
}

} // namespace platform
