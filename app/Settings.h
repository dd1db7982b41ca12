#pragma once

// The preferences file kept in the capture folder.

#include <QPoint>
#include <QSize>
#include <QString>

// What each run starts with: the name pattern and the JPG quality of the options dialog.
inline constexpr char kPatronNombresPorDefecto[] = "%d-%m-%a %h.%m.%s %n";
inline constexpr int kCalidadJPGPorDefecto = 80;

// The preferences file's name, in the capture folder and in the configuration folder.
inline constexpr char kArchivoPreferencias[] = "Fotomarco.ini";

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
