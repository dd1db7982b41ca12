// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// Pictures of the main window's toolbar buttons.
enum class Glifo { Carpeta, Arriba, Pantalla, Ventana, Marco, Opciones, Cerrar, Grabar };

// The desktop theme's icon when it has one, else our own drawing.
QIcon iconoToolbar(Glifo glifo);

// Our own drawing, whatever the theme.
QIcon iconoPropio(Glifo glifo);
