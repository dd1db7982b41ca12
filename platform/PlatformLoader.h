// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Chooses the desktop services once, at start-up: the set of the session the program runs
// in, unless FOTOMARCO_PLATFORM names another one.

#include "platform/PlatformServices.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

// The sets of desktop services. A new kind: a name in platformKindNamed, a session test in
// sessionPlatformKind and a builder in loadPlatform.
enum class PlatformKind {
    Null,    // no hot key, window list, sound or desktop programs; Qt's screen grab, message
             // boxes and clipboard
    X11,     // Qt on its xcb platform
    Wayland, // a Wayland session: the X11 set through Xwayland, with the screenshot portal
             // and the compositor's window tree
};

// The environment variable that overrides the session's choice: "x11", "wayland" or "null".
inline constexpr char kPlatformVariable[] = "FOTOMARCO_PLATFORM";

// True when the application runs on Qt's xcb (X11) platform.
bool isX11Session();

// The kind of the running session (needs a QGuiApplication): Wayland on a Wayland session
// (WAYLAND_DISPLAY set or XDG_SESSION_TYPE=wayland), else X11 on Qt's xcb platform, else
// Null.
PlatformKind sessionPlatformKind();

// The kind of a FOTOMARCO_PLATFORM value; std::nullopt for an unknown one.
std::optional<PlatformKind> platformKindNamed(const QByteArray& name);

// The override when given and known, else the session's kind. An unknown value is told
// to warn (one line) and the session's kind holds.
PlatformKind choosePlatformKind(const QByteArray& override, PlatformKind session,
                                const std::function<void(const QString&)>& warn);

// The services of one kind. Needs a QGuiApplication.
PlatformServices loadPlatform(PlatformKind kind);

// The services for this run: the session's kind, or FOTOMARCO_PLATFORM's (an unknown value
// gives a warning on standard error).
PlatformServices loadPlatform();

} // namespace platform
