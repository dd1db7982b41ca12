// SPDX-License-Identifier: GPL-3.0-or-later
// "Grabar GIF animado": an animated GIF of what happens in the frame (or on the screen)
// from one press to the next, named and offered like a capture.

#include "app/Unit1.h"

#include "app/Application.h"
#include "app/CaptureOperation.h"
#include "app/CaptureSettings.h"
#include "app/FileNamePattern.h"
#include "app/FormCapGuardada.h"
#include "app/GifRecorder.h"
#include "platform/MessageBox.h"
#include "platform/PlatformServices.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRegion>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int kEsperaOcultaMs = 500; // as a full-screen capture waits
constexpr int kGrosorIndicador = 3;  // the red border, inside the frame's 4-pixel edge

const QString kSonido = QStringLiteral(":/sounds/camara.wav");

QString minutosYSegundos(qint64 ms)
{
    const qint64 segundos = std::max<qint64>(0, ms) / 1000;
    return QString::number(segundos / 60) + u':' + QString::number(segundos % 60).rightJustified(2, u'0');
}

} // namespace

bool TFrmMain::grabandoGIF() const
{
    return grabador_ && grabador_->isRecording();
}

void TFrmMain::teclaGrabarPulsada(int id)
{
    // Dropped while a capture grabs: the recording would start from its hidden window.
    if (id == platform::HotKey::recordId && !capturando_)
        GrabarGIF1Click();
}

void TFrmMain::GrabarGIF1Click()
{
    if (grabandoGIF()) {
        grabador_->stop(); // returns with the file complete; grabacionGIFDetenida follows
        return;
    }
    // The portal's grab runs the event loop: a press that came in during it, after a stop,
    // is dropped until that grab is over.
    if (grabador_ && grabador_->isGrabbing())
        return;
    // Not from inside a capture (its after-capture dialog is fine: the capture is over).
    if (capturando_)
        return;
    try {
        empezarGrabacionGIF();
    } catch (...) {
        errorNoEsperado(std::current_exception());
    }
}

void TFrmMain::empezarGrabacionGIF()
{
    if (!grabador_) {
        grabador_ = new GifRecorder(services_.screen(), this);
        grabador_->setObjectName(QStringLiteral("grabador"));
        connect(grabador_, &GifRecorder::tick, this, &TFrmMain::mostrarTiempoGrabacion);
        connect(grabador_, &GifRecorder::stopped, this,
                [this](const QString& ruta, GifRecorder::StopReason motivo, const QString& error) {
                    grabacionGIFDetenida(ruta, static_cast<int>(motivo), error);
                });
    }

    platform::WindowQueries& ventanas = services_.windows();
    const platform::WindowId delante = ventanas.activeWindow();
    const ModoCaptura modo = ajustes().modo;
    const bool soloMarco = modo == ModoCaptura::Marco;
    if (modo == ModoCaptura::VentanaActiva) {
        const bool nosotros = delante == platform::windowIdOf(this) ||
                              (delante == platform::noWindow && QApplication::activeWindow() == this);
        if (nosotros) {
            services_.messages().show(this, textos::guardiaGrabarVentanaActiva, QStringLiteral("Error"),
                                      platform::MessageIcon::Information);
            return;
        }
    }

    ++numeroCaptura;
    Ultimacaptura1->setEnabled(true);
    const QString tituloActivo = cortarTitulo(ventanas.windowTitle(delante));
    if (!QFileInfo(carpetaCapturas).isDir())
        QDir().mkdir(carpetaCapturas); // one level; a failure shows as a save error
    if (!carpetaCapturas.endsWith(u'/'))
        carpetaCapturas += u'/';
    const QString patron = ajustes().patronNombres;
    const QString extension = QStringLiteral(".gif");
    const QString nombre = nombreLibre(
        carpetaCapturas, expandirPatron(patron, tituloActivo, QDateTime::currentDateTime(), numeroCaptura),
        extension);

    GifRecorder::Settings grabacion;
    grabacion.framesPerSecond = ajustes().imagenesPorSegundo;
    grabacion.mode = modoDePaleta(ajustes().paletaGIF);
    if (soloMarco) {
        grabacion.area = areaMarcoEnPantalla();
    } else {
        // As a capture: the window leaves the picture; the hot key or --grabar stops it.
        hide();
        ocultaPorGrabacion_ = true;
        services_.pause().wait(kEsperaOcultaMs);
        grabacion.area = modo == ModoCaptura::VentanaActiva
                             ? ventanas.outerRect(delante).value_or(services_.screen().primaryScreenRect())
                             : services_.screen().primaryScreenRect();
    }

    if (!grabador_->start(carpetaCapturas + nombre + extension, grabacion)) {
        if (ocultaPorGrabacion_) {
            ocultaPorGrabacion_ = false;
            show();
        }
        // The desktop's reason when it refused the picture; else the folder's.
        const QString texto =
            grabador_->refusedByDesktop() ? grabador_->errorText() : textos::errorGuardar + carpetaCapturas;
        services_.messages().show(this, texto, QStringLiteral("Error"), platform::MessageIcon::Error);
        return;
    }
    geometriaGrabacion_ = geometry();
    ponerControlesDeGrabacion(true);
    mostrarTiempoGrabacion(0);
}

