// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Decides when a capture runs: the button and CTRL+F12 come here, a press during a
// capture waits for its end, and none runs while a recording does. The window shows;
// the capture itself is performCapture.

#include "app/CaptureOperation.h"

#include <QObject>

namespace platform {
class PlatformServices;
} // namespace platform

class CaptureController : public QObject {
    Q_OBJECT
public:
    CaptureController(CaptureHost& host, const platform::PlatformServices& services, CaptureSession& session,
                      QObject* parent = nullptr);
    ~CaptureController() override;

    // One capture now (the capture button's work).
    void capture();
    // CTRL+F12 or `fotomarco --capturar`: a capture through the button, or after the one
    // under way.
    void hotKeyPressed();
    // The host reports that the picture is taken and the window is back.
    void captureTaken();

    bool isCapturing() const noexcept { return session_.activity == Activity::Capturing; }

signals:
    // The press should click the capture button (which does nothing while disabled).
    void captureRequested();

private:
    CaptureHost& host_;
    const platform::PlatformServices& services_;
    CaptureSession& session_;
    CaptureBuffers buffers_;
    // A press came while grabbing; not a state of its own, since it outlives the capture.
    bool pressQueued_ = false;
};
