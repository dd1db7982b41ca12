// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs the built fotomarco-encode (from FOTOMARCO_BIN_DIR) with a Qt process.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace encodetool {

inline QString path()
{
    const QByteArray dir = qgetenv("FOTOMARCO_BIN_DIR");
    return QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("bin") : dir) +
           QStringLiteral("/fotomarco-encode");
}

// The exit status; -1 when the tool did not end normally within a minute.
inline int run(const QStringList& args)
{
    QProcess p;
    p.start(path(), args);
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace encodetool
