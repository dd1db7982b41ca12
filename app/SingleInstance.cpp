// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SingleInstance.h"

#include "app/MainWindow.h"
#include "app/ProgramInfo.h"
#include "platform/HotKey.h"
#include "platform/dbus/InstanceBus.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <cstdio>

namespace {

// Sent by claimInstance, listed by instanceMethods and matched in serveRequests; it stands outside
// kRequests because no StartAction asks for it.
const QString kShowMethod = QStringLiteral("Mostrar");

// What each request option does in the running program: one line each.
struct Request {
    StartAction action;
    void (*serve)(MainWindow&);
};
// instanceMethods and serveRequests both walk this table, so a new row is published and served
// together. The lambdas must stay captureless to convert to the plain function pointer in Request.
const Request kRequests[] = {
    {StartAction::Capture, [](MainWindow& v) { v.captureHotKeyPressed(platform::HotKey::defaultId); }},
    {StartAction::Record, [](MainWindow& v) { v.recordHotKeyPressed(platform::HotKey::recordId); }},
};

void say(const QString& line)
{
    std::fprintf(stderr, "fotomarco: %s\n", qUtf8Printable(line));
    std::fflush(stderr);
}

} // namespace

QString instanceName()
{
    const QString id = QString::fromUtf8(program::desktopId);
    const QString session = platform::displaySessionElement();
    // The session element is part of the bus name, so without one the name cannot be built for a
    // particular window.
    if (session.isEmpty()) {
        // Asked from outside any display session: the one program running, if one is.
        const QStringList running = platform::runningInstances(QDBusConnection::sessionBus(), id);
        // With two or more programs running there is no telling which one is meant, so the choice
        // falls through to the name built from the empty session, as it does with none.
        if (running.size() == 1)
            return running.front();
    }
    return platform::instanceBusName(id, session);
}

QStringList instanceMethods()
{
    QStringList methods{kShowMethod};
    for (const Request& p : kRequests)
        methods.append(QString::fromLatin1(remoteMethod(p.action)));
    return methods;
}

// The exit code is 0 just for Done; the three failures each print their own line and share the 1
// at the end.
int askRunningInstance(StartAction action)
{
    QString detail;
    switch (platform::requestFromRunningInstance(QDBusConnection::sessionBus(), instanceName(),
                                                 QString::fromLatin1(remoteMethod(action)), &detail)) {
    case platform::RequestResult::Done:
        return 0;
    case platform::RequestResult::NoInstance:
        say(QCoreApplication::translate(
            "SingleInstance", "no hay ninguna ventana de Fotomarco abierta en esta sesión; ábrala primero."));
        break;
    case platform::RequestResult::NoBus:
        say(QCoreApplication::translate("SingleInstance",
                                        "no hay bus de sesión D-Bus para llegar a la ventana de Fotomarco."));
        break;
    case platform::RequestResult::Failed:
        say(QCoreApplication::translate("SingleInstance", "la ventana de Fotomarco no respondió (%1).")
                .arg(detail));
        break;
    }
    return 1;
}

std::optional<int> claimInstance(platform::InstanceBus& bus)
{
    // The second try covers a running program that ended between our two questions.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Any answer but AlreadyRunning lets this process go on, a missing bus included.
        if (bus.claim() != platform::InstanceBus::Claim::AlreadyRunning)
            return std::nullopt;
        QString detail;
        const auto r = platform::requestFromRunningInstance(QDBusConnection::sessionBus(), bus.busName(),
                                                            kShowMethod, &detail);
        if (r == platform::RequestResult::Done)
            return 0;
        // NoInstance alone leads to another claim, since the name's owner has gone. Any other
        // failure means an owner that did not answer, and starting beside it would break the
        // one-per-session rule.
        if (r != platform::RequestResult::NoInstance) {
            say(QCoreApplication::translate(
                    "SingleInstance", "ya hay una ventana de Fotomarco abierta, pero no respondió (%1).")
                    .arg(detail));
            return 1;
        }
    }
    // Reached when both tries met an owner that vanished before it could be asked: the program
    // starts without the name.
    return std::nullopt;
}

void serveRequests(platform::InstanceBus& bus, MainWindow& window)
{
    // The window is the connection's context object, so Qt drops the connection when the window is
    // destroyed and the captured reference is not used after that. A method found in neither place
    // is ignored.
    QObject::connect(&bus, &platform::InstanceBus::requested, &window, [&window](const QString& method) {
        if (method == kShowMethod) {
            window.bringToFront();
            return;
        }
        for (const Request& p : kRequests) {
            if (method == QLatin1String(remoteMethod(p.action)))
                p.serve(window);
        }
    });
}
