// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop's screenshot service (org.freedesktop.portal.Screenshot) over the session
// D-Bus: the way to see the screen on a Wayland session, where an X11 grab shows only
// the X11 windows.

#include "platform/PlatformError.h"

#include <QDBusConnection>
#include <QString>

namespace platform {

// Asks for a non-interactive screenshot of the whole desktop and waits (taking no user
// input, but painting) for the answer. parentWindow is the portal's window handle
// ("x11:<hex id>", or empty). Returns the picture's local path. Raises CaptureRefused.
// A picture that comes after the time is up is removed as removeSharedPortalPicture says.
QString takePortalScreenshot(const QString& parentWindow, int timeoutMs,
                             QDBusConnection bus = QDBusConnection::sessionBus());

// Removes a picture the portal wrote where other users could read it (xdg-desktop-portal-wlr
// always writes /tmp/out.png); one in the user's own folder stays.
void removeSharedPortalPicture(const QString& path);

namespace portaltexts {
inline constexpr char noPortal[] =
    "La pantalla no se pudo capturar: el escritorio no ofrece el servicio de capturas de pantalla "
    "(xdg-desktop-portal). Verifica que xdg-desktop-portal y el portal de tu escritorio estén instalados "
    "y en ejecución.";
inline constexpr char refused[] =
    "La pantalla no se pudo capturar: el escritorio rechazó la captura de pantalla. Verifica que "
    "Fotomarco tenga permiso para capturar la pantalla.";
inline constexpr char noAnswer[] =
    "La pantalla no se pudo capturar: el escritorio no respondió a tiempo a la captura de pantalla.";
inline constexpr char unreadable[] =
    "La pantalla no se pudo capturar: no se pudo leer la imagen que entregó el escritorio.";
} // namespace portaltexts

} // namespace platform
