// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PlatformLoader.h"

#include "platform/ServiceMakers.h"
#include "platform/wayland/WaylandSession.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>

namespace platform {
namespace {

// What every set has whatever the desktop: Qt's message boxes and clipboard, the real
// pause, and the Qt screen grab when there is a screen.
PlatformServices qtSet()
{
    PlatformServices services;
    services.setScreen(makeQtScreenGrabber());
    services.setMessages(std::make_unique<QtMessageBoxes>());
    services.setClipboard(std::make_unique<QtClipboard>());
    services.setPause(std::make_unique<EventLoopPause>());
    return services;
}

PlatformServices x11Set()
{
    PlatformServices services = qtSet();
    // Through Xwayland an X11 grab sees only keys typed into X11 windows: on a Wayland
    // desktop the keys are asked of its portal.
    const bool wayland = isWaylandSession();
    services.setHotKey(wayland ? makePortalHotKey() : makeX11HotKey());
    services.setRecordHotKey(wayland ? makePortalHotKey(HotKeyCombination::ControlShiftF12)
                                     : makeX11HotKey(HotKeyCombination::ControlShiftF12));
    services.setWindows(makeX11WindowQueries());
    services.setScreen(makeX11ScreenGrabber(makeQtScreenGrabber()));
    services.setSound(makeQtSoundPlayer());
    services.setDesktop(makeXdgDesktop());
    return services;
}

// An X11 grab sees only the X11 windows: the compositor (or its portal) takes the picture, and the
// compositor tells where its own windows are.
PlatformServices waylandSet()
{
    PlatformServices services = x11Set();
    services.setWindows(makeWaylandWindowQueries(makeX11WindowQueries()));
    services.setScreen(makeWaylandScreenGrabber());
    services.setStreams(makeWaylandScreenStreams());
    return services;
}

} // namespace

bool isX11Session()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

PlatformKind sessionPlatformKind()
{
    if (isWaylandSession())
        return PlatformKind::Wayland;
    return isX11Session() ? PlatformKind::X11 : PlatformKind::Null;
}

std::optional<PlatformKind> platformKindNamed(const QByteArray& name)
{
    if (name == "x11")
        return PlatformKind::X11;
    if (name == "wayland")
        return PlatformKind::Wayland;
    if (name == "null")
        return PlatformKind::Null;
    return std::nullopt;
}

PlatformKind choosePlatformKind(const QByteArray& override, PlatformKind session,
                                const std::function<void(const QString&)>& warn)
{
    if (override.isEmpty())
        return session;
    if (const auto kind = platformKindNamed(override))
        return *kind;
    if (warn)
        warn(QCoreApplication::translate(
                 "platform", "fotomarco: %1=%2 no es x11, wayland ni null; se usa el de la sesión.")
                 .arg(QString::fromLatin1(kPlatformVariable), QString::fromLocal8Bit(override)));
    return session;
}

PlatformServices loadPlatform(PlatformKind kind)
{
    switch (kind) {
    case PlatformKind::X11:
        return x11Set();
    case PlatformKind::Wayland:
        return waylandSet();
    case PlatformKind::Null:
        break;
    }
    return qtSet();
}

PlatformServices loadPlatform()
{
    const PlatformKind kind =
        choosePlatformKind(qgetenv(kPlatformVariable), sessionPlatformKind(), [](const QString& line) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(line));
            std::fflush(stderr);
        });
    return loadPlatform(kind);
}

} // namespace platform
