// SPDX-License-Identifier: GPL-3.0-or-later
// "Capturar!": the capture operation run against the main window and the desktop.

#include "app/Unit1.h"

#include "app/Application.h"
#include "app/CaptureOperation.h"
#include "app/FileNamePattern.h"
#include "app/FormCapGuardada.h"
#include "platform/PlatformServices.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int kEsperaOcultaMs = 500;

const QString kSonido = QStringLiteral(":/sounds/camara.wav");

platform::MessageIcon iconoDe(Icono icono)
{
    switch (icono) {
    case Icono::Error:
        return platform::MessageIcon::Error;
    case Icono::Advertencia:
        return platform::MessageIcon::Warning;
    case Icono::Informacion:
        return platform::MessageIcon::Information;
    case Icono::Pregunta:
        return platform::MessageIcon::Question;
    }
    return platform::MessageIcon::None;
}

} // namespace

// The main window and its sibling windows as the capture sees them.
class HostPrincipal final : public CaptureHost {
public:
    explicit HostPrincipal(TFrmMain& w) : w_(w) {}

    const AjustesCaptura& ajustes() const override { return w_.ajustes(); }
    bool conSonido() const override { return w_.Consonido1->isChecked(); }
    bool dialogoSuprimido() const override
    {
        return !FrmCapGuar || FrmCapGuar->CheckNoMostrarMsgGuardada->isChecked();
    }
    bool ventanaPrincipalActiva() const override
    {
        if (QApplication::activeWindow() != &w_)
            return false;
        // Qt keeps a window active for a moment after the focus has left it (it waits to see
        // whether another of our windows takes it), so CTRL+F12 pressed at once in another
        // window would meet the guard. The desktop knows which window is in front already.
        if (platform::WindowQueries& ventanas = w_.services().windows(); ventanas.isAvailable()) {
            const platform::WindowId delante = ventanas.activeWindow();
            if (delante != platform::noWindow && delante != platform::windowIdOf(&w_))
                return false;
        }
        return true;
    }
    QRect areaEnPantalla() const override { return w_.areaMarcoEnPantalla(); }
    QString titulo() const override { return w_.windowTitle(); }
    void ponerTitulo(const QString& titulo) override { w_.ponerTitulo(titulo); }
    void habilitarUltimaCaptura() override { w_.Ultimacaptura1->setEnabled(true); }
    void ponerAlFrente() override
    {
        w_.raise();
        w_.activateWindow();
    }
    void ocultarYEsperar() override
    {
        w_.hide();
        w_.services().pause().wait(kEsperaOcultaMs);
    }
    void mostrar() override { w_.show(); }
    void mensaje(const QString& texto, const QString& titulo, Icono icono) override
    {
        w_.services().messages().show(&w_, texto, titulo, iconoDe(icono));
    }
    void sonar() override { w_.services().sound().play(kSonido); }
    void ponerUltimaCaptura(const QString& ruta) override
    {
        if (FrmCapGuar)
            FrmCapGuar->LabelPath->setText(ruta);
    }
    void grabacionTerminada() override { w_.terminarGrabacion(); }
    void mostrarDialogoGuardada() override
    {
        // A capture started from inside the open dialog only updates its path.
        if (FrmCapGuar && !FrmCapGuar->isVisible())
            FrmCapGuar->exec();
    }

private:
    TFrmMain& w_;
};

QRect TFrmMain::areaMarcoEnPantalla() const
{
    // Where the desktop has the window now, in device pixels; Qt's own idea of a
    // frameless window's position can lag behind the window manager's.
    const qreal escala = devicePixelRatioF();
    QPoint esquina(qRound(x() * escala), qRound(y() * escala));
    if (const auto r = services_.windows().outerRect(platform::windowIdOf(this)))
        esquina = r->topLeft();
    return QRect(esquina.x() + qRound(areaCaptura.left * escala),
                 esquina.y() + qRound(areaCaptura.top * escala), qRound(areaCaptura.width() * escala),
                 qRound(areaCaptura.height() * escala));
}

void TFrmMain::btn_capturarClick()
{
    // A capture would show its title, sound and dialog in the recording: none meanwhile.
    if (grabandoGIF())
        return;
    // Hot-key presses while grabbing wait until the grab is over; from then on (the
    // after-capture dialog) they start a capture again.
    struct Ocupado {
        TFrmMain& w;
        explicit Ocupado(TFrmMain& v) : w(v) { w.capturando_ = true; }
        ~Ocupado() { w.terminarGrabacion(); }
    } ocupado(*this);
    // Every capture path (button, hot key) comes through here, and some do not start from
    // Qt's event delivery: an error ends in the unexpected-error question, never the program.
    try {
        HostPrincipal host(*this);
        realizarCaptura(host, services_, *buffers_, CaptureState{carpetaCapturas, numeroCaptura});
    } catch (...) {
        errorNoEsperado(std::current_exception());
    }
}

void TFrmMain::terminarGrabacion()
{
    if (!capturando_)
        return;
    capturando_ = false;
    if (hotKeyPendiente_) {
        hotKeyPendiente_ = false;
        QTimer::singleShot(0, this, [this] { hotKeyPulsada(platform::HotKey::defaultId); });
    }
}
