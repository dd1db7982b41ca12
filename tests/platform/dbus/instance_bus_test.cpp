// SPDX-License-Identifier: GPL-3.0-or-later
// The running instance on the session bus: the bus name made from the desktop id and the
// display session, requests reaching the owner, a second owner refused, separate buses
// and separate display sessions on one bus kept apart.

#include "platform/dbus/InstanceBus.h"

#include "PrivateBus.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/EventPump.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QRegularExpression>

#include <chrono>
#include <future>
#include <utility>

using platform::InstanceBus;
using platform::RequestResult;

namespace {

// The D-Bus rules for a well-known name: 2+ elements of [A-Za-z0-9_-], none empty or
// starting with a digit, at most 255 bytes.
bool esNombreDeBusValido(const QString& nombre)
{
    static const QRegularExpression regla(
        QRegularExpression::anchoredPattern(R"([A-Za-z_-][A-Za-z0-9_-]*(\.[A-Za-z_-][A-Za-z0-9_-]*)+)"));
    return nombre.size() <= 255 && regla.match(nombre).hasMatch();
}

// The caller is another process in real use: here another thread, so that the owner's
// thread (this one) can answer.
RequestResult pedir(QDBusConnection conexion, const QString& nombre, const QString& metodo,
                    QString* detalle = nullptr)
{
    auto respuesta = std::async(std::launch::async, [=] {
        QString d;
        const RequestResult r = platform::requestFromRunningInstance(conexion, nombre, metodo, &d);
        return std::make_pair(r, d);
    });
    testkit::pumpUntil(
        [&] { return respuesta.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000);
    const auto [r, d] = respuesta.get();
    if (detalle)
        *detalle = d;
    return r;
}

} // namespace

TEST(InstanceBusName, IsTheDesktopIdAndTheDisplaySession)
{
    const struct {
        const char* sessionId;
        const char* wayland;
        const char* x11;
        const char* element;
    } cases[] = {
        {"3", "wayland-0", ":0", "s3"}, // a login session names itself first
        {"c2.x", "", ":0", "sc2_x"},
        {"", "wayland-1", ":0", "wl_wayland_1"}, // Xwayland's display is the Wayland one's
        {"", "/run/user/1000/wayland-0", "", "wl__run_user_1000_wayland_0"},
        {"", "", ":1", "x11_1"},
        {"", "", "localhost:10.0", "x11_localhost_10_0"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        testkit::EnvironmentGuard env;
        env.set("XDG_SESSION_ID", c.sessionId);
        env.set("WAYLAND_DISPLAY", c.wayland);
        env.set("DISPLAY", c.x11);
        const QString element = platform::displaySessionElement();
        EXPECT_EQ(element.toStdString(), c.element) << c.sessionId << "/" << c.wayland << "/" << c.x11;
        const QString name = platform::instanceBusName(QStringLiteral("org.example.foto-marco"), element);
        EXPECT_TRUE(esNombreDeBusValido(name)) << name.toStdString();
    }
    EXPECT_EQ(platform::instanceBusName(QStringLiteral("org.example.fotomarco"), QStringLiteral("x11_0")),
              QStringLiteral("org.example.fotomarco.x11_0"));
    EXPECT_EQ(platform::instanceBusName(QStringLiteral("org.example.fotomarco"), {}),
              QStringLiteral("org.example.fotomarco"));
    // Never longer than a bus name may be.
    const QString longId = QStringLiteral("org.") + QString(240, u'a');
    EXPECT_TRUE(
        esNombreDeBusValido(platform::instanceBusName(longId, QStringLiteral("x11_") + QString(40, u'9'))));
    // A '-' is fine in a bus name, not in an object path or an interface.
    EXPECT_EQ(platform::instanceObjectPath(QStringLiteral("org.example.foto-marco.x11_0")),
              QStringLiteral("/org/example/foto_marco/x11_0"));
    EXPECT_EQ(platform::instanceInterface(QStringLiteral("org.example.foto-marco.x11_0")),
              QStringLiteral("org.example.foto_marco.x11_0"));
}

TEST(InstanceBus, TwoDisplaySessionsOnOneBusEachHaveTheirInstance)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    const QString id = QStringLiteral("org.example.foto-marco");
    const QString first = platform::instanceBusName(id, QStringLiteral("x11_0"));
    const QString second = platform::instanceBusName(id, QStringLiteral("x11_1"));
    InstanceBus a(bus.connect(), first, {QStringLiteral("Capturar")});
    InstanceBus b(bus.connect(), second, {QStringLiteral("Capturar")});
    EXPECT_EQ(a.claim(), InstanceBus::Claim::Owned);
    EXPECT_EQ(b.claim(), InstanceBus::Claim::Owned);
    int toA = 0, toB = 0;
    QObject::connect(&a, &InstanceBus::requested, [&] { ++toA; });
    QObject::connect(&b, &InstanceBus::requested, [&] { ++toB; });
    EXPECT_EQ(pedir(bus.connect(), second, QStringLiteral("Capturar")), RequestResult::Done);
    ASSERT_TRUE(testkit::pumpUntil([&] { return toB == 1; }));
    EXPECT_EQ(toA, 0);

    QStringList running = platform::runningInstances(bus.connect(), id);
    running.sort();
    EXPECT_EQ(running, (QStringList{first, second}));
    b.release();
    EXPECT_EQ(platform::runningInstances(bus.connect(), id), QStringList{first});
    EXPECT_TRUE(platform::runningInstances(bus.connect(), QStringLiteral("org.example.otro")).isEmpty());
}

TEST(InstanceBus, RequestsReachTheOwnerAndASecondClaimIsRefused)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    const QString nombre = QStringLiteral("org.example.prueba.Fotomarco");
    QDBusConnection cliente = bus.connect();

