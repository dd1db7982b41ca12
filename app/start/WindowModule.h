// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Loads the window program's module from beside the executable (the folder the build set,
// relative to /proc/self/exe, so the build tree and an installed copy both work) and runs
// it with the process's arguments. Returns its exit code, or 1 with a message on stderr
// when the module is missing or broken.
int runWindowModule(int argc, char** argv);
