#pragma once

#include <QString>

namespace platform {

// The user's pictures folder (XDG pictures directory), created when missing; empty
// when there is none or it cannot be created. No trailing slash.
QString picturesFolder();

// The name of Fotomarco's folder in the user's configuration folder.
inline constexpr char kConfigFolderName[] = "fotomarco";

// Fotomarco's folder in the user's configuration folder ($XDG_CONFIG_HOME/fotomarco),
// created when missing; empty when it cannot be created. No trailing slash.
QString configFolder();

} // namespace platform
