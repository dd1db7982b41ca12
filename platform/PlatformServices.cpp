#include "platform/PlatformServices.h"

#include "platform/Pause.h"
#include "platform/X11ShmScreenGrabber.h"

#include <QGuiApplication>

namespace platform {

bool isX11Session()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

PlatformServices PlatformServices::forCurrentSession()
{
    PlatformServices services;
    services.hotKey = createHotKey();
    services.windows = createWindowQueries();
    services.screen = createSessionScreenGrabber();
    services.sound = createSoundPlayer();
    services.desktop = createDesktop();
    services.pause = &waitWithoutUserInput;
    return services;
}

PlatformServices PlatformServices::null()
{
    PlatformServices services;
    services.hotKey = std::make_unique<NullHotKey>();
    services.windows = std::make_unique<NullWindowQueries>();
    services.screen = std::make_unique<NullScreenGrabber>();
    services.sound = std::make_unique<NullSoundPlayer>();
    services.desktop = std::make_unique<NullDesktop>();
    services.pause = [](int) {};
    return services;
}

} // namespace platform
