// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A private D-Bus session bus for one test (dbus-daemon with tests/support/private_bus.conf:
// nothing is started on demand).

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

class PrivateBus {
public:
    PrivateBus()
    {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments(
            {QStringLiteral("--config-file=" FOTOMARCO_SOURCE_DIR "/tests/support/private_bus.conf"),
             QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        daemon_.setProcessChannelMode(QProcess::SeparateChannels);
        daemon_.start();
        if (daemon_.waitForStarted(5000) && daemon_.waitForReadyRead(5000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isUp() const { return !address_.isEmpty(); }
    const QString& address() const { return address_; }

    // A new connection to this bus (each one a separate client with its own unique name).
    QDBusConnection connect()
    {
        const QString name =
            QStringLiteral("prueba-%1-%2").arg(reinterpret_cast<quintptr>(this)).arg(names_.size());
        names_.append(name);
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};
