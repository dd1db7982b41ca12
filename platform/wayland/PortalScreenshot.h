// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop's screenshot service (org.freedesktop.portal.Screenshot) over the session
// D-Bus: the way to see the screen on a Wayland session, where an X11 grab shows only
// the X11 windows.

#include "platform/PlatformError.h"

#include <QDBusConnection>
#include <QString>

#include <ctime>

namespace platform {

// Asks for a non-interactive screenshot of the whole desktop and waits (taking no user
// input, but painting) for the answer. parentWindow is the portal's window handle
// ("x11:<hex id>", or empty). Returns the picture's local path. Raises CaptureRefused.
// A picture that comes after the time is up is removed as removePortalPicture says.
QString takePortalScreenshot(const QString& parentWindow, int timeoutMs,
                             QDBusConnection bus = QDBusConnection::sessionBus());

// Removes a picture the portal wrote for a request sent at requestedAt: where other users
// could read it (xdg-desktop-portal-wlr always writes /tmp/out.png), or when it is a plain
// file of ours modified since the request (GNOME's portal leaves Screenshot.png in the
// pictures folder, KDE's one per capture). An older picture of the user's stays.
void removePortalPicture(const QString& path, std::time_t requestedAt);

namespace portaltexts {
inline constexpr char noPortal[] = QT_TRANSLATE_NOOP(
    "platform",
    "La pantalla no se pudo capturar: el escritorio no ofrece el servicio de capturas de pantalla "
    "(xdg-desktop-portal). Verifica que xdg-desktop-portal y el portal de tu escritorio estén instalados "
    "y en ejecución.");
inline constexpr char refused[] = QT_TRANSLATE_NOOP(
    "platform", "La pantalla no se pudo capturar: el escritorio rechazó la captura de pantalla. Verifica que "
                "Fotomarco tenga permiso para capturar la pantalla (Configuración > Privacidad).");
inline constexpr char noAnswer[] = QT_TRANSLATE_NOOP(
    "platform",
    "La pantalla no se pudo capturar: el escritorio no respondió a tiempo a la captura de pantalla.");
inline constexpr char unreadable[] = QT_TRANSLATE_NOOP(
    "platform", "La pantalla no se pudo capturar: no se pudo leer la imagen que entregó el escritorio.");
} // namespace portaltexts

} // namespace platform
