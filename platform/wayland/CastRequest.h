// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one word the GNOME grab and Mutter's screen cast share, on its own so that the
// cast (MutterScreenCast.h) need not include the grab that uses it.

#include <QRect>

namespace platform {

// What Mutter is asked to cast: the primary monitor whole (its last picture is read, the
// quicker way) or an area of the desktop (Mutter paints it for the cast).
struct CastRequest {
    QRect area; // the program's coordinates (the X11 desktop's, Mutter's stage's)
    bool primaryMonitor = false;
    bool operator==(const CastRequest&) const = default;
};

} // namespace platform
