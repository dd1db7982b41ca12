// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SpecialFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {
namespace {

QString existingOrCreated(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QString clean = QDir::cleanPath(path);
    // mkpath() makes missing parents too. It fails when a plain file already has this name, and
    // the result is then empty.
    if (!QFileInfo(clean).isDir() && !QDir().mkpath(clean))
        return {};
    return QFileInfo(clean).isDir() ? clean : QString();
}

} // namespace

QString picturesFolder()
{
    return existingOrCreated(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
}

QString configFolderPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
           QString::fromLatin1(kConfigFolderName);
}

QString configFolder()
{
    // Asked before the path is built: an empty location would give "/fotomarco", a folder at the
    // root of the file system.
    if (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).isEmpty())
        return {};
    return existingOrCreated(configFolderPath());
}

} // namespace platform
