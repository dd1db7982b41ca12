// SPDX-License-Identifier: GPL-3.0-or-later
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

// The same path as configFolder() without creating anything.
QString configFolderPath();

// The user's folders the program keeps its files in.
class SpecialFolders {
public:
    virtual ~SpecialFolders() = default;
    virtual QString pictures() = 0;
    virtual QString config() = 0;
    virtual QString configPath() const = 0;
};

// The XDG folders above. They need only the file system, so every session has them;
// tests point them at a private home through HOME and XDG_CONFIG_HOME.
class XdgSpecialFolders final : public SpecialFolders {
public:
    QString pictures() override { return picturesFolder(); }
    QString config() override { return configFolder(); }
    QString configPath() const override { return configFolderPath(); }
};

} // namespace platform
