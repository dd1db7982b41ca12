// SPDX-License-Identifier: GPL-3.0-or-later
// CTRL+F12 through the desktop portal's GlobalShortcuts interface, against a stand-in
// portal (portal_standin.py) on a private bus: KWin and GNOME Shell do not run here.

#include "platform/wayland/PortalHotKey.h"

#include "PrivateBus.h"
#include "tests/support/EventPump.h"
#include "wayland/PortalStandIn.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QGuiApplication>

#include <vector>

using platform::HotKeyStatus;
using platform::PortalHotKey;

namespace {

// Asks the stand-in to report a press of the shortcut id.
void pulsar(QDBusConnection& conexion, const QString& id)
{
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.example.PortalStandIn"), QStringLiteral("Press"));
    m << id;
    conexion.call(m);
}

} // namespace

TEST(PortalHotKey, BindsCtrlF12AndTheDesktopsActivationPressesTheKey)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    StandIn portal(bus);
    ASSERT_TRUE(portal.ready()) << portal.lines().toStdString();

    const QString idAnterior = QGuiApplication::desktopFileName();
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.prueba"));
    PortalHotKey hotKey(bus.connect());
    std::vector<int> pulsadas;
    QObject::connect(&hotKey, &platform::HotKey::pressed, [&](int id) { pulsadas.push_back(id); });
    int fallos = 0;
    QObject::connect(&hotKey, &platform::HotKey::registrationFailed, [&] { ++fallos; });

    EXPECT_EQ(hotKey.registerHotKey(), HotKeyStatus::Registered);
    QGuiApplication::setDesktopFileName(idAnterior);
    EXPECT_TRUE(hotKey.isRegistered());
    ASSERT_TRUE(testkit::pumpUntil([&] { return portal.has(QStringLiteral("bound capturar CTRL+F12|")); }))
        << portal.lines().toStdString();
    EXPECT_TRUE(portal.has(QStringLiteral("bound capturar CTRL+F12|Capturar con Fotomarco")));
    // The desktop id was told first, so the desktop keeps the shortcut under our name.
    EXPECT_TRUE(portal.lines().startsWith(QStringLiteral("ready\nregistered org.example.prueba\nget ")))
        << portal.lines().toStdString();

    QDBusConnection prueba = bus.connect();
    // Only our shortcut counts; let the binding's answer arrive first.
    ASSERT_TRUE(testkit::pumpUntil([&] {
        pulsar(prueba, QStringLiteral("capturar"));
        return !pulsadas.empty();
    }));
    testkit::pumpFor(300); // the presses still on their way
    pulsadas.clear();
    pulsar(prueba, QStringLiteral("otro"));
    pulsar(prueba, QStringLiteral("capturar"));
    ASSERT_TRUE(testkit::pumpUntil([&] { return !pulsadas.empty(); }));
    testkit::pumpFor(200);
    EXPECT_EQ(pulsadas, std::vector<int>{platform::HotKey::defaultId});

    // Registering again keeps the session and takes the new identifier.
    EXPECT_EQ(hotKey.registerHotKey(501), HotKeyStatus::Registered);
    pulsadas.clear();
    pulsar(prueba, QStringLiteral("capturar"));
    ASSERT_TRUE(testkit::pumpUntil([&] { return !pulsadas.empty(); }));
    EXPECT_EQ(pulsadas.front(), 501);

    // Unregistering closes the portal session; presses no longer count.
    hotKey.unregisterHotKey();
    EXPECT_FALSE(hotKey.isRegistered());
    ASSERT_TRUE(testkit::pumpUntil([&] { return portal.has(QStringLiteral("closed ")); }));
    pulsadas.clear();
    pulsar(prueba, QStringLiteral("capturar"));
    testkit::pumpFor(300);
    EXPECT_TRUE(pulsadas.empty());
    EXPECT_EQ(fallos, 0);
}

TEST(PortalHotKey, WithoutTheInterfaceOrThePortalTheKeyIsBoundInTheDesktop)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    {
        // No portal on the bus at all (nothing is started on demand there).
        PortalHotKey hotKey(bus.connect());
        EXPECT_EQ(hotKey.registerHotKey(), HotKeyStatus::BindInDesktop);
        EXPECT_FALSE(hotKey.isRegistered());
    }
    StandIn portal(bus, {QStringLiteral("--no-shortcuts")});
    ASSERT_TRUE(portal.ready()) << portal.lines().toStdString();
    PortalHotKey hotKey(bus.connect());
    EXPECT_FALSE(platform::portalOffersGlobalShortcuts(bus.connect()));
    EXPECT_EQ(hotKey.registerHotKey(), HotKeyStatus::BindInDesktop);
    EXPECT_FALSE(hotKey.isRegistered());
    // Registering again (each always-on-top change does) does not ask the bus again.
    EXPECT_EQ(hotKey.registerHotKey(), HotKeyStatus::BindInDesktop);
    testkit::pumpUntil([&] { return portal.has(QStringLiteral("never")); }, 300);
    EXPECT_EQ(portal.lines().count(QStringLiteral("get org.freedesktop.portal.GlobalShortcuts version")), 2)
        << portal.lines().toStdString(); // once by portalOffersGlobalShortcuts above, once here
}

