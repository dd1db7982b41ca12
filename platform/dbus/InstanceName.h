// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The running instance's bus name, object path and interface, without Qt: the quick
// request process (fotomarco --capturar) and the running program must agree on them.

#include <string>
#include <string_view>

namespace platform {

// The display session this process belongs to: XDG_SESSION_ID, else the Wayland display,
// else the X11 display, as one element of a bus name ("s3", "wl_wayland_0", "x11_0");
// empty when the process has none of them.
std::string sessionElement();
// The instance's name: the desktop id (the build's, e.g. "org.example.fotomarco") and the
// display session element, "org.example.fotomarco.x11_0". Without a session element, the
// desktop id alone. Never longer than the bus's 255 bytes.
std::string instanceName(std::string_view desktopId, std::string_view sessionPart);
// The object path and interface used under that name ('-' is not allowed in them).
std::string instancePath(std::string_view busName);
std::string instanceInterfaceName(std::string_view busName);

} // namespace platform