void TFrmMain::grabacionGIFDetenida(const QString& ruta, int motivo, const QString& error)
{
    const QString rechazo = grabador_ && grabador_->refusedByDesktop() ? error : QString();
    ponerControlesDeGrabacion(false);
    if (ocultaPorGrabacion_) {
        ocultaPorGrabacion_ = false;
        show();
    }
    const auto razon = static_cast<GifRecorder::StopReason>(motivo);
    if (razon != GifRecorder::StopReason::Failed) {
        if (FrmCapGuar)
            FrmCapGuar->LabelPath->setText(ruta);
        Ultimacaptura1->setEnabled(true);
    }
    if (cerrandoGrabacion_)
        return;
    // Messages and the dialog wait for the event loop: the recorder has finished its stop.
    QTimer::singleShot(0, this, [this, ruta, razon, rechazo] {
        switch (razon) {
        case GifRecorder::StopReason::Failed:
            services_.messages().show(this,
                                      rechazo.isEmpty() ? textos::errorGuardar + carpetaCapturas : rechazo,
                                      QStringLiteral("Error"), platform::MessageIcon::Error);
            return;
        case GifRecorder::StopReason::TimeLimit:
        case GifRecorder::StopReason::SizeLimit:
            services_.messages().show(
                this,
                razon == GifRecorder::StopReason::TimeLimit ? textos::limiteTiempo : textos::limiteTamanio,
                QStringLiteral("Grabación detenida"), platform::MessageIcon::Information);
            break;
        case GifRecorder::StopReason::Requested:
            break;
        }
        if (Consonido1->isChecked())
            services_.sound().play(kSonido);
        raise();
        activateWindow();
        if (FrmCapGuar && !FrmCapGuar->CheckNoMostrarMsgGuardada->isChecked() && !FrmCapGuar->isVisible() &&
            QFileInfo(ruta).isFile())
            FrmCapGuar->exec();
    });
}

void TFrmMain::mostrarTiempoGrabacion(qint64 ms)
{
    ponerTitulo(QStringLiteral("Grabando GIF animado"), QStringLiteral(" (") + minutosYSegundos(ms) + u')');
}

void TFrmMain::ponerControlesDeGrabacion(bool grabando)
{
    GrabarGIF1->setText(grabando ? QStringLiteral("Detener grabación")
                                 : QStringLiteral("Grabar GIF animado"));
    btn_grabar->setChecked(grabando);
    btn_grabar->setToolTip(grabando ? QStringLiteral("Detener grabación (CTRL+SHIFT+F12)")
                                    : QStringLiteral("Grabar GIF animado (CTRL+SHIFT+F12)"));
    // What would move the frame, change what is recorded or show over it waits.
    for (QWidget* w : {static_cast<QWidget*>(btn_capturar), static_cast<QWidget*>(btn_pantalla_completa),
                       static_cast<QWidget*>(btn_ventana), static_cast<QWidget*>(btn_marco)})
        w->setEnabled(!grabando);
    for (QAction* a :
         {N80x601, N94x94tamaoabatarMSN1, N160x1201, N320x2401, Ingresartamaomanualmente1, Mantenerposicin1})
        a->setEnabled(!grabando);

    if (grabando && btn_marco->isChecked() && areaCaptura.width() > 0 && areaCaptura.height() > 0) {
        if (!indicadorGrabacion_) {
            indicadorGrabacion_ = new QWidget(this);
            indicadorGrabacion_->setObjectName(QStringLiteral("indicadorGrabacion"));
            indicadorGrabacion_->setAttribute(Qt::WA_TransparentForMouseEvents);
            indicadorGrabacion_->setAutoFillBackground(true);
            QPalette pal = indicadorGrabacion_->palette();
            pal.setColor(QPalette::Window, QColor(0xE0, 0x00, 0x00));
            indicadorGrabacion_->setPalette(pal);
        }
        // A ring in the frame's own edge: the hole, and so the recording, stays clear of it.
        const int g = kGrosorIndicador;
        const QRect anillo(areaCaptura.left - g, areaCaptura.top - g, areaCaptura.width() + 2 * g,
                           areaCaptura.height() + 2 * g);
        indicadorGrabacion_->setGeometry(anillo);
        indicadorGrabacion_->setMask(QRegion(0, 0, anillo.width(), anillo.height()) -
                                     QRegion(g, g, areaCaptura.width(), areaCaptura.height()));
        indicadorGrabacion_->raise();
        indicadorGrabacion_->show();
    } else if (indicadorGrabacion_) {
        indicadorGrabacion_->hide();
    }

    if (!grabando) {
        // The caption of the mode again.
        if (btn_marco->isChecked())
            FormResize();
        else
            sacaMarco();
    }
}

void TFrmMain::volverAGeometriaDeGrabacion()
{
    if (grabandoGIF() && !ocultaPorGrabacion_ && geometry() != geometriaGrabacion_)
        setGeometry(geometriaGrabacion_);
}

void TFrmMain::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // The window manager may move the frame by its own means: back it goes.
    if (grabandoGIF())
        QTimer::singleShot(0, this, &TFrmMain::volverAGeometriaDeGrabacion);
}
