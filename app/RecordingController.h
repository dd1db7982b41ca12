// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Decides when an animated GIF recording starts and stops: "Grabar GIF animado", the red
// button and CTRL+SHIFT+F12 come here. It names the file as a capture would, owns the
// GifRecorder, and tells the window what to show.

#include "app/CaptureHost.h"
#include "app/CaptureSession.h"
#include "app/GifRecorder.h"

#include <QObject>

namespace platform {
class PlatformServices;
} // namespace platform

class RecordingController : public QObject {
    Q_OBJECT
public:
    RecordingController(RecordingHost& host, platform::PlatformServices& services, CaptureSession& session,
                        QObject* parent = nullptr);

    // Starts a recording of the area the capture mode takes, or stops the one running.
    void toggle();
    // CTRL+SHIFT+F12 or `fotomarco --grabar`; dropped while a capture grabs.
    void hotKeyPressed();
    // The window closes: the recording ends as the stop button would, keeping its file,
    // with no message or dialog after it.
    void stopForClose();

    bool isRecording() const noexcept { return session_.activity == Activity::Recording; }
    // The window stepped aside for a full-screen or active-window recording.
    bool windowHidden() const noexcept;
    // Null until the first recording.
    GifRecorder* recorder() const noexcept { return recorder_; }

private:
    void start();
    void makeRecorder();
    void stopped(const QString& path, GifRecorder::StopReason reason, const QString& error);
    // The messages after a stop; a desktop's refusal is told in its own words.
    void tellStop(const QString& path, GifRecorder::StopReason reason, const QString& refusal);

    RecordingHost& host_;
    platform::PlatformServices& services_;
    CaptureSession& session_;
    GifRecorder* recorder_ = nullptr;
    bool hidesWindow_ = false; // the recording's mode takes more than the hole
    bool closing_ = false;     // the window is closing: keep the file, no dialogs
};
