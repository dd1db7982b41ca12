// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

// True on a Wayland desktop session: WAYLAND_DISPLAY is set or XDG_SESSION_TYPE says
// wayland. The program still runs as an X11 client there (through Xwayland).
bool isWaylandSession();

} // namespace platform
