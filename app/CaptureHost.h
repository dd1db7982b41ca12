// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a capture and a recording read from and do to the program's windows. The main
// window implements it; tests pass a fake that records each step.

#include "app/CaptureSettings.h"

#include <QRect>
#include <QString>

#include <cstdint>

enum class MessageKind { Error, Warning, Information, Question };

class CaptureHost {
public:
    virtual ~CaptureHost() = default;

    // Settings read at the moment of the capture.
    virtual const CaptureSettings& settings() const = 0;
    virtual bool soundOn() const = 0;
    virtual bool afterCaptureDialogSuppressed() const = 0;

    // The main window is the active window of the program (the button was clicked).
    virtual bool mainWindowActive() const = 0;
    // The see-through area in screen device pixels (may be empty or inverted).
    virtual QRect holeOnScreen() const = 0;

    virtual QString caption() const = 0;
    virtual void setCaption(const QString& caption) = 0;
    virtual void enableLastCapture() = 0;
    virtual void bringToFront() = 0;
    // Hides the main window and waits until the windows beneath have repainted.
    virtual void hideAndWait() = 0;
    virtual void showAgain() = 0;
    virtual void message(const QString& text, const QString& title, MessageKind kind) = 0;
    virtual void playSound() = 0;
    // The picture is taken and the window is back: what follows may start another capture.
    virtual void captureTaken() {}
    virtual void setLastCapture(const QString& path) = 0;
    virtual void showAfterCaptureDialog() = 0;
};

// What a recording needs of the main window besides what a capture does.
class RecordingHost : public CaptureHost {
public:
    // The window in front (a platform::WindowId) is the main window.
    virtual bool isFrontWindow(std::uint32_t front) const = 0;
    // The recording has started (true) or stopped: the controls show it.
    virtual void setRecordingControls(bool recording) = 0;
    virtual void showRecordingTime(qint64 ms) = 0;
};
