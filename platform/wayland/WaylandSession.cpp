// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/WaylandSession.h"

#include <QString>
#include <QtGlobal>

namespace platform {

// Reads the environment afresh on each call; either variable is enough, and the session type
// matches in any letter case.
bool isWaylandSession()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) ==
               0;
}

} // namespace platform
