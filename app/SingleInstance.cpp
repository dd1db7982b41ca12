// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SingleInstance.h"

#include "app/MainWindow.h"
#include "app/ProgramInfo.h"
#include "platform/HotKey.h"
#include "platform/dbus/InstanceBus.h"

#include <QDBusConnection>

#include <cstdio>

namespace {

const QString kMostrar = QStringLiteral("Mostrar");

// What each request option does in the running program: one line each.
struct Pedido {
    StartAction accion;
    void (*atender)(MainWindow&);
};
const Pedido kPedidos[] = {
    {StartAction::Capture, [](MainWindow& v) { v.captureHotKeyPressed(platform::HotKey::defaultId); }},
    {StartAction::Record, [](MainWindow& v) { v.recordHotKeyPressed(platform::HotKey::recordId); }},
};

void decir(const QString& linea)
{
    std::fprintf(stderr, "fotomarco: %s\n", qUtf8Printable(linea));
    std::fflush(stderr);
}

} // namespace

QString instanceName()
{
    const QString id = QString::fromUtf8(program::desktopId);
    const QString session = platform::displaySessionElement();
    if (session.isEmpty()) {
        // Asked from outside any display session: the one program running, if one is.
        const QStringList running = platform::runningInstances(QDBusConnection::sessionBus(), id);
        if (running.size() == 1)
            return running.front();
    }
    return platform::instanceBusName(id, session);
}

QStringList instanceMethods()
{
    QStringList metodos{kMostrar};
    for (const Pedido& p : kPedidos)
        metodos.append(QString::fromLatin1(remoteMethod(p.accion)));
    return metodos;
}

int askRunningInstance(StartAction accion)
{
    QString detalle;
    switch (platform::requestFromRunningInstance(QDBusConnection::sessionBus(), instanceName(),
                                                 QString::fromLatin1(remoteMethod(accion)), &detalle)) {
    case platform::RequestResult::Done:
        return 0;
    case platform::RequestResult::NoInstance:
        decir(QStringLiteral("no hay ninguna ventana de Fotomarco abierta en esta sesión; ábrala primero."));
        break;
    case platform::RequestResult::NoBus:
        decir(QStringLiteral("no hay bus de sesión D-Bus para llegar a la ventana de Fotomarco."));
        break;
    case platform::RequestResult::Failed:
        decir(QStringLiteral("la ventana de Fotomarco no respondió (%1).").arg(detalle));
        break;
    }
    return 1;
}

std::optional<int> claimInstance(platform::InstanceBus& bus)
{
    // The second try covers a running program that ended between our two questions.
    for (int intento = 0; intento < 2; ++intento) {
        if (bus.claim() != platform::InstanceBus::Claim::AlreadyRunning)
            return std::nullopt;
        QString detalle;
        const auto r = platform::requestFromRunningInstance(QDBusConnection::sessionBus(), bus.busName(),
                                                            kMostrar, &detalle);
        if (r == platform::RequestResult::Done)
            return 0;
        if (r != platform::RequestResult::NoInstance) {
            decir(QStringLiteral("ya hay una ventana de Fotomarco abierta, pero no respondió (%1).")
                      .arg(detalle));
            return 1;
        }
    }
    return std::nullopt;
}

void serveRequests(platform::InstanceBus& bus, MainWindow& ventana)
{
    QObject::connect(&bus, &platform::InstanceBus::requested, &ventana, [&ventana](const QString& metodo) {
        if (metodo == kMostrar) {
            ventana.bringToFront();
            return;
        }
        for (const Pedido& p : kPedidos) {
            if (metodo == QLatin1String(remoteMethod(p.accion)))
                p.atender(ventana);
        }
    });
}
