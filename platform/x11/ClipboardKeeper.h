// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keeping the clipboard's picture after the program ends. On X11 the owner of the
// clipboard serves it; at exit Qt hands it to the desktop's clipboard manager when one
// runs. When none does, a small holder process (this same program in its holder mode)
// takes the picture and serves it until another program takes the clipboard.

#include <QImage>

namespace platform {

// The argument that starts the program as the clipboard holder.
inline constexpr const char* kClipboardHolderArgument = "--guardar-portapapeles";

// True when a clipboard manager runs on the X11 display (it owns CLIPBOARD_MANAGER).
bool clipboardManagerRunning();

// At exit: when this program owns the clipboard with a picture on X11 and no clipboard
// manager will take it (on a Wayland session: always), starts the holder, hands it the picture through a pipe
// and waits (at most waitMs) until it serves the clipboard. True when the holder took it.
bool keepClipboardAfterExit(int waitMs = 3000);

// Starts `program kClipboardHolderArgument` without a shell and hands it the picture; true
// once it reports that it serves the clipboard.
bool startClipboardHolder(const QString& program, const QImage& image, int waitMs);

// The holder mode: reads the picture from standard input, serves it as the clipboard and
// returns when another program takes the clipboard (or the display goes away).
int runClipboardHolder(int argc, char** argv);

} // namespace platform
