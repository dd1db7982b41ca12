// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>

// Pictures of the after-capture and options dialogs: the desktop's icon theme when it
// has a fitting icon, else our own drawings at the sizes the dialogs lay out.
namespace dialogpictures {

QPixmap information32(); // blue round sign with a white "i"
QPixmap screen16();      // computer screen
QPixmap folder17x15();   // yellow folder
QPixmap envelope16();    // yellow envelope in flight
QPixmap redCross16();    // red cross
QPixmap tools32();       // spanner crossed with a yellow-handled screwdriver
QPixmap okGlyph();       // green tick of the OK buttons

} // namespace dialogpictures
