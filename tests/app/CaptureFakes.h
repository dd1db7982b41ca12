// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A main window that records what the capture operation does to it (the desktop's fakes
// are in tests/support/FakeServices.h).

#include "app/CaptureOperation.h"
#include "app/Settings.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace capturetest {

// Records every step as one line of text, in order.
class FakeHost final : public CaptureHost {
public:
    QStringList pasos;
    AjustesCaptura valores = [] {
        AjustesCaptura a;
        a.patronNombres = QStringLiteral("%n");
        return a;
    }();
    bool sonido = true;
    bool suprimido = false;
    bool activa = false;
    QRect area{10, 20, 30, 40};
    QString tituloActual = QStringLiteral("Fotomarco - por x (30px por 40px)");
    QString ultimaCaptura = QStringLiteral("LabelPath");

    const AjustesCaptura& ajustes() const override { return valores; }
    bool conSonido() const override { return sonido; }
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

} // namespace capturetest
