#pragma once

// Fakes for the capture operation: a main window that records what is done to it, a
// desktop of windows with titles, and a screen of one colour.

#include "app/CaptureOperation.h"
#include "app/Settings.h"
#include "platform/PlatformError.h"
#include "platform/ScreenGrabber.h"
#include "platform/WindowQueries.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace capturetest {

// Records every step as one line of text, in order.
class FakeHost final : public CaptureHost {
public:
    QStringList pasos;
    ModoCaptura modoCaptura = ModoCaptura::Marco;
    FormatoSalida formatoSalida = FormatoSalida::JPG;
    bool sonido = true;
    QString patron = QStringLiteral("%n");
    int calidad = kCalidadJPGPorDefecto;
    int paleta = 0;
    bool suprimido = false;
    bool activa = false;
    QRect area{10, 20, 30, 40};
    QString tituloActual = QStringLiteral("Fotomarco - por x (30px por 40px)");
    QString ultimaCaptura = QStringLiteral("LabelPath");

    ModoCaptura modo() const override { return modoCaptura; }
    FormatoSalida formato() const override { return formatoSalida; }
    bool conSonido() const override { return sonido; }
    QString patronNombres() const override { return patron; }
    int calidadJPG() const override { return calidad; }
    int paletaGIF() const override { return paleta; }
    bool dialogoSuprimido() const override { return suprimido; }
    bool ventanaPrincipalActiva() const override { return activa; }
    QRect areaEnPantalla() const override { return area; }
    QString titulo() const override { return tituloActual; }
    void ponerTitulo(const QString& t) override
    {
        tituloActual = t;
        pasos << QStringLiteral("titulo ") + t;
    }
    void habilitarUltimaCaptura() override { pasos << QStringLiteral("habilitar"); }
    void ponerAlFrente() override { pasos << QStringLiteral("frente"); }
    void ocultarYEsperar() override { pasos << QStringLiteral("ocultar"); }
    void mostrar() override { pasos << QStringLiteral("mostrar"); }
    void mensaje(const QString& texto, const QString& titulo, Icono) override
    {
        pasos << QStringLiteral("mensaje ") + titulo + u' ' + texto;
    }
    void sonar() override { pasos << QStringLiteral("sonar"); }
    void grabacionTerminada() override { pasos << QStringLiteral("terminada"); }
    void ponerUltimaCaptura(const QString& ruta) override
    {
        ultimaCaptura = ruta;
        pasos << QStringLiteral("ruta ") + ruta;
    }
    void mostrarDialogoGuardada() override { pasos << QStringLiteral("dialogo"); }
};

class FakeVentanas final : public platform::WindowQueries {
public:
    platform::WindowId activa = 7;
    QString titulo = QStringLiteral("Editor");
    std::optional<QRect> rect = QRect(100, 50, 64, 48);
    QStringList* pasos = nullptr;

    bool isAvailable() const override { return true; }
    platform::WindowId activeWindow() override { return activa; }
    QString windowTitle(platform::WindowId w) override
    {
        if (pasos)
            *pasos << QStringLiteral("leer titulo");
        return w == activa ? titulo : QString();
    }
    std::optional<QRect> outerRect(platform::WindowId w) override
    {
        return w == activa ? rect : std::nullopt;
    }
    bool isWindowVisible(platform::WindowId) override { return true; }
    platform::WindowId windowUnderPointer() override { return platform::noWindow; }
};

// A 32-bit screen of one colour; records each grab's rectangle.
class FakePantalla final : public platform::ScreenGrabber {
public:
    QRect pantalla{0, 0, 320, 200};
    std::uint8_t r = 200, g = 30, b = 40;
    QList<QRect> capturas;
    QStringList* pasos = nullptr;
    bool fallar = false;

    bool isAvailable() const override { return true; }
    QRect primaryScreenRect() const override { return pantalla; }
    int displayDepth() const override { return 32; }
    void grab(const QRect& rect, graphics::Bitmap& target) override
    {
        if (pasos)
            *pasos << QStringLiteral("capturar %1x%2").arg(rect.width()).arg(rect.height());
        if (fallar)
            throw platform::ServiceUnavailable("sin pantalla");
        capturas << rect;
        target.reset(rect.width(), rect.height(), graphics::PixelFormat::Device, 32, false);
        for (int y = 0; y < target.height(); ++y) {
            std::uint8_t* p = target.scanLine(y);
            for (int x = 0; x < target.width(); ++x, p += 4) {
                p[0] = b;
                p[1] = g;
                p[2] = r;
                p[3] = 0;
            }
        }
    }
};

} // namespace capturetest
