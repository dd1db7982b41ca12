// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Cutting a rectangle out of a desktop's picture taken at the output scale (a portal's
// whole-screen picture, a screen cast's frame).

#include "graphics/Bitmap.h"

#include <QRect>

namespace platform {

// picture shows shown (the program's coordinates, which the X11 desktop's are) at its own
// pixel size: the factor between the two is the output scale. target becomes the 32-bit
// Device bitmap of rect in the picture's pixels (twice rect's size at scale 2); what lies
// outside the picture comes out black. Target's memory is reused when large enough.
void cutFromPicture(const graphics::Bitmap& picture, const QRect& shown, const QRect& rect,
                    graphics::Bitmap& target);

} // namespace platform
