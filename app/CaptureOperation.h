// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One capture from start to end: grab the frame area, the active window or the whole
// screen, then save it in the chosen format or copy it to the clipboard, and give
// feedback. The main window and the desktop are reached through the two interfaces
// below, so that the operation runs the same against fakes in tests.

#include "app/CaptureSettings.h"
#include "gif/ColourReduction.h"
#include "graphics/Bitmap.h"
#include "imageio/ImageWriters.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace platform {
class PlatformServices;
} // namespace platform

enum class Icono { Error, Advertencia, Informacion, Pregunta };

// What the capture reads from and does to the program's windows.
class CaptureHost {
public:
    virtual ~CaptureHost() = default;

    // Settings read at the moment of the capture.
    virtual const AjustesCaptura& ajustes() const = 0;
    virtual bool conSonido() const = 0;
    virtual bool dialogoSuprimido() const = 0;

    // The main window is the active window of the program (the button was clicked).
    virtual bool ventanaPrincipalActiva() const = 0;
    // The see-through area in screen device pixels (may be empty or inverted).
    virtual QRect areaEnPantalla() const = 0;

    virtual QString titulo() const = 0;
    virtual void ponerTitulo(const QString& titulo) = 0;
    virtual void habilitarUltimaCaptura() = 0;
    virtual void ponerAlFrente() = 0;
    // Hides the main window and waits until the windows beneath have repainted.
    virtual void ocultarYEsperar() = 0;
    virtual void mostrar() = 0;
    virtual void mensaje(const QString& texto, const QString& titulo, Icono icono) = 0;
    virtual void sonar() = 0;
    // The picture is taken and the window is back: what follows may start another capture.
    virtual void grabacionTerminada() {}
    virtual void ponerUltimaCaptura(const QString& ruta) = 0;
    virtual void mostrarDialogoGuardada() = 0;
};

// The bitmap and writer buffers kept between captures.
class CaptureBuffers {
public:
    graphics::Bitmap bitmap;
    WriterBuffers escritores;
    // The whole screen stood in for an active window the desktop does not describe, and
    // the user has been told (once per run).
    bool avisoVentanaDesconocida = false;
};

// Everything one capture reads and writes of the program-wide state.
struct CaptureState {
    QString& carpetaCapturas;
    std::int32_t& numeroCaptura;
};

// btn_capturarClick's work: the desktop's windows, screen and clipboard come from the
// services. Errors outside the save step pass to the caller; the title and the main window
// are brought back on that path too.
void realizarCaptura(CaptureHost& host, const platform::PlatformServices& servicios, CaptureBuffers& buffers,
                     CaptureState estado);

// The colour reduction of the options dialog's palette item 0..4 (others: Netscape).
gif::ColourReductionMode modoDePaleta(int indice);

// The next name not taken by a file in the folder: x, x [2], x [2] [3], ... shortened
// where needed so that it fits a file name with the extension.
QString nombreLibre(const QString& carpeta, const QString& nombre, const QString& extension);

// Bytes a file name may have on this system.
constexpr qsizetype kMaxBytesNombre = 255;

// The base followed by the numbers of the free-name search, shortened so that with the
// extension it takes at most kMaxBytesNombre bytes: the base loses its end first (down to
// a short start), then the oldest numbers go; a character is never cut in half.
QString ajustarNombre(const QString& base, const QStringList& numeros, const QString& extension);

// Texts shown by the capture.
namespace textos {
inline const QString guardiaVentanaActiva = QStringLiteral(
    "Para usar el modo de captura de ventana activa debes pulsar las teclas CTRL + F12 estando "
    "en la ventana que deseas capturar.");
inline const QString errorGuardar = QStringLiteral(
    "La imagen no se pudo guardar en la carpeta de capturas. Verifica que la carpeta exista y que tenga "
    "permisos de escritura.\r\n");
inline const QString copiada = QStringLiteral("La imagen fue copiada al portapapeles.");
inline const QString ventanaDesconocida = QStringLiteral(
    "El escritorio no informa dónde está la ventana activa, así que se capturó la pantalla completa. "
    "Las ventanas X11 sí se capturan solas.");
inline const QString guardiaGrabarVentanaActiva = QStringLiteral(
    "Para grabar la ventana activa debes pulsar las teclas CTRL + SHIFT + F12 estando en la ventana que "
    "deseas grabar.");
inline const QString limiteTiempo =
    QStringLiteral("La grabación se detuvo al llegar al límite de 5 minutos.");
inline const QString limiteTamanio = QStringLiteral("La grabación se detuvo al llegar al límite de 200 MB.");
} // namespace textos
