// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// The options read before any window exists, so that they work without a display (and
// without Qt: the quick request process reads them too).
// Every other argument is left to Qt (-display, -platform ...), as before.

enum class StartAction {
    Window,  // no option of ours: open the capture window
    Help,    // -h, --help
    Version, // --version
    // Requests to the running instance (fotomarco --capturar from a desktop shortcut).
    Capture, // --capturar: capture as CTRL+F12 does
    Record,  // --grabar: start or stop the GIF recording as CTRL+SHIFT+F12 does
};

// The D-Bus method of the running instance that carries out a request, or nullptr when
// the action is not one (Window, Help, Version).
const char* remoteMethod(StartAction action);

// The first of our options among argv[1..argc-1]; arguments after "--" are not options.
StartAction parseCommandLine(int argc, const char* const* argv);

// "fotomarco X.Y.Z\n", the version of the root CMakeLists.txt.
std::string versionText();
