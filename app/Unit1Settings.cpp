// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences file: read at the first showing, written when the window closes, and
// the quick help on the first run.

#include "app/Unit1.h"

#include "app/FormCapGuardada.h"
#include "app/GifRecorder.h"
#include "app/MakerInfo.h"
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

const QString kGeneral = seccionPreferencias();

QSize tamanioPantalla()
{
    const QScreen* pantalla = QGuiApplication::primaryScreen();
    return pantalla ? pantalla->geometry().size() : QSize();
}

} // namespace

void TFrmMain::setVisible(bool visible)
{
    // The first showing: centred on the screen, then the stored place and size. Done just
    // before the window is mapped, so that the window manager maps it where it belongs
    // and Qt's idea of its position never goes stale.
    if (visible && !leido_) {
        if (const QScreen* pantalla = QGuiApplication::primaryScreen()) {
            const QRect g = pantalla->geometry();
            move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
        }
        FormActivate();
        QWidget::setVisible(visible);
        // Warnings of the start-up wait until the window is on the screen to own them.
        QTimer::singleShot(0, this, &TFrmMain::avisosDeInicio);
        return;
    }
    QWidget::setVisible(visible);
}

void TFrmMain::FormActivate()
{
    if (leido_)
        return;
    leido_ = true;
    try {
        const platform::ProfileFile ini = services_.settingsFiles().open(rutaPreferencias(carpetaCapturas));
        const int top = ini.readInteger(kGeneral, clave(pref::top), y());
        move(x(), top);
        const int left = ini.readInteger(kGeneral, clave(pref::left), x());
        move(left, y());
        // A stored size outside the window's limits (0, -1, 100000) gives way to the nearest allowed.
        aplicarLimitesDeTamanio();
        const int ancho = ini.readInteger(kGeneral, clave(pref::width), width());
        resize(tamanioPermitido(QSize(ancho, height())));
        const int alto = ini.readInteger(kGeneral, clave(pref::height), height());
        resize(tamanioPermitido(QSize(width(), alto)));
        primeraVez = ini.readBool(kGeneral, clave(pref::firstRun), logicoPorDefecto(pref::firstRun));
        // An empty or relative folder would put the captures wherever the program was
        // started (or at the root): the default folder stays.
        const QString carpeta =
            ini.readString(kGeneral, clave(pref::carpetaCapturas), textoPorDefecto(pref::carpetaCapturas));
        if (QDir::isAbsolutePath(carpeta))
            carpetaCapturas = carpeta;
        if (ini.readBool(kGeneral, clave(pref::noMostrarMsgGuardada),
                         logicoPorDefecto(pref::noMostrarMsgGuardada)))
            MostrarGuardarMsg->trigger();
        const int formato = indiceFormato(
            ini.readString(kGeneral, clave(pref::ultimoFormato), textoPorDefecto(pref::ultimoFormato)));
        const QList<QAction*> items = {JPGFoto1, GIFImagen1, BMP1, PNG1, Copiaralportapapeles1};
        if (formato >= 0)
            items[formato]->setChecked(true);
    } catch (...) {
        // Reading stops where it failed; what was applied stays.
    }
    move(traerDeVuelta(pos(), tamanioPantalla()));
    // What a crash left in the capture folder where files cannot be written unnamed.
    graphics::removeStaleTemporaries(QFile::encodeName(carpetaCapturas).toStdString());
}

void TFrmMain::FormCloseQuery(bool& canClose)
{
    canClose = true;
    try {
        platform::ProfileFile ini = services_.settingsFiles().open(rutaPreferencias(carpetaCapturas));
        ini.writeInteger(kGeneral, clave(pref::top), y());
        ini.writeInteger(kGeneral, clave(pref::left), x());
        ini.writeInteger(kGeneral, clave(pref::width), width());
        ini.writeInteger(kGeneral, clave(pref::height), height());
        ini.writeBool(kGeneral, clave(pref::noMostrarMsgGuardada),
                      FrmCapGuar && FrmCapGuar->CheckNoMostrarMsgGuardada->isChecked());
        ini.writeString(kGeneral, clave(pref::firstRun), QStringLiteral("0"));
        const QList<QAction*> items = {JPGFoto1, GIFImagen1, BMP1, PNG1, Copiaralportapapeles1};
        for (int i = 0; i < items.size(); ++i) {
            if (items[i]->isChecked()) {
                ini.writeString(kGeneral, clave(pref::ultimoFormato), valorFormato(i));
                break;
            }
        }
        ini.writeString(kGeneral, clave(pref::web),
                        QStringLiteral("https://") + QString::fromUtf8(maker::webHost));
    } catch (...) {
        services_.messages().show(
            nullptr, QStringLiteral("No se pudo guardar el archivo con tus preferencias :-("),
            QStringLiteral("Error guardando configuración"), platform::MessageIcon::Error);
    }
}

void TFrmMain::closeEvent(QCloseEvent* event)
{
    if (grabandoGIF()) {
        // Closing ends a recording as the stop button would, keeping its file.
        cerrandoGrabacion_ = true;
        grabador()->stop();
    }
    bool puede = true;
    if (!terminando_)
        FormCloseQuery(puede);
    if (puede)
        event->accept();
    else
        event->ignore();
}

void TFrmMain::TimerINITimer()
{
    TimerINI->stop();
    // The first-run flag is known only once the preferences are read, and the help comes
    // after the hot-key warning: until then the timer waits (avisosDeInicio starts it again).
    if (!leido_ || hotKeyOcupada_ || hotKeyGrabarOcupada_ || avisoAbierto_) {
        ayudaPendiente_ = true;
        return;
    }
    if (primeraVez)
        ayudaRapida();
}
