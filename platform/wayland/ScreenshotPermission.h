// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the desktop's permission store holds on programs outside a sandbox taking
// screenshots through the portal. Until the user has answered once, the portal asks with a
// dialog of the desktop's own, which GNOME Shell shows only to a program with the focus.

#include <QDBusConnection>

namespace platform {

// NoStore: the store does not answer (no session bus, no portal): nothing will ask either.
enum class ScreenshotPermission { Granted, Refused, NotAsked, NoStore };

ScreenshotPermission storedScreenshotPermission(QDBusConnection bus = QDBusConnection::sessionBus());

} // namespace platform
