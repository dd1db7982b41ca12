// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Profile.h"

namespace platform {

// The preferences files: INI files read and written one key per call (ProfileFile).
class SettingsFiles {
public:
    virtual ~SettingsFiles() = default;
    virtual ProfileFile open(const QString& path) = 0;
};

// Files on disk. They need only the file system, so every session has them.
class IniSettingsFiles final : public SettingsFiles {
public:
    ProfileFile open(const QString& path) override { return ProfileFile(path); }
};

} // namespace platform
