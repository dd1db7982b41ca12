// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include "app/ProgramInfo.h"

#include <QtGlobal>

#include <string_view>

namespace {

// Options that ask the running instance to act: one line each.
struct RemoteOption {
    std::string_view option;
    StartAction action;
    const char* method;
};
constexpr RemoteOption kRemoteOptions[] = {
    {"--capturar", StartAction::Capture, "Capturar"},
    {"--grabar", StartAction::Record, "Grabar"},
};

} // namespace

const char* remoteMethod(StartAction action)
{
    for (const RemoteOption& o : kRemoteOptions) {
        if (o.action == action)
            return o.method;
    }
    return nullptr;
}

StartAction parseCommandLine(int argc, const char* const* argv)
{
    for (int i = 1; i < argc && argv[i]; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            break;
        if (arg == "-h" || arg == "--help")
            return StartAction::Help;
        if (arg == "--version")
            return StartAction::Version;
        for (const RemoteOption& o : kRemoteOptions) {
            if (arg == o.option)
                return o.action;
        }
    }
    return StartAction::Window;
}

std::string versionText()
{
    return std::string("fotomarco ") + program::version + "\n";
}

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
