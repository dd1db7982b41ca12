// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ScreenGrabber.h"

#include "platform/PlatformError.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstring>

namespace platform {

// Throws for every rectangle, even an empty one, before touching the target.
void NullScreenGrabber::grab(const QRect&, graphics::Bitmap&)
{
    throw ServiceUnavailable(QT_TRANSLATE_NOOP("platform", "No hay pantalla para capturar"));
}

int deviceDepthForDisplay(int displayDepth) noexcept
{
    // So 15 stays 15 and is not rounded up to 16, while 24 and 8 both give 32.
    return displayDepth == 16 || displayDepth == 15 ? displayDepth : 32;
}

} // namespace platform
