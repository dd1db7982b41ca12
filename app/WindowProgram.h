// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window program: everything fotomarco does but a quick request, in a module the
// launcher (app/start/) loads only when it is needed, so that `fotomarco --capturar` does
// not load Qt's widgets to send one message.

// The module's file, in the folder the build gives (FOTOMARCO_WINDOW_MODULE_DIR, relative
// to the executable's folder).
inline constexpr const char* kWindowModuleFile = "fotomarco-window.so";
inline constexpr const char* kWindowProgramSymbol = "fotomarco_window_program";

// fotomarco's main, once the launcher hands over: the same arguments, the exit code.
extern "C" int fotomarco_window_program(int argc, char** argv);
