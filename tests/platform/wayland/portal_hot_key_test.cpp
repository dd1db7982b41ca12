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

#include <set>
#include <vector>

using platform::HotKeyStatus;
using platform::PortalHotKey;

namespace {

// Asks the stand-in to report a press of the shortcut id.
void press(QDBusConnection& connection, const QString& id)
{
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.example.PortalStandIn"), QStringLiteral("Press"));
    m << id;
    connection.call(m);
}

} // namespace

TEST(PortalHotKey, BindsCtrlF12AndTheDesktopsActivationPressesTheKey)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    StandIn portal(bus);
    ASSERT_TRUE(portal.ready()) << portal.lines().toStdString();

    // The desktop file name belongs to the whole application, so it is changed only around
    // registerHotKey() and put back for the other tests.
    const QString previousId = QGuiApplication::desktopFileName();
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.tester"));
    PortalHotKey hotKey(bus.connect());
    std::vector<int> presses;
    QObject::connect(&hotKey, &platform::HotKey::pressed, [&](int id) { presses.push_back(id); });
    int failures = 0;
    QObject::connect(&hotKey, &platform::HotKey::registrationFailed, [&] { ++failures; });

    // Registered only says that the request is under way; what the portal decides comes later,
    // through the event loop.
    EXPECT_EQ(hotKey.registerHotKey(), HotKeyStatus::Registered);
    QGuiApplication::setDesktopFileName(previousId);
    EXPECT_TRUE(hotKey.isRegistered());
    // has() compares the start of each line, so this waits for the shortcut and its trigger alone.
    // A wrong description then fails at the next check instead of running into the timeout.
    ASSERT_TRUE(testkit::pumpUntil([&] { return portal.has(QStringLiteral("bound capturar CTRL+F12|")); }))
        << portal.lines().toStdString();
    EXPECT_TRUE(portal.has(QStringLiteral("bound capturar CTRL+F12|Capturar con Fotomarco")));
    // The desktop id was told first, so the desktop keeps the shortcut under our name.
    EXPECT_TRUE(portal.lines().startsWith(QStringLiteral("ready\nregistered org.example.tester\nget ")))
        << portal.lines().toStdString();

    QDBusConnection tester = bus.connect();
    // Only our shortcut counts; let the binding's answer arrive first.
    ASSERT_TRUE(testkit::pumpUntil([&] {
        // A press made before the binding is complete may be lost, so every turn of the wait sends
        // another one. Several can therefore arrive, and they are drained and cleared below before
        // anything is counted.
        press(tester, QStringLiteral("capturar"));
        return !presses.empty();
    }));
    testkit::pumpFor(300); // the presses still on their way
    presses.clear();
    // The foreign shortcut is pressed first: if it counted, its press would be in the list by the
    // time ours has come.
    press(tester, QStringLiteral("otro"));
    press(tester, QStringLiteral("capturar"));
    ASSERT_TRUE(testkit::pumpUntil([&] { return !presses.empty(); }));
    // The wait above ends at the first press; this one leaves time for a surplus press to show up.
    testkit::pumpFor(200);
    EXPECT_EQ(presses, std::vector<int>{platform::HotKey::defaultId});

    // Registering again keeps the session and takes the new identifier.
    EXPECT_EQ(hotKey.registerHotKey(501), HotKeyStatus::Registered);
    // The list is emptied so that front() is a press made under the new identifier.
    presses.clear();
    press(tester, QStringLiteral("capturar"));
    ASSERT_TRUE(testkit::pumpUntil([&] { return !presses.empty(); }));
    EXPECT_EQ(presses.front(), 501);

    // Unregistering closes the portal session; presses no longer count.
    hotKey.unregisterHotKey();
    EXPECT_FALSE(hotKey.isRegistered());
    ASSERT_TRUE(testkit::pumpUntil([&] { return portal.has(QStringLiteral("closed ")); }));
    presses.clear();
    press(tester, QStringLiteral("capturar"));
    // That nothing happens can only be shown by waiting a fixed time and finding the list still
    // empty.
    testkit::pumpFor(300);
    EXPECT_TRUE(presses.empty());
    EXPECT_EQ(failures, 0);
}

