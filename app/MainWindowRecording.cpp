// SPDX-License-Identifier: GPL-3.0-or-later
// "Grabar GIF animado" as the window shows it: the menu item's and the button's caption,
// the controls that wait, the red border around the hole, the elapsed time in the caption,
// and the frame held in place. RecordingController decides the rest.

#include "app/MainWindow.h"

#include "app/RecordingController.h"

#include <QAction>
#include <QRegion>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int kBorderWidth = 3; // the red border, inside the frame's 4-pixel edge

QString minutesAndSeconds(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QString::number(seconds / 60) + u':' + QString::number(seconds % 60).rightJustified(2, u'0');
}

} // namespace

bool MainWindow::isRecording() const
{
    return recordingController_->isRecording();
}

GifRecorder* MainWindow::recorder() const
{
    return recordingController_->recorder();
}

void MainWindow::toggleRecording()
{
    recordingController_->toggle();
}

void MainWindow::showRecordingTime(qint64 ms)
{
    setCaption(tr("Grabando GIF animado"), QStringLiteral(" (") + minutesAndSeconds(ms) + u')');
}

void MainWindow::setRecordingControls(bool recording)
{
    if (recording)
        recordingGeometry_ = geometry();
    recordAction_->setText(recording ? tr("Detener grabación") : tr("Grabar GIF animado"));
    recordButton_->setChecked(recording);
    recordButton_->setToolTip(recording ? tr("Detener grabación (CTRL+SHIFT+F12)")
                                        : tr("Grabar GIF animado (CTRL+SHIFT+F12)"));
    recordButton_->setAccessibleName(recordButton_->toolTip());
    // What would move the frame, change what is recorded or show over it waits.
    for (QWidget* w : {static_cast<QWidget*>(captureButton_), static_cast<QWidget*>(fullScreenButton_),
                       static_cast<QWidget*>(activeWindowButton_), static_cast<QWidget*>(frameButton_)})
        w->setEnabled(!recording);
    for (QAction* a : presetSizeActions_)
        a->setEnabled(!recording);
    typeSizeAction_->setEnabled(!recording);
    followWindowAction_->setEnabled(!recording);

    showRecordingBorder(recording && frameButton_->isChecked() && hole_.width() > 0 && hole_.height() > 0);

    if (!recording) {
        // The caption of the mode again.
        if (frameButton_->isChecked())
            applyFrameShape();
        else
            applyBandShape();
    }
}

void MainWindow::showRecordingBorder(bool show)
{
    if (!show) {
        if (recordingBorder_)
            recordingBorder_->hide();
        return;
    }
    if (!recordingBorder_) {
        recordingBorder_ = new QWidget(this);
        recordingBorder_->setObjectName(QStringLiteral("recordingBorder"));
        recordingBorder_->setAttribute(Qt::WA_TransparentForMouseEvents);
        recordingBorder_->setAutoFillBackground(true);
        QPalette pal = recordingBorder_->palette();
        pal.setColor(QPalette::Window, QColor(0xE0, 0x00, 0x00));
        recordingBorder_->setPalette(pal);
    }
    // A ring in the frame's own edge: the hole, and so the recording, stays clear of it.
    const int g = kBorderWidth;
    const QRect ring(hole_.left - g, hole_.top - g, hole_.width() + 2 * g, hole_.height() + 2 * g);
    recordingBorder_->setGeometry(ring);
    recordingBorder_->setMask(QRegion(0, 0, ring.width(), ring.height()) -
                              QRegion(g, g, hole_.width(), hole_.height()));
    recordingBorder_->raise();
    recordingBorder_->show();
}

void MainWindow::restoreRecordingGeometry()
{
    if (isRecording() && !recordingController_->windowHidden() && geometry() != recordingGeometry_)
        setGeometry(recordingGeometry_);
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // The window manager may move the frame by its own means: back it goes.
    if (isRecording())
        QTimer::singleShot(0, this, &MainWindow::restoreRecordingGeometry);
}
