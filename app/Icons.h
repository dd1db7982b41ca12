// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// Pictures of the main window's toolbar buttons.
enum class Glyph { Folder, OnTop, Screen, Window, Frame, Options, Close, Record };

// The desktop theme's icon when it has one, else our own drawing.
QIcon toolbarIcon(Glyph glyph);

// Our own drawing, whatever the theme.
QIcon ownIcon(Glyph glyph);
