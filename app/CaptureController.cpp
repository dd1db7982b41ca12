// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CaptureController.h"

#include "app/Application.h"
#include "platform/HotKey.h"

#include <QTimer>

CaptureController::CaptureController(CaptureHost& host, const platform::PlatformServices& services,
                                     CaptureSession& session, QObject* parent)
    : QObject(parent), host_(host), services_(services), session_(session)
{
}

CaptureController::~CaptureController() = default;

void CaptureController::capture()
{
    // A capture would show its caption, sound and dialog in the recording: none meanwhile,
    // nor while one starts or ends.
    if (session_.activity == Activity::StartingRecording || session_.activity == Activity::Recording ||
        session_.activity == Activity::StoppingRecording)
        return;
    // Hot-key presses while grabbing wait until the grab is over; from then on (the
    // after-capture dialog) they start a capture again.
    struct Busy {
        CaptureController& c;
        explicit Busy(CaptureController& controller) : c(controller)
        {
            c.session_.activity = Activity::Capturing;
        }
        ~Busy() { c.captureTaken(); }
    } busy(*this);
    // Every capture path (button, hot key) comes through here, and some do not start from
    // Qt's event delivery: an error ends in the unexpected-error question, never the program.
    try {
        performCapture(host_, services_, buffers_, session_);
    } catch (...) {
        reportUnexpectedError(std::current_exception());
    }
}

void CaptureController::hotKeyPressed()
{
    // A press while a capture is grabbing waits until it ends.
    if (isCapturing()) {
        pressQueued_ = true;
        return;
    }
    emit captureRequested();
}

void CaptureController::captureTaken()
{
    if (!isCapturing())
        return;
    session_.activity = Activity::Idle;
    if (pressQueued_) {
        pressQueued_ = false;
        QTimer::singleShot(0, this, &CaptureController::hotKeyPressed);
    }
}