TEST(PortalHotKey, WithoutTheInterfaceOrThePortalTheKeyIsBoundInTheDesktop)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    {
        // No portal on the bus at all (nothing is started on demand there).
        PortalHotKey hotKey(bus.connect());
        // With nobody to ask, the answer comes from the call itself and not through
        // registrationFailed later.
        EXPECT_EQ(hotKey.registerHotKey(), HotKeyStatus::BindInDesktop);
        EXPECT_FALSE(hotKey.isRegistered());
    }
    StandIn portal(bus, {QStringLiteral("--no-shortcuts")});
    ASSERT_TRUE(portal.ready()) << portal.lines().toStdString();
    PortalHotKey hotKey(bus.connect());
    // This check reads the interface's version from the portal, which is the first of the two
    // reads counted below.
    EXPECT_FALSE(platform::portalOffersGlobalShortcuts(bus.connect()));
    EXPECT_EQ(hotKey.registerHotKey(), HotKeyStatus::BindInDesktop);
    EXPECT_FALSE(hotKey.isRegistered());
    // Registering again (each always-on-top change does) does not ask the bus again.
    EXPECT_EQ(hotKey.registerHotKey(), HotKeyStatus::BindInDesktop);
    // No line is expected to start with this word, so the wait runs its full 300 ms. Its use is
    // that has() keeps collecting output, so that a late read would be in lines() when they are
    // counted; the result is ignored on purpose.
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
    std::vector<HotKeyStatus> failures;
    QObject::connect(&hotKey, &platform::HotKey::registrationFailed,
                     [&](HotKeyStatus s) { failures.push_back(s); });
    EXPECT_EQ(hotKey.registerHotKey(), HotKeyStatus::Registered);
    ASSERT_TRUE(testkit::pumpUntil([&] { return !failures.empty(); })) << portal.lines().toStdString();
    // Comparing the whole list also shows that the refusal is reported once and not again.
    EXPECT_EQ(failures, std::vector<HotKeyStatus>{HotKeyStatus::BindInDesktop});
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
    // The combination decides which shortcut the object stands for, and with it the id and the
    // description the portal is given.
    PortalHotKey hotKey(bus.connect(), platform::HotKeyCombination::ControlShiftF12);
    EXPECT_STREQ(hotKey.shortcutId(), "grabar");
    std::vector<int> presses;
    QObject::connect(&hotKey, &platform::HotKey::pressed, [&](int id) { presses.push_back(id); });

    // As the program has it (main sets the desktop id): the portal learns it first.
    const QString formerId = QGuiApplication::desktopFileName();
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.tester"));
    EXPECT_EQ(hotKey.registerHotKey(platform::HotKey::recordId), HotKeyStatus::Registered);
    QGuiApplication::setDesktopFileName(formerId);
    ASSERT_TRUE(testkit::pumpUntil([&] {
        return portal.has(QStringLiteral("bound grabar CTRL+SHIFT+F12|Grabar GIF animado con Fotomarco"));
    })) << portal.lines().toStdString();
    // By now the line for this key's own shortcut has come, so a capture shortcut bound ahead of
    // it would have been read too.
    EXPECT_FALSE(portal.has(QStringLiteral("bound capturar")));

    QDBusConnection tester = bus.connect();
    ASSERT_TRUE(testkit::pumpUntil([&] {
        press(tester, QStringLiteral("grabar"));
        return !presses.empty();
    })) << portal.lines().toStdString();
    testkit::pumpFor(300);
    presses.clear();
    // As the other key's press goes first, it would stand ahead of ours in the list if it were
    // counted.
    press(tester, QStringLiteral("capturar")); // the capture key's shortcut: not ours
    press(tester, QStringLiteral("grabar"));
    ASSERT_TRUE(testkit::pumpUntil([&] { return !presses.empty(); }));
    testkit::pumpFor(200);
    EXPECT_EQ(presses, std::vector<int>{platform::HotKey::recordId});
}

TEST(PortalHotKey, UnregisteringBeforeThePortalAnswersClosesTheSessionOnceItComes)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    StandIn portal(bus);
    ASSERT_TRUE(portal.ready()) << portal.lines().toStdString();
    PortalHotKey hotKey(bus.connect());
    // No events are pumped between this and the unregistering, so the portal's answer cannot have
    // been handled in between.
    EXPECT_EQ(hotKey.registerHotKey(), HotKeyStatus::Registered);
    // At once: the portal has not answered CreateSession yet.
    hotKey.unregisterHotKey();
    EXPECT_FALSE(hotKey.isRegistered());
    ASSERT_TRUE(testkit::pumpUntil([&] { return portal.has(QStringLiteral("session ")); }))
        << portal.lines().toStdString();
    EXPECT_TRUE(testkit::pumpUntil([&] { return portal.has(QStringLiteral("closed ")); }))
        << "the session made after the unregister stays open: " << portal.lines().toStdString();
    // The late session is closed without a shortcut ever being bound in it.
    EXPECT_FALSE(portal.has(QStringLiteral("bound ")));
}

