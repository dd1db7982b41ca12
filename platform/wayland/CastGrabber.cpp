// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/CastGrabber.h"

#include "platform/PlatformError.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

// Serves a recording from a PipeWire stream, while the derived class's throwIfClosed runs before
// each grab or frame count, so that an ended cast surfaces as StreamEnded instead of as a stale
// picture.
QRect CastGrabber::primaryScreenRect() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

void CastGrabber::ended()
{
    throw StreamEnded(QT_TRANSLATE_NOOP(
        "platform",
        "El escritorio terminó la transmisión de la pantalla; el GIF guarda lo grabado hasta ese momento."));
}

void CastGrabber::grab(const QRect&, graphics::Bitmap& target)
{
    throwIfClosed();
    stream_->copyNewest(QRect(), target);
}

bool CastGrabber::takeFrame(graphics::Bitmap& target, std::int64_t& shownAtMs)
{
    // Frames that came before the desktop ended the cast are still the recording's; after
    // them, the desktop's closing is told before PipeWire's.
    try {
        if (stream_->takeOldest(target, shownAtMs))
            return true;
    } catch (const StreamEnded&) {
        throwIfClosed();
        throw;
    }
    throwIfClosed();
    return false;
}

void CastGrabber::onFrame(std::function<void()> arrived)
{
    // stream_ must be set by now; a cast that has ended is not reported here.
    stream_->onFrame(std::move(arrived));
}

} // namespace platform
