// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/HelpText.h"

#include <QtGlobal>

// Gives the whole usage text as one Spanish string, not yet translated: QT_TRANSLATE_NOOP marks
// the literal for the translation tools and yields it unchanged, so a caller that speaks another
// language looks it up itself under the context "CommandLine". The complete text is the lookup
// key, so changing one character of it, a space or a line break included, leaves an existing
// translation without a match until its source entry is changed too.
std::string helpText()
{
    // New options go here and in the manual pages (man/fotomarco.1.in, man/en/fotomarco.1.in).
    return QT_TRANSLATE_NOOP(
        "CommandLine", "Uso: fotomarco [OPCIÓN]\n"
                       "Captura una zona de la pantalla a través de un marco transparente.\n"
                       "Sin opciones abre la ventana de captura.\n"
                       "\n"
                       "Opciones:\n"
                       "  -h, --help      muestra esta ayuda y termina\n"
                       "      --version   muestra la versión y termina\n"
                       "      --capturar  pide a la ventana de Fotomarco abierta que capture como\n"
                       "                  con CTRL+F12 (para asignarlo a un atajo del escritorio)\n"
                       "      --grabar    empieza o detiene la grabación de GIF animado en la ventana\n"
                       "                  abierta, como CTRL+SHIFT+F12\n"
                       "\n"
                       "Si Fotomarco ya está abierto, iniciarlo otra vez trae su ventana al frente.\n"
                       "\n"
                       "Teclas: CTRL+F12 captura desde cualquier programa y CTRL+SHIFT+F12 empieza o\n"
                       "detiene una grabación de GIF animado; en la ventana, las flechas\n"
                       "cambian el tamaño del marco y CTRL+flechas lo mueven; F1 abre la ayuda rápida.\n"
                       "Más información: man fotomarco\n");
}
