// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a capture is made with: the choices the main window (mode, format) and the options
// dialog (palette, quality, pattern, recording rate) edit as the user changes them, and the capture reads.

#include "app/Settings.h"

#include <QString>

enum class CaptureMode { Frame, ActiveWindow, FullScreen };
enum class OutputFormat { JPG, GIF, BMP, PNG, Clipboard };

struct CaptureSettings {
    CaptureMode mode = CaptureMode::Frame;
    OutputFormat format = OutputFormat::JPG;
    // The options dialog's palette item: 0 Optimizada, 1 256 colores, 2 4 grises,
    // 3 Monocromo, 4 Alta calidad.
    int gifPalette = 0;
    int jpgQuality = kDefaultJpgQuality; // 1..100
    QString namePattern = QString::fromLatin1(kDefaultNamePattern);
    // Frames per second of an animated GIF recording, 5..30 (per-user preferences file).
    int framesPerSecond = kDefaultFramesPerSecond;
};
