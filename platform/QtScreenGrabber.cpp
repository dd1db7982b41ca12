// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ScreenGrabber.h"
#include "platform/ServiceMakers.h"

#include "imageio/ImageConversion.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// Takes pictures of the desktop through Qt, with rectangles given in device pixels. Qt places
// screens in logical units, so positions and sizes are multiplied by the primary screen's pixel
// ratio on the way out and divided by it before grabbing. The primary screen is looked up again on
// each call, since it can disappear after the factory's check. A grab is clipped to the desktop,
// laid on black when its size differs from the request, and converted to a device bitmap.
class QtScreenGrabber final : public ScreenGrabber {
public:
    bool isAvailable() const override { return QGuiApplication::primaryScreen() != nullptr; }

    QRect primaryScreenRect() const override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return {};
        // At a ratio of 1.5, a logical 1280x720 screen is reported as 1920x1080.
        const QRect logical = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        return QRect(logical.topLeft() * ratio, logical.size() * ratio);
    }

    int displayDepth() const override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->depth() : 32;
    }

    void grab(const QRect& rect, graphics::Bitmap& target) override
    {
        const int depth = deviceDepthForDisplay(displayDepth());
        // An empty request still resets the target, so no earlier picture remains in it.
        if (rect.width() <= 0 || rect.height() <= 0) {
            target.reset(0, 0, graphics::PixelFormat::Device, depth, false);
            return;
        }
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) {
            NullScreenGrabber().grab(rect, target);
            return;
        }
        // Window 0 is the whole desktop. Only the part inside it is asked for; the rest
        // of the rectangle stays black.
        const qreal ratio = screen->devicePixelRatio();
        const QRect desktop(screen->virtualGeometry().topLeft() * ratio,
                            screen->virtualGeometry().size() * ratio);
        const QRect inside = rect.intersected(desktop);
        QImage image;
        if (inside.isEmpty()) {
            image = QImage(rect.size(), QImage::Format_RGB32);
            image.fill(Qt::black);
        } else {
            // Rounding can change the size: at ratio 1.5, a width of 101 asks for 67 logical
            // units, about 100 pixels.
            image = screen
                        ->grabWindow(0, qRound(inside.x() / ratio), qRound(inside.y() / ratio),
                                     qRound(inside.width() / ratio), qRound(inside.height() / ratio))
                        .toImage();
            // Reached after clipping or rounding; the result must have exactly the requested size.
            if (image.size() != rect.size()) {
                QImage full(rect.size(), QImage::Format_RGB32);
                full.fill(Qt::black);
                // Both images need four bytes per pixel for the row copy below.
                const QImage part = image.convertToFormat(QImage::Format_RGB32);
                // Never negative, as the clipped part lies within the rectangle: a left edge of
                // -100 on a desktop starting at 0 gives 100.
                const QPoint at = inside.topLeft() - rect.topLeft();
                // This and the loop's second test stop a picture rounded up in size from writing
                // past the edges.
                const int w = std::min(part.width(), full.width() - at.x());
                for (int y = 0; y < part.height() && y + at.y() < full.height(); ++y)
                    std::memcpy(full.scanLine(y + at.y()) + static_cast<std::size_t>(at.x()) * 4,
                                part.constScanLine(y), static_cast<std::size_t>(std::max(0, w)) * 4);
                image = std::move(full);
            }
        }
        imageio::imageToDeviceBitmap(image, depth, target);
    }
};

} // namespace

// Decided once, at creation: a grabber made without a screen stays the null one even if a screen
// appears later.
std::unique_ptr<ScreenGrabber> makeQtScreenGrabber()
{
    if (!QGuiApplication::primaryScreen())
        return std::make_unique<NullScreenGrabber>();
    return std::make_unique<QtScreenGrabber>();
}

} // namespace platform
