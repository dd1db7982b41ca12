// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The preferences file kept in the capture folder.

#include <QPoint>
#include <QSize>
#include <QString>

// What each run starts with: the name pattern and the JPG quality of the options dialog.
inline constexpr char kPatronNombresPorDefecto[] = "%d-%m-%a %h.%m.%s %n";
inline constexpr int kCalidadJPGPorDefecto = 80;
// Frames per second of an animated GIF recording until the user picks another rate.
inline constexpr int kImagenesPorSegundoPorDefecto = 10;

// The preferences file's name, in the capture folder and in the configuration folder.
inline constexpr char kArchivoPreferencias[] = "Fotomarco.ini";

// The table of every key of the preferences files (name, type, default), all in one
// section: the main window's file in the capture folder, and carpetaCapturas also in the
// options dialog's file. Reader and writer take the names from here.
inline constexpr char kSeccionPreferencias[] = "General";

enum class TipoPreferencia { Entero, Logico, Texto };

struct Preferencia {
    const char* clave;
    TipoPreferencia tipo;
    const char* porDefecto; // nullptr: what the window has when the file is read
};

namespace pref {
inline constexpr Preferencia top{"top", TipoPreferencia::Entero, nullptr};
inline constexpr Preferencia left{"left", TipoPreferencia::Entero, nullptr};
inline constexpr Preferencia width{"width", TipoPreferencia::Entero, nullptr};
inline constexpr Preferencia height{"height", TipoPreferencia::Entero, nullptr};
inline constexpr Preferencia firstRun{"FirstRun", TipoPreferencia::Logico, "1"};
inline constexpr Preferencia carpetaCapturas{"carpetaCapturas", TipoPreferencia::Texto, ""};
inline constexpr Preferencia noMostrarMsgGuardada{"CheckNoMostrarMsgGuardada", TipoPreferencia::Logico, "0"};
inline constexpr Preferencia ultimoFormato{"UltimoFormato", TipoPreferencia::Texto, "JPG"};
inline constexpr Preferencia web{"WEB", TipoPreferencia::Texto, nullptr}; // written only: the maker's site
// Per-user (the options dialog's file): frames per second of an animated GIF recording, 5..30.
inline constexpr Preferencia imagenesPorSegundo{"ImagenesPorSegundoGIF", TipoPreferencia::Entero, "10"};
} // namespace pref

// The section and a key's name and default as Qt strings.
QString seccionPreferencias();
QString clave(const Preferencia& p);
QString textoPorDefecto(const Preferencia& p);
bool logicoPorDefecto(const Preferencia& p);

// The preferences file of a capture folder (with or without a trailing slash).
QString rutaPreferencias(const QString& carpeta);

// A window whose top-left corner lies beyond the screen's bottom or right edge comes back
// to the middle of that side; negative or partly outside corners stay.
QPoint traerDeVuelta(QPoint esquina, QSize pantalla);

// "JPG", "GIF", "BMP", "PNG" or "CLI" for the output item's index 0..4; empty for any
// other.
QString valorFormato(int indice);
// The index 0..4 of an exact, case-sensitive value; -1 for any other.
int indiceFormato(const QString& valor);
