// SPDX-License-Identifier: GPL-3.0-or-later
// The running instance on the session bus: the bus name made from any web host, requests
// reaching the owner, a second owner refused, separate buses kept apart.

#include "platform/dbus/InstanceBus.h"

#include "PrivateBus.h"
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

TEST(InstanceBusName, IsTheHostReversedAndAlwaysAValidName)
{
    const struct {
        const char* host;
        const char* nombre;
    } casos[] = {
        {"example.org", "org.example.Fotomarco"},
        {"fotomarco.example.org", "org.example.fotomarco.Fotomarco"},
        {"www.Example.ORG", "org.example.Fotomarco"},
        {"https://user@mi-sitio.com.ar:8080/fotomarco", "ar.com.mi_sitio.Fotomarco"},
        {"3d.example.org.", "org.example._3d.Fotomarco"},
        {"..a..b..", "b.a.Fotomarco"},
        {"", "local.Fotomarco"},
        {"ñandú.com", "com.__and__.Fotomarco"}, // UTF-8 bytes
        {"localhost", "localhost.Fotomarco"},
    };
    for (const auto& c : casos) {
        const QString nombre = platform::instanceBusName(c.host);
        EXPECT_EQ(nombre.toStdString(), c.nombre) << c.host;
        EXPECT_TRUE(esNombreDeBusValido(nombre)) << c.host;
    }
    // A host too long for a bus name loses its deepest labels, never the ending.
    const std::string largo = std::string(200, 'a') + "." + std::string(100, 'b') + ".org";
    const QString nombre = platform::instanceBusName(largo);
    EXPECT_TRUE(esNombreDeBusValido(nombre)) << nombre.toStdString();
    EXPECT_EQ(nombre, QStringLiteral("org.") + QString(100, u'b') + QStringLiteral(".Fotomarco"));
    EXPECT_EQ(platform::instanceObjectPath(QStringLiteral("org.example.Fotomarco")),
              QStringLiteral("/org/example/Fotomarco"));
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
