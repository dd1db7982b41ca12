// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The stand-in desktop portal (portal_standin.py) on a private bus, for the portal tests:
// KWin and GNOME Shell do not run here.

#include "PrivateBus.h"
#include "tests/support/EventPump.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The stand-in portal on a private bus; its output lines tell what it was asked.
class StandIn {
public:
    explicit StandIn(PrivateBus& bus, QStringList options = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(
            QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(FOTOMARCO_SOURCE_DIR "/tests/platform/wayland/portal_standin.py")} +
                options);
        ready_ = testkit::pumpUntil([this] { return has(QStringLiteral("ready")); }, 15000);
    }
    ~StandIn()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }

    bool ready() const { return ready_; }
    // True when a line starting with prefix has come.
    bool has(const QString& prefix)
    {
        lines_ += QString::fromUtf8(process_.readAllStandardOutput());
        for (const QString& l : lines_.split(u'\n')) {
            if (l.startsWith(prefix))
                return true;
        }
        return false;
    }
    const QString& lines() const { return lines_; }

private:
    QProcess process_;
    QString lines_;
    bool ready_ = false;
};
