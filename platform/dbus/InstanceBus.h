// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One running instance per display session, reachable over the session D-Bus: the running
// program owns a well-known name and answers a few argument-less methods; a second
// process (fotomarco --capturar, or a second start) calls them and ends. Where every
// login of a user shares one session bus, the name tells the display sessions apart.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

// Qt's forms of InstanceName.h: the display session element, the instance's name.
QString displaySessionElement();
QString instanceBusName(const QString& desktopId, const QString& sessionElement);
// The instances of desktopId running on the bus, any display session.
QStringList runningInstances(QDBusConnection connection, const QString& desktopId);
// The object path and interface used under that name.
QString instanceObjectPath(const QString& busName);
QString instanceInterface(const QString& busName);

class InstanceBus : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        Owned,          // this process is the running instance now
        AlreadyRunning, // another process owns the name
        NoBus,          // no session bus: every process runs on its own
    };

    // methods: the names a caller may ask for; fixed for the object's life.
    InstanceBus(QDBusConnection connection, QString busName, QStringList methods, QObject* parent = nullptr);
    ~InstanceBus() override;

    // Serves the methods, then asks for the name (so a caller that sees the name finds
    // the methods too).
    Claim claim();
    // Gives the name up (the program is ending): a new start then runs on its own.
    void release();
    const QString& busName() const noexcept { return busName_; }

signals:
    // A caller asked for one of the methods; emitted on this object's thread after the
    // caller got its answer, so a long action never times the caller out.
    void requested(const QString& method);

private:
    class Node;
    QDBusConnection connection_;
    QString busName_;
    std::unique_ptr<Node> node_;
    bool registered_ = false;
};

enum class RequestResult {
    Done,       // the running instance took the request
    NoInstance, // nobody owns the name
    NoBus,      // no session bus
    Failed,     // the instance did not answer or refused; see detail
};

// Calls method on the instance owning busName; waits at most timeoutMs for the answer.
RequestResult requestFromRunningInstance(QDBusConnection connection, const QString& busName,
                                         const QString& method, QString* detail = nullptr,
                                         int timeoutMs = 5000);

} // namespace platform
