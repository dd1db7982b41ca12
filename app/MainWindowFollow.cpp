// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping the frame where the user needs it: always on top and following another window.

#include "app/MainWindow.h"

#include "platform/PlatformServices.h"
#include "platform/WindowFollowing.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace {

// Time the user has to click the window to follow.
constexpr int kSelectionWaitMs = 3000;

} // namespace

void MainWindow::applyStayOnTop()
{
    Qt::WindowFlags f = windowFlags();
    f.setFlag(Qt::WindowStaysOnTopHint, onTopButton_->isChecked());
    // Changing the flags of a shown window through the widget alone would hide it; telling
    // the native window keeps it mapped, with its shape.
    overrideWindowFlags(f);
    if (QWindow* w = windowHandle())
        w->setFlags(f);

    // Give the window the shape of its mode again (in full-screen mode this also clears
    // the menu's check marks, as that button always does).
    if (fullScreenButton_->isChecked())
        fullScreenModeChosen();
    if (activeWindowButton_->isChecked())
        applyBandShape();
    if (frameButton_->isChecked())
        applyFrameShape();

    // The X11 grab outlives the style change; registering again keeps it. Not reported.
    registerHotKey();
}

void MainWindow::toggleStayOnTop()
{
    onTopButton_->setChecked(!onTopButton_->isChecked());
    applyStayOnTop();
    onTopAction_->setChecked(onTopButton_->isChecked());
}

void MainWindow::toggleFollowWindow()
{
    if (followTimer_->isActive()) {
        followTimer_->stop();
        return;
    }
    services_.messages().show(this,
                              tr("Después de aceptar este mensaje cliquea sobre la ventana con la que "
                                 "quieras mantener una posición relativa y espera 3 segundos."),
                              tr("Seleccionar ventana"), platform::MessageIcon::Information);

    // The user clicks the window to follow meanwhile; we repaint but take no input.
    services_.pause().wait(kSelectionWaitMs);

    platform::WindowQueries& windows = services_.windows();
    const platform::WindowId chosenWindow = windows.activeWindow();
    // No foreground window at all counts as no selection too: following nothing would
    // only end at the next tick with a misleading warning.
    if (chosenWindow == platform::noWindow && !windows.knowsEveryWindow()) {
        services_.messages().show(this,
                                  tr("El escritorio no informa dónde está la ventana elegida, así "
                                     "que Fotomarco no puede seguirla. Solo se pueden seguir "
                                     "ventanas X11."),
                                  "Fotomarco", platform::MessageIcon::Error);
        followWindowAction_->setChecked(false);
        return;
    }
    if (chosenWindow == platform::noWindow || chosenWindow == platform::windowIdOf(this)) {
        services_.messages().show(this, tr("No se detectó la selección de otra ventana"), "Fotomarco",
                                  platform::MessageIcon::Error);
        followWindowAction_->setChecked(false);
        return;
    }
    followed_.window = chosenWindow;

    raise();
    activateWindow();

    if (!onTopButton_->isChecked()) {
        onTopButton_->setChecked(true);
        applyStayOnTop();
    }

    services_.messages().show(this,
                              tr("Seguimiento de ventana activado con éxito! Ahora Fotomarco mantendrá "
                                 "la posición con la ventana seleccionada. Puedes desactivarlo "
                                 "volviendo a seleccionar la misma opción."),
                              tr("Seleccionar ventana"), platform::MessageIcon::Information);

    // A window gone meanwhile: the first tick stops following with its warning.
    const QRect r = windows.outerRect(followed_.window).value_or(QRect());
    followed_.top = r.top() - y();
    followed_.right = (r.x() + r.width()) - x();
    followTimer_->start(); // every 15 ms: looks attached, costs next to no CPU
}

void MainWindow::followTick()
{
    if (isRecording()) // the frame stays over what it records; following resumes after
        return;
    if (!windowFollowing_)
        windowFollowing_ = platform::createWindowFollowing(services_.windows());
    if (const auto r = windowFollowing_->visibleOuterRect(followed_.window)) {
        const QPoint target((r->x() + r->width()) - followed_.right, r->top() - followed_.top);
        if (pos() != target)
            move(target);
        return;
    }
    // Stopped before the message shows, so no tick runs while it is open.
    followTimer_->stop();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize s = screen ? screen->size() : QSize();
    move(s.width() / 2 - width(), s.height() / 2 - height());
    services_.messages().show(this, tr("La ventana seleccionada ya no está visible"),
                              tr("Seguir posición con otra ventana fue desactivado"),
                              platform::MessageIcon::Warning);
    followWindowAction_->setChecked(false);
}