    // Nobody owns the name yet.
    EXPECT_EQ(pedir(cliente, nombre, QStringLiteral("Capturar")), RequestResult::NoInstance);

    InstanceBus primera(bus.connect(), nombre, {QStringLiteral("Capturar"), QStringLiteral("Mostrar")});
    ASSERT_EQ(primera.claim(), InstanceBus::Claim::Owned);
    QStringList pedidos;
    QObject::connect(&primera, &InstanceBus::requested, [&](const QString& m) { pedidos.append(m); });

    InstanceBus segunda(bus.connect(), nombre, {QStringLiteral("Capturar"), QStringLiteral("Mostrar")});
    EXPECT_EQ(segunda.claim(), InstanceBus::Claim::AlreadyRunning);

    EXPECT_EQ(pedir(cliente, nombre, QStringLiteral("Capturar")), RequestResult::Done);
    EXPECT_EQ(pedir(cliente, nombre, QStringLiteral("Mostrar")), RequestResult::Done);
    QString detalle;
    EXPECT_EQ(pedir(cliente, nombre, QStringLiteral("Borrar"), &detalle), RequestResult::Failed);
    EXPECT_TRUE(detalle.contains(QStringLiteral("Borrar"))) << detalle.toStdString();
    // Requests arrive in order, on the owner's thread, once the event loop runs.
    ASSERT_TRUE(testkit::pumpUntil([&] { return pedidos.size() >= 2; }));
    EXPECT_EQ(pedidos, (QStringList{QStringLiteral("Capturar"), QStringLiteral("Mostrar")}));
    EXPECT_EQ(segunda.claim(), InstanceBus::Claim::AlreadyRunning);
}

TEST(InstanceBus, TheNameIsFreeAgainWhenTheOwnerEnds)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    const QString nombre = QStringLiteral("org.example.prueba.Fotomarco");
    QDBusConnection cliente = bus.connect();
    {
        InstanceBus primera(bus.connect(), nombre, {QStringLiteral("Capturar")});
        ASSERT_EQ(primera.claim(), InstanceBus::Claim::Owned);
        // Given up while the program is still ending.
        primera.release();
        EXPECT_EQ(pedir(cliente, nombre, QStringLiteral("Capturar")), RequestResult::NoInstance);
        InstanceBus siguiente(bus.connect(), nombre, {QStringLiteral("Capturar")});
        EXPECT_EQ(siguiente.claim(), InstanceBus::Claim::Owned);
    }
    EXPECT_EQ(pedir(cliente, nombre, QStringLiteral("Capturar")), RequestResult::NoInstance);
    InstanceBus otra(bus.connect(), nombre, {QStringLiteral("Capturar")});
    EXPECT_EQ(otra.claim(), InstanceBus::Claim::Owned);
}

TEST(InstanceBus, TwoBusesAreIndependentAndNoBusRunsAlone)
{
    PrivateBus a, b;
    ASSERT_TRUE(a.isUp() && b.isUp());
    const QString nombre = QStringLiteral("org.example.prueba.Fotomarco");
    InstanceBus enA(a.connect(), nombre, {QStringLiteral("Capturar")});
    InstanceBus enB(b.connect(), nombre, {QStringLiteral("Capturar")});
    EXPECT_EQ(enA.claim(), InstanceBus::Claim::Owned);
    EXPECT_EQ(enB.claim(), InstanceBus::Claim::Owned);
    int pedidosA = 0, pedidosB = 0;
    QObject::connect(&enA, &InstanceBus::requested, [&] { ++pedidosA; });
    QObject::connect(&enB, &InstanceBus::requested, [&] { ++pedidosB; });
    EXPECT_EQ(pedir(b.connect(), nombre, QStringLiteral("Capturar")), RequestResult::Done);
    ASSERT_TRUE(testkit::pumpUntil([&] { return pedidosB == 1; }));
    EXPECT_EQ(pedidosA, 0);

    // A connection that never reached a bus: the program starts alone, a request fails.
    QDBusConnection ninguna = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                            QStringLiteral("sin-bus"));
    InstanceBus sola(ninguna, nombre, {QStringLiteral("Capturar")});
    EXPECT_EQ(sola.claim(), InstanceBus::Claim::NoBus);
    EXPECT_EQ(pedir(ninguna, nombre, QStringLiteral("Capturar")), RequestResult::NoBus);
    QDBusConnection::disconnectFromBus(QStringLiteral("sin-bus"));
}
