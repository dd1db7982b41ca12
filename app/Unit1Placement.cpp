// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping the frame where the user needs it: always on top and following another window.

#include "app/Unit1.h"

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
constexpr int kEsperaSeleccionMs = 3000;

} // namespace

void TFrmMain::btn_on_topClick()
{
    Qt::WindowFlags f = windowFlags();
    f.setFlag(Qt::WindowStaysOnTopHint, btn_on_top->isChecked());
    // Changing the flags of a shown window through the widget alone would hide it; telling
    // the native window keeps it mapped, with its shape.
    overrideWindowFlags(f);
    if (QWindow* w = windowHandle())
        w->setFlags(f);

    // Give the window the shape of its mode again (in full-screen mode this also clears
    // the menu's check marks, as that button always does).
    if (btn_pantalla_completa->isChecked())
        btn_pantalla_completaClick();
    if (btn_ventana->isChecked())
        btn_ventanaClick();
    if (btn_marco->isChecked())
        btn_marcoClick();

    // The X11 grab outlives the style change; registering again keeps it. Not reported.
    registrarHotKey();
}

void TFrmMain::Siemprearriba1Click()
{
    btn_on_top->setChecked(!btn_on_top->isChecked());
    btn_on_topClick();
    Siemprearriba1->setChecked(btn_on_top->isChecked());
}

void TFrmMain::Mantenerposicin1Click()
{
    if (TimerPos->isActive()) {
        TimerPos->stop();
        return;
    }
    services_.messages().show(
        this,
        QString::fromUtf8("Después de aceptar este mensaje cliquea sobre la ventana con la que "
                          "quieras mantener una posición relativa y espera 3 segundos."),
        "Seleccionar ventana", platform::MessageIcon::Information);

    // The user clicks the window to follow meanwhile; we repaint but take no input.
    services_.pause().wait(kEsperaSeleccionMs);

    platform::WindowQueries& ventanas = services_.windows();
    const platform::WindowId elegida = ventanas.activeWindow();
    // No foreground window at all counts as no selection too: following nothing would
    // only end at the next tick with a misleading warning.
    if (elegida == platform::noWindow && !ventanas.knowsEveryWindow()) {
        services_.messages().show(
            this,
            QString::fromUtf8("El escritorio no informa dónde está la ventana elegida, así "
                              "que Fotomarco no puede seguirla. Solo se pueden seguir "
                              "ventanas X11."),
            "Fotomarco", platform::MessageIcon::Error);
        Mantenerposicin1->setChecked(false);
        return;
    }
    if (elegida == platform::noWindow || elegida == platform::windowIdOf(this)) {
        services_.messages().show(this, QString::fromUtf8("No se detectó la selección de otra ventana"),
                                  "Fotomarco", platform::MessageIcon::Error);
        Mantenerposicin1->setChecked(false);
        return;
    }
    ventanaSeguida = elegida;

    raise();
    activateWindow();

    if (!btn_on_top->isChecked()) {
        btn_on_top->setChecked(true);
        btn_on_topClick();
    }

    services_.messages().show(
        this,
        QString::fromUtf8("Seguimiento de ventana activado con éxito! Ahora Fotomarco mantendrá "
                          "la posición con la ventana seleccionada. Puedes desactivarlo "
                          "volviendo a seleccionar la misma opción."),
        "Seleccionar ventana", platform::MessageIcon::Information);

    // A window gone meanwhile: the first tick stops following with its warning.
    const QRect r = ventanas.outerRect(ventanaSeguida).value_or(QRect());
    distanciaArriba = r.top() - y();
    distanciaDerecha = (r.x() + r.width()) - x();
    TimerPos->start(); // every 15 ms: looks attached, costs next to no CPU
}

void TFrmMain::TimerPosTimer()
{
    if (grabandoGIF()) // the frame stays over what it records; following resumes after
        return;
    if (!seguimiento_)
        seguimiento_ = platform::createWindowFollowing(services_.windows());
    if (const auto r = seguimiento_->visibleOuterRect(ventanaSeguida)) {
        const QPoint destino((r->x() + r->width()) - distanciaDerecha, r->top() - distanciaArriba);
        if (pos() != destino)
            move(destino);
        return;
    }
    // Stopped before the message shows, so no tick runs while it is open.
    TimerPos->stop();
    const QScreen* pantalla = QGuiApplication::primaryScreen();
    const QSize s = pantalla ? pantalla->size() : QSize();
    move(s.width() / 2 - width(), s.height() / 2 - height());
    services_.messages().show(this, QString::fromUtf8("La ventana seleccionada ya no está visible"),
                              QString::fromUtf8("Seguir posición con otra ventana fue desactivado"),
                              platform::MessageIcon::Warning);
    Mantenerposicin1->setChecked(false);
}
