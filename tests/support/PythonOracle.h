// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs a short Pillow program on a file with Debian's own Python, which has Pillow.

#include <QProcess>
#include <QString>

namespace oracle {

// The program's output, trimmed; "error: ..." when it failed.
inline QString pillow(const QString& program, const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), program, path});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("error: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace oracle
