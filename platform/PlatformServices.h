#pragma once

#include "platform/Desktop.h"
#include "platform/HotKey.h"
#include "platform/ScreenGrabber.h"
#include "platform/SoundPlayer.h"
#include "platform/WindowQueries.h"

#include <functional>
#include <memory>

namespace platform {

// The desktop services the program uses, chosen once at start-up. Tests build one
// with their own fakes in any member.
struct PlatformServices {
    std::unique_ptr<HotKey> hotKey;
    std::unique_ptr<WindowQueries> windows;
    std::unique_ptr<ScreenGrabber> screen;
    std::unique_ptr<SoundPlayer> sound;
    std::unique_ptr<Desktop> desktop;
    // Waits the given milliseconds before a grab (waitWithoutUserInput by default).
    std::function<void(int milliseconds)> pause;

    // The services of the running session: the X11 ones on the xcb platform, else the
    // null ones (the screen grab works on any platform with a screen). Needs a
    // QGuiApplication.
    static PlatformServices forCurrentSession();
    // Null services everywhere; pause returns at once.
    static PlatformServices null();
};

// True when the application runs on the xcb (X11) platform.
bool isX11Session();

} // namespace platform
