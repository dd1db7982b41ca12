#include "platform/ScreenGrabber.h"

#include "platform/PlatformError.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstring>

namespace platform {

std::unique_ptr<ScreenGrabber> createQtScreenGrabber(); // QtScreenGrabber.cpp

void NullScreenGrabber::grab(const QRect&, graphics::Bitmap&)
{
    throw ServiceUnavailable("No hay pantalla para capturar");
}

int deviceDepthForDisplay(int displayDepth) noexcept
{
    return displayDepth == 16 || displayDepth == 15 ? displayDepth : 32;
}

std::unique_ptr<ScreenGrabber> createScreenGrabber()
{
    if (QGuiApplication::primaryScreen())
        return createQtScreenGrabber();
    return std::make_unique<NullScreenGrabber>();
}

} // namespace platform
