// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/RecordingController.h"

#include "app/Application.h"
#include "app/CaptureOperation.h"
#include "app/FileNamePattern.h"
#include "app/Language.h"
#include "platform/PlatformServices.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

RecordingController::RecordingController(RecordingHost& host, platform::PlatformServices& services,
                                         CaptureSession& session, QObject* parent)
    : QObject(parent), host_(host), services_(services), session_(session)
{
}

bool RecordingController::windowHidden() const noexcept
{
    return hidesWindow_ && session_.activity != Activity::Idle && session_.activity != Activity::Capturing;
}

void RecordingController::hotKeyPressed()
{
    // Dropped while a capture grabs: the recording would start from its hidden window.
    if (session_.activity != Activity::Capturing)
        toggle();
}

void RecordingController::toggle()
{
    if (isRecording()) {
        session_.activity = Activity::StoppingRecording;
        recorder_->stop(); // returns with the file complete; stopped() follows
        return;
    }
    // The portal's grab runs the event loop: a press that came in during it, after a stop,
    // is dropped until that grab is over.
    if (recorder_ && recorder_->isGrabbing())
        return;
    // Only from rest: not from inside a capture (its after-capture dialog is fine: the
    // capture is over), nor while a recording starts (the window steps aside for half a
    // second, the first frame is grabbed) or its file is completed.
    if (session_.activity != Activity::Idle)
        return;
    try {
        start();
    } catch (...) {
        reportUnexpectedError(std::current_exception());
    }
}

void RecordingController::stopForClose()
{
    if (!isRecording())
        return;
    closing_ = true;
    session_.activity = Activity::StoppingRecording;
    recorder_->stop();
}

void RecordingController::makeRecorder()
{
    if (recorder_)
        return;
    recorder_ = new GifRecorder(services_.screen(), &services_.streams(), this);
    recorder_->setObjectName(QStringLiteral("recorder"));
    connect(recorder_, &GifRecorder::tick, this, [this](qint64 ms) { host_.showRecordingTime(ms); });
    connect(recorder_, &GifRecorder::stopped, this,
            [this](const QString& path, GifRecorder::StopReason reason, const QString& error) {
                stopped(path, reason, error);
            });
}

void RecordingController::start()
{
    makeRecorder();
    platform::WindowQueries& windows = services_.windows();
    const platform::WindowId front = windows.activeWindow();
    const CaptureSettings& settings = host_.settings();
    if (settings.mode == CaptureMode::ActiveWindow && host_.isFrontWindow(front)) {
        host_.message(texts::activeWindowRecordingGuard(), tr("Error"), MessageKind::Information);
        return;
    }

    ++session_.captures;
    host_.enableLastCapture();
    const QString activeTitle = shortenTitle(windows.windowTitle(front));
    if (!QFileInfo(session_.folder).isDir())
        QDir().mkdir(session_.folder); // one level; a failure shows as a save error
    if (!session_.folder.endsWith(u'/'))
        session_.folder += u'/';
    const QString extension = QStringLiteral(".gif");
    const QString name = freeName(
        session_.folder,
        expandPattern(settings.namePattern, activeTitle, QDateTime::currentDateTime(), session_.captures),
        extension);

    GifRecorder::Settings recording;
    recording.framesPerSecond = settings.framesPerSecond;
    recording.mode = paletteMode(settings.gifPalette);
    hidesWindow_ = false;
    session_.activity = Activity::StartingRecording;
    if (settings.mode == CaptureMode::Frame) {
        recording.area = host_.holeOnScreen();
    } else {
        // As a capture: the window leaves the picture; the hot key or --grabar stops it.
        hidesWindow_ = true;
        host_.hideAndWait();
        recording.area = settings.mode == CaptureMode::ActiveWindow
                             ? windows.outerRect(front).value_or(services_.screen().primaryScreenRect())
                             : services_.screen().primaryScreenRect();
    }

    if (!recorder_->start(session_.folder + name + extension, recording)) {
        session_.activity = Activity::Idle;
        if (hidesWindow_)
            host_.showAgain();
        // The desktop's reason when it refused the picture; else the folder's.
        const QString text = recorder_->refusedByDesktop() ? platformText(recorder_->errorText())
                                                           : texts::saveError() + session_.folder;
        host_.message(text, tr("Error"), MessageKind::Error);
        return;
    }
    session_.activity = Activity::Recording;
    host_.setRecordingControls(true);
    host_.showRecordingTime(0);
}

void RecordingController::stopped(const QString& path, GifRecorder::StopReason reason, const QString& error)
{
    // A desktop's refusal and an interruption are told in their own words.
    const QString refusal =
        recorder_->refusedByDesktop() || reason == GifRecorder::StopReason::Interrupted ? error : QString();
    const bool wasHidden = windowHidden();
    session_.activity = Activity::Idle;
    host_.setRecordingControls(false);
    if (wasHidden)
        host_.showAgain();
    if (reason != GifRecorder::StopReason::Failed) {
        host_.setLastCapture(path);
        host_.enableLastCapture();
    }
    if (closing_)
        return;
    // Messages and the dialog wait for the event loop: the recorder has finished its stop.
    QTimer::singleShot(0, this, [this, path, reason, refusal] { tellStop(path, reason, refusal); });
}

void RecordingController::tellStop(const QString& path, GifRecorder::StopReason reason,
                                   const QString& refusal)
{
    switch (reason) {
    case GifRecorder::StopReason::Failed:
        host_.message(refusal.isEmpty() ? texts::saveError() + session_.folder : platformText(refusal),
                      tr("Error"), MessageKind::Error);
        return;
    case GifRecorder::StopReason::TimeLimit:
    case GifRecorder::StopReason::SizeLimit:
        host_.message(reason == GifRecorder::StopReason::TimeLimit ? texts::timeLimitReached()
                                                                   : texts::sizeLimitReached(),
                      tr("Grabación detenida"), MessageKind::Information);
        break;
    case GifRecorder::StopReason::Interrupted:
        host_.message(platformText(refusal), tr("Grabación detenida"), MessageKind::Error);
        break;
    case GifRecorder::StopReason::Requested:
        break;
    }
    if (host_.soundOn())
        host_.playSound();
    host_.bringToFront();
    if (!host_.afterCaptureDialogSuppressed() && QFileInfo(path).isFile())
        host_.showAfterCaptureDialog();
}