TEST(PortalHotKey, ARefusalAfterRegistrationIsReported)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    StandIn portal(bus, {QStringLiteral("--refuse")});
    ASSERT_TRUE(portal.ready()) << portal.lines().toStdString();
    PortalHotKey hotKey(bus.connect());
    std::vector<HotKeyStatus> fallos;
    QObject::connect(&hotKey, &platform::HotKey::registrationFailed,
                     [&](HotKeyStatus s) { fallos.push_back(s); });
    EXPECT_EQ(hotKey.registerHotKey(), HotKeyStatus::Registered);
    ASSERT_TRUE(testkit::pumpUntil([&] { return !fallos.empty(); })) << portal.lines().toStdString();
    EXPECT_EQ(fallos, std::vector<HotKeyStatus>{HotKeyStatus::BindInDesktop});
    EXPECT_FALSE(hotKey.isRegistered());
    // The refused session is closed, not left behind.
    EXPECT_TRUE(testkit::pumpUntil([&] { return portal.has(QStringLiteral("closed ")); }));
}

TEST(PortalHotKey, TheRecordingKeyIsAShortcutOfItsOwnThatPressesOnlyItsId)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    StandIn portal(bus);
    ASSERT_TRUE(portal.ready()) << portal.lines().toStdString();
    PortalHotKey hotKey(bus.connect(), platform::HotKeyCombination::ControlShiftF12);
    EXPECT_STREQ(hotKey.shortcutId(), "grabar");
    std::vector<int> pulsadas;
    QObject::connect(&hotKey, &platform::HotKey::pressed, [&](int id) { pulsadas.push_back(id); });

    // As the program has it (main sets the desktop id): the portal learns it first.
    const QString formerId = QGuiApplication::desktopFileName();
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.prueba"));
    EXPECT_EQ(hotKey.registerHotKey(platform::HotKey::recordId), HotKeyStatus::Registered);
    QGuiApplication::setDesktopFileName(formerId);
    ASSERT_TRUE(testkit::pumpUntil([&] {
        return portal.has(QStringLiteral("bound grabar CTRL+SHIFT+F12|Grabar GIF animado con Fotomarco"));
    })) << portal.lines().toStdString();
    EXPECT_FALSE(portal.has(QStringLiteral("bound capturar")));

    QDBusConnection prueba = bus.connect();
    ASSERT_TRUE(testkit::pumpUntil([&] {
        pulsar(prueba, QStringLiteral("grabar"));
        return !pulsadas.empty();
    })) << portal.lines().toStdString();
    testkit::pumpFor(300);
    pulsadas.clear();
    pulsar(prueba, QStringLiteral("capturar")); // the capture key's shortcut: not ours
    pulsar(prueba, QStringLiteral("grabar"));
    ASSERT_TRUE(testkit::pumpUntil([&] { return !pulsadas.empty(); }));
    testkit::pumpFor(200);
    EXPECT_EQ(pulsadas, std::vector<int>{platform::HotKey::recordId});
}

TEST(PortalHotKey, UnregisteringBeforeThePortalAnswersClosesTheSessionOnceItComes)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    StandIn portal(bus);
    ASSERT_TRUE(portal.ready()) << portal.lines().toStdString();
    PortalHotKey hotKey(bus.connect());
    EXPECT_EQ(hotKey.registerHotKey(), HotKeyStatus::Registered);
    // At once: the portal has not answered CreateSession yet.
    hotKey.unregisterHotKey();
    EXPECT_FALSE(hotKey.isRegistered());
    ASSERT_TRUE(testkit::pumpUntil([&] { return portal.has(QStringLiteral("session ")); }))
        << portal.lines().toStdString();
    EXPECT_TRUE(testkit::pumpUntil([&] { return portal.has(QStringLiteral("closed ")); }))
        << "the session made after the unregister stays open: " << portal.lines().toStdString();
    EXPECT_FALSE(portal.has(QStringLiteral("bound ")));
}

TEST(PortalHotKey, AfterARefusalRegisteringAgainAsksTheDesktopNothing)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    StandIn portal(bus, {QStringLiteral("--refuse")});
    ASSERT_TRUE(portal.ready()) << portal.lines().toStdString();
    PortalHotKey hotKey(bus.connect());
    int fallos = 0;
    QObject::connect(&hotKey, &platform::HotKey::registrationFailed, [&] { ++fallos; });
    EXPECT_EQ(hotKey.registerHotKey(), HotKeyStatus::Registered);
    ASSERT_TRUE(testkit::pumpUntil([&] { return fallos > 0; })) << portal.lines().toStdString();

    // Each "Siempre arriba" change registers again: the answer is known already.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(hotKey.registerHotKey(), HotKeyStatus::BindInDesktop);
    EXPECT_FALSE(hotKey.isRegistered());
    testkit::pumpFor(500);
    portal.has(QStringLiteral("never")); // reads what came
    EXPECT_EQ(portal.lines().count(QStringLiteral("\nbound ")), 1) << portal.lines().toStdString();
    EXPECT_EQ(portal.lines().count(QStringLiteral("\nsession ")), 1) << portal.lines().toStdString();
    EXPECT_EQ(portal.lines().count(QStringLiteral("\nget ")), 1) << portal.lines().toStdString();
    EXPECT_EQ(fallos, 1);
}
