// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/start/WindowModule.h"

#include "app/WindowProgram.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

int fail(const std::string& what)
{
    // Before Qt there is no translation: an installation fault, told in the program's
    // own language.
    std::fprintf(stderr, "fotomarco: no se pudo cargar el programa de la ventana: %s\n", what.c_str());
    return 1;
}

} // namespace

int runWindowModule(int argc, char** argv)
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return fail("/proc/self/exe: " + error.message());
    const std::filesystem::path module =
        executable.parent_path() / FOTOMARCO_WINDOW_MODULE_DIR / kWindowModuleFile;
    // Never unloaded: the window program's threads and atexit handlers live in it.
    void* const handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* const why = dlerror();
        return fail(why ? why : module.string());
    }
    using Entry = int (*)(int, char**);
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, kWindowProgramSymbol));
    if (!entry)
        return fail(module.string() + ": " + kWindowProgramSymbol);
    return entry(argc, argv);
}