TEST(PortalHotKey, AfterARefusalRegisteringAgainAsksTheDesktopNothing)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    StandIn portal(bus, {QStringLiteral("--refuse")});
    ASSERT_TRUE(portal.ready()) << portal.lines().toStdString();
    PortalHotKey hotKey(bus.connect());
    int failures = 0;
    QObject::connect(&hotKey, &platform::HotKey::registrationFailed, [&] { ++failures; });
    EXPECT_EQ(hotKey.registerHotKey(), HotKeyStatus::Registered);
    // Waits until the refusal has reached the hot key; before that, registering again would not
    // yet have an answer to rely on.
    ASSERT_TRUE(testkit::pumpUntil([&] { return failures > 0; })) << portal.lines().toStdString();

    // Each "Siempre arriba" change registers again: the answer is known already.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(hotKey.registerHotKey(), HotKeyStatus::BindInDesktop);
    EXPECT_FALSE(hotKey.isRegistered());
    testkit::pumpFor(500);
    portal.has(QStringLiteral("never")); // reads what came
    // The leading line break counts only lines that begin with the word. The very first line would
    // escape it, but that one is "ready".
    EXPECT_EQ(portal.lines().count(QStringLiteral("\nbound ")), 1) << portal.lines().toStdString();
    EXPECT_EQ(portal.lines().count(QStringLiteral("\nsession ")), 1) << portal.lines().toStdString();
    EXPECT_EQ(portal.lines().count(QStringLiteral("\nget ")), 1) << portal.lines().toStdString();
    EXPECT_EQ(failures, 1);
}

TEST(PortalHotKey, APortalThatBindsAtSessionCreationIsNotAskedToBindAgain)
{
    // Plasma 5.27 binds the shortcuts CreateSession carries; its BindShortcuts would open
    // the system settings.
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    StandIn portal(bus, {QStringLiteral("--binds-at-creation")});
    ASSERT_TRUE(portal.ready()) << portal.lines().toStdString();
    PortalHotKey hotKey(bus.connect());
    std::vector<int> presses;
    QObject::connect(&hotKey, &platform::HotKey::pressed, [&](int id) { presses.push_back(id); });
    int failures = 0;
    QObject::connect(&hotKey, &platform::HotKey::registrationFailed, [&] { ++failures; });

    // As the program has it (main sets the desktop id).
    const QString formerId = QGuiApplication::desktopFileName();
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.tester"));
    EXPECT_EQ(hotKey.registerHotKey(), HotKeyStatus::Registered);
    QGuiApplication::setDesktopFileName(formerId);
    QDBusConnection tester = bus.connect();
    ASSERT_TRUE(testkit::pumpUntil([&] {
        press(tester, QStringLiteral("capturar"));
        return !presses.empty();
    })) << portal.lines().toStdString();
    EXPECT_TRUE(portal.has(QStringLiteral("created-with capturar CTRL+F12"))) << portal.lines().toStdString();
    // The press above has already been counted, so the key works; that no "bound" line came shows
    // the shortcut was not bound a second time.
    EXPECT_FALSE(portal.has(QStringLiteral("bound "))) << portal.lines().toStdString();
    EXPECT_EQ(failures, 0);
}

TEST(PortalHotKey, BothKeysOfOneProgramGetSessionsOfTheirOwn)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    StandIn portal(bus, {QStringLiteral("--binds-at-creation")});
    ASSERT_TRUE(portal.ready()) << portal.lines().toStdString();
    // One connection for both, as the program's session bus.
    QDBusConnection programBus = bus.connect();
    PortalHotKey captureKey(programBus);
    PortalHotKey recordKey(programBus, platform::HotKeyCombination::ControlShiftF12);
    std::vector<int> presses;
    int failures = 0;
    // Both keys write into the same list, so a press that reached the wrong key, or both, would
    // show up as a foreign identifier.
    for (PortalHotKey* key : {&captureKey, &recordKey}) {
        QObject::connect(key, &platform::HotKey::pressed, [&](int id) { presses.push_back(id); });
        QObject::connect(key, &platform::HotKey::registrationFailed, [&] { ++failures; });
    }
    const QString formerId = QGuiApplication::desktopFileName();
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.tester"));
    EXPECT_EQ(captureKey.registerHotKey(), HotKeyStatus::Registered);
    EXPECT_EQ(recordKey.registerHotKey(platform::HotKey::recordId), HotKeyStatus::Registered);
    QGuiApplication::setDesktopFileName(formerId);

    QDBusConnection tester = bus.connect();
    // The record key is tried first although it was registered second, so both sessions have to be
    // alive side by side.
    for (const auto& [shortcut, id] : {std::pair{"grabar", platform::HotKey::recordId},
                                       std::pair{"capturar", platform::HotKey::defaultId}}) {
        ASSERT_TRUE(testkit::pumpUntil([&] {
            press(tester, QString::fromLatin1(shortcut));
            return !presses.empty();
        })) << shortcut
            << ": " << portal.lines().toStdString();
        testkit::pumpFor(300); // the presses still on their way
        // The wait may have pressed several times, so the number of entries means nothing; as a
        // set they must come down to the one identifier.
        EXPECT_EQ(std::set<int>(presses.begin(), presses.end()), std::set<int>{id}) << shortcut;
        // Without this, the identifiers of the first shortcut would still be in the set compared
        // for the second.
        presses.clear();
    }
    EXPECT_EQ(failures, 0) << portal.lines().toStdString();
}
