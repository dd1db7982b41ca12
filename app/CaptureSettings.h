// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a capture is made with: the choices the main window (mode, format) and the options
// dialog (palette, quality, pattern, recording rate) edit as the user changes them, and the capture reads.

#include "app/Settings.h"

#include <QString>

enum class ModoCaptura { Marco, VentanaActiva, PantallaCompleta };
enum class FormatoSalida { JPG, GIF, BMP, PNG, Portapapeles };

struct AjustesCaptura {
    ModoCaptura modo = ModoCaptura::Marco;
    FormatoSalida formato = FormatoSalida::JPG;
    // The options dialog's palette item: 0 Optimizada, 1 256 colores, 2 4 grises,
    // 3 Monocromo, 4 Alta calidad.
    int paletaGIF = 0;
    int calidadJPG = kCalidadJPGPorDefecto; // 1..100
    QString patronNombres = QString::fromLatin1(kPatronNombresPorDefecto);
    // Frames per second of an animated GIF recording, 5..30 (per-user preferences file).
    int imagenesPorSegundo = kImagenesPorSegundoPorDefecto;
};
