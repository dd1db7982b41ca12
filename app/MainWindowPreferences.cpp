// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences file: read at the first showing, written when the window closes, and
// the quick help on the first run.

#include "app/MainWindow.h"

#include "app/AfterCaptureDialog.h"
#include "app/GifRecorder.h"
#include "app/MakerInfo.h"
#include "app/RecordingController.h"
#include "app/Settings.h"
#include "graphics/AtomicFile.h"
#include "platform/PlatformServices.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace {

const QString kSection = preferencesSection();

QSize screenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

} // namespace

void MainWindow::setVisible(bool visible)
{
    // The first showing: centred on the screen, then the stored place and size. Done just
    // before the window is mapped, so that the window manager maps it where it belongs
    // and Qt's idea of its position never goes stale.
    if (visible && !preferencesRead_) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect g = screen->geometry();
            move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
        }
        readPreferences();
        QWidget::setVisible(visible);
        // Warnings of the start-up wait until the window is on the screen to own them.
        QTimer::singleShot(0, this, &MainWindow::showStartUpWarnings);
        return;
    }
    QWidget::setVisible(visible);
}

void MainWindow::readPreferences()
{
    if (preferencesRead_)
        return;
    preferencesRead_ = true;
    try {
        const platform::ProfileFile ini = services_.settingsFiles().open(preferencesPath(session_.folder));
        const int top = ini.readInteger(kSection, keyName(pref::top), y());
        move(x(), top);
        const int left = ini.readInteger(kSection, keyName(pref::left), x());
        move(left, y());
        // A stored size outside the window's limits (0, -1, 100000) gives way to the nearest allowed.
        applySizeLimits();
        const int widthValue = ini.readInteger(kSection, keyName(pref::width), width());
        resize(allowedSize(QSize(widthValue, height())));
        const int heightValue = ini.readInteger(kSection, keyName(pref::height), height());
        resize(allowedSize(QSize(width(), heightValue)));
        firstRun_ = ini.readBool(kSection, keyName(pref::firstRun), defaultBool(pref::firstRun));
        // An empty or relative folder would put the captures wherever the program was
        // started (or at the root): the default folder stays.
        const QString folder =
            ini.readString(kSection, keyName(pref::captureFolder), defaultText(pref::captureFolder));
        if (QDir::isAbsolutePath(folder))
            session_.folder = folder;
        if (ini.readBool(kSection, keyName(pref::dontShowAfterCapture),
                         defaultBool(pref::dontShowAfterCapture)))
            showAfterCaptureAction_->trigger();
        const int format =
            formatIndex(ini.readString(kSection, keyName(pref::lastFormat), defaultText(pref::lastFormat)));
        const QList<QAction*> items = {jpgAction_, gifAction_, bmpAction_, pngAction_, clipboardAction_};
        if (format >= 0)
            items[format]->setChecked(true);
    } catch (...) {
        // Reading stops where it failed; what was applied stays.
    }
    move(bringBackOnScreen(pos(), screenSize()));
    // What a crash left in the capture folder where files cannot be written unnamed.
    graphics::removeStaleTemporaries(QFile::encodeName(session_.folder).toStdString());
}

void MainWindow::savePreferences(bool& canClose)
{
    canClose = true;
    try {
        platform::ProfileFile ini = services_.settingsFiles().open(preferencesPath(session_.folder));
        ini.writeInteger(kSection, keyName(pref::top), y());
        ini.writeInteger(kSection, keyName(pref::left), x());
        ini.writeInteger(kSection, keyName(pref::width), width());
        ini.writeInteger(kSection, keyName(pref::height), height());
        ini.writeBool(kSection, keyName(pref::dontShowAfterCapture),
                      afterCaptureDialog_ && afterCaptureDialog_->dontShowAgain());
        ini.writeString(kSection, keyName(pref::firstRun), QStringLiteral("0"));
        const QList<QAction*> items = {jpgAction_, gifAction_, bmpAction_, pngAction_, clipboardAction_};
        for (int i = 0; i < items.size(); ++i) {
            if (items[i]->isChecked()) {
                ini.writeString(kSection, keyName(pref::lastFormat), formatValue(i));
                break;
            }
        }
        ini.writeString(kSection, keyName(pref::web),
                        QStringLiteral("https://") + QString::fromUtf8(maker::webHost));
    } catch (...) {
        services_.messages().show(nullptr, tr("No se pudo guardar el archivo con tus preferencias :-("),
                                  tr("Error guardando configuración"), platform::MessageIcon::Error);
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing ends a recording as the stop button would, keeping its file.
    recordingController_->stopForClose();
    bool canClose = true;
    if (!quitting_)
        savePreferences(canClose);
    if (canClose) {
        event->accept();
        emit closing();
    } else {
        event->ignore();
    }
}

void MainWindow::firstRunHelpDue()
{
    firstRunHelpTimer_->stop();
    // The first-run flag is known only once the preferences are read, and the help comes
    // after the hot-key warning: until then the timer waits (showStartUpWarnings starts it again).
    if (!preferencesRead_ || captureKeyRefused_ || recordKeyRefused_ || warningOpen_) {
        helpPending_ = true;
        return;
    }
    if (firstRun_)
        showQuickHelp();
}
