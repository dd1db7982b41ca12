// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One capture from start to end: grab the frame area, the active window or the whole
// screen, then save it in the chosen format or copy it to the clipboard, and give
// feedback. The main window and the desktop are reached through the two interfaces
// below, so that the operation runs the same against fakes in tests.

#include "app/CaptureHost.h"
#include "app/CaptureSession.h"
#include "gif/ColourReduction.h"
#include "graphics/Bitmap.h"
#include "imageio/ImageWriters.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace platform {
class PlatformServices;
} // namespace platform

// The bitmap and writer buffers kept between captures.
class CaptureBuffers {
public:
    graphics::Bitmap bitmap;
    WriterBuffers writers;
    // The whole screen stood in for an active window the desktop does not describe, and
    // the user has been told (once per run).
    bool unknownWindowReported = false;
};

// One press of "Capturar!": the desktop's windows, screen and clipboard come from the
// services, the folder and the count from the session. Errors outside the save step pass
// to the caller; the caption and the main window are brought back on that path too.
void performCapture(CaptureHost& host, const platform::PlatformServices& services, CaptureBuffers& buffers,
                    CaptureSession& session);

// The colour reduction of the options dialog's palette item 0..4 (others: Netscape).
gif::ColourReductionMode paletteMode(int index);

// The next name not taken by a file in the folder: x, x [2], x [2] [3], ... shortened
// where needed so that it fits a file name with the extension.
QString freeName(const QString& folder, const QString& name, const QString& extension);

// Bytes a file name may have on this system.
constexpr qsizetype kMaxNameBytes = 255;

// The base followed by the numbers of the free-name search, shortened so that with the
// extension it takes at most kMaxNameBytes bytes: the base loses its end first (down to
// a short start), then the oldest numbers go; a character is never cut in half.
QString fitName(const QString& base, const QStringList& numbers, const QString& extension);

// Texts shown by the capture, in the program's language.
namespace texts {
QString activeWindowGuard();
QString saveError();
QString copied();
QString unknownWindow();
QString activeWindowRecordingGuard();
QString timeLimitReached();
QString sizeLimitReached();
} // namespace texts
