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
bool isValidBusName(const QString& name)
{
    // Anchored, so the whole name must match, and the repeated group asks for at least one dot.
    // "org.example.3" fails on its last element, which is why a session id of 3 has to become
    // "s3". The pattern admits ASCII only, so size() equals the length in bytes.
    static const QRegularExpression rule(
        QRegularExpression::anchoredPattern(R"([A-Za-z_-][A-Za-z0-9_-]*(\.[A-Za-z_-][A-Za-z0-9_-]*)+)"));
    return name.size() <= 255 && rule.match(name).hasMatch();
}

// The caller is another process in real use: here another thread, so that the owner's
// thread (this one) can answer.
RequestResult request(QDBusConnection connection, const QString& name, const QString& method,
                      QString* detail = nullptr)
{
    // Captures copies and returns the detail by value, so the worker never touches the caller's
    // pointer.
    auto reply = std::async(std::launch::async, [=] {
        QString d;
        const RequestResult r = platform::requestFromRunningInstance(connection, name, method, &d);
        return std::make_pair(r, d);
    });
    // Polls with a zero wait while this thread's events keep running. Going straight to get()
    // would block the thread that the owner answers on, and the call could not complete.
    testkit::pumpUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                       10000);
    const auto [r, d] = reply.get();
    if (detail)
        *detail = d;
    return r;
}

} // namespace

TEST(InstanceBusName, IsTheDesktopIdAndTheDisplaySession)
{
    // The session id wins over the Wayland display, and that over the X11 one. Other characters
    // than letters and digits become '_', so a path's leading slash gives "wl__run", but the
    // leading colon of ":1" is dropped. The prefixes keep an element from starting with a digit.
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
        // All three are set in every case, empty ones included, so the session that runs the tests
        // can't influence the result. An empty value counts as not set.
        env.set("XDG_SESSION_ID", c.sessionId);
        env.set("WAYLAND_DISPLAY", c.wayland);
        env.set("DISPLAY", c.x11);
        const QString element = platform::displaySessionElement();
        EXPECT_EQ(element.toStdString(), c.element) << c.sessionId << "/" << c.wayland << "/" << c.x11;
        const QString name = platform::instanceBusName(QStringLiteral("org.example.foto-marco"), element);
        EXPECT_TRUE(isValidBusName(name)) << name.toStdString();
    }
    EXPECT_EQ(platform::instanceBusName(QStringLiteral("org.example.fotomarco"), QStringLiteral("x11_0")),
              QStringLiteral("org.example.fotomarco.x11_0"));
    // With no element no dot is added; a trailing one would leave an empty element, which the bus
    // refuses.
    EXPECT_EQ(platform::instanceBusName(QStringLiteral("org.example.fotomarco"), {}),
              QStringLiteral("org.example.fotomarco"));
    // Never longer than a bus name may be.
    const QString longId = QStringLiteral("org.") + QString(240, u'a');
    EXPECT_TRUE(
        isValidBusName(platform::instanceBusName(longId, QStringLiteral("x11_") + QString(40, u'9'))));
    // A '-' is fine in a bus name, not in an object path or an interface.
    EXPECT_EQ(platform::instanceObjectPath(QStringLiteral("org.example.foto-marco.x11_0")),
              QStringLiteral("/org/example/foto_marco/x11_0"));
    EXPECT_EQ(platform::instanceInterface(QStringLiteral("org.example.foto-marco.x11_0")),
              QStringLiteral("org.example.foto_marco.x11_0"));
}

// Two owners under one desktop id: a request must reach only the one it names, and the listing
// must follow claims and releases.
TEST(InstanceBus, TwoDisplaySessionsOnOneBusEachHaveTheirInstance)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    const QString id = QStringLiteral("org.example.foto-marco");
    const QString first = platform::instanceBusName(id, QStringLiteral("x11_0"));
    const QString second = platform::instanceBusName(id, QStringLiteral("x11_1"));
    // Each has its own connection, so the bus sees two separate clients, as with two processes.
    InstanceBus a(bus.connect(), first, {QStringLiteral("Capturar")});
    InstanceBus b(bus.connect(), second, {QStringLiteral("Capturar")});
    EXPECT_EQ(a.claim(), InstanceBus::Claim::Owned);
    EXPECT_EQ(b.claim(), InstanceBus::Claim::Owned);
    int toA = 0, toB = 0;
    QObject::connect(&a, &InstanceBus::requested, [&] { ++toA; });
    QObject::connect(&b, &InstanceBus::requested, [&] { ++toB; });
    EXPECT_EQ(request(bus.connect(), second, QStringLiteral("Capturar")), RequestResult::Done);
    // Waits for the signal rather than reading the counter straight after the reply. Checking toA
    // only afterwards gives a misdirected request time to arrive.
    ASSERT_TRUE(testkit::pumpUntil([&] { return toB == 1; }));
    EXPECT_EQ(toA, 0);

    QStringList running = platform::runningInstances(bus.connect(), id);
    // Sorted because the order in which the bus lists names is not part of the test.
    running.sort();
    EXPECT_EQ(running, (QStringList{first, second}));
    // The object stays alive; giving up the name is enough to leave the list.
    b.release();
    EXPECT_EQ(platform::runningInstances(bus.connect(), id), QStringList{first});
    EXPECT_TRUE(platform::runningInstances(bus.connect(), QStringLiteral("org.example.otro")).isEmpty());
}

// Follows one name through its states: no owner, an owner that answers, a second claimant turned
// away, and a method the owner doesn't offer.
TEST(InstanceBus, RequestsReachTheOwnerAndASecondClaimIsRefused)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    const QString name = QStringLiteral("org.example.prueba.Fotomarco");
    QDBusConnection client = bus.connect();

    // Nobody owns the name yet.
    EXPECT_EQ(request(client, name, QStringLiteral("Capturar")), RequestResult::NoInstance);

    // The list holds the methods this instance accepts; "Borrar" is left out so that it can be
    // refused below.
    InstanceBus first(bus.connect(), name, {QStringLiteral("Capturar"), QStringLiteral("Mostrar")});
    ASSERT_EQ(first.claim(), InstanceBus::Claim::Owned);
    QStringList requests;
    QObject::connect(&first, &InstanceBus::requested, [&](const QString& m) { requests.append(m); });

    InstanceBus second(bus.connect(), name, {QStringLiteral("Capturar"), QStringLiteral("Mostrar")});
    EXPECT_EQ(second.claim(), InstanceBus::Claim::AlreadyRunning);

    EXPECT_EQ(request(client, name, QStringLiteral("Capturar")), RequestResult::Done);
    EXPECT_EQ(request(client, name, QStringLiteral("Mostrar")), RequestResult::Done);
    QString detail;
    // Failed, not NoInstance: an owner is there but refuses the method, and the detail names it.
    EXPECT_EQ(request(client, name, QStringLiteral("Borrar"), &detail), RequestResult::Failed);
    EXPECT_TRUE(detail.contains(QStringLiteral("Borrar"))) << detail.toStdString();
    // Requests arrive in order, on the owner's thread, once the event loop runs.
    ASSERT_TRUE(testkit::pumpUntil([&] { return requests.size() >= 2; }));
    EXPECT_EQ(requests, (QStringList{QStringLiteral("Capturar"), QStringLiteral("Mostrar")}));
    // Claiming again is allowed, and the answer stays the same while the first owner lives.
    EXPECT_EQ(second.claim(), InstanceBus::Claim::AlreadyRunning);
}

TEST(InstanceBus, TheNameIsFreeAgainWhenTheOwnerEnds)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    const QString name = QStringLiteral("org.example.prueba.Fotomarco");
    QDBusConnection client = bus.connect();
    {
        InstanceBus first(bus.connect(), name, {QStringLiteral("Capturar")});
        ASSERT_EQ(first.claim(), InstanceBus::Claim::Owned);
        // Given up while the program is still ending.
        first.release();
        EXPECT_EQ(request(client, name, QStringLiteral("Capturar")), RequestResult::NoInstance);
        // Claims the name while the released object still exists, so release() alone must have
        // freed it.
        InstanceBus next(bus.connect(), name, {QStringLiteral("Capturar")});
        EXPECT_EQ(next.claim(), InstanceBus::Claim::Owned);
    }
    // Here the owner was next, which never called release(): its destruction at the end of the
    // block has to free the name.
    EXPECT_EQ(request(client, name, QStringLiteral("Capturar")), RequestResult::NoInstance);
    InstanceBus another(bus.connect(), name, {QStringLiteral("Capturar")});
    EXPECT_EQ(another.claim(), InstanceBus::Claim::Owned);
}

TEST(InstanceBus, TwoBusesAreIndependentAndNoBusRunsAlone)
{
    // Two daemons. Connection names include the address of their PrivateBus, so those of a and b
    // don't clash within this process.
    PrivateBus a, b;
    ASSERT_TRUE(a.isUp() && b.isUp());
    const QString name = QStringLiteral("org.example.prueba.Fotomarco");
    InstanceBus onA(a.connect(), name, {QStringLiteral("Capturar")});
    InstanceBus onB(b.connect(), name, {QStringLiteral("Capturar")});
    EXPECT_EQ(onA.claim(), InstanceBus::Claim::Owned);
    EXPECT_EQ(onB.claim(), InstanceBus::Claim::Owned);
    int requestsA = 0, requestsB = 0;
    QObject::connect(&onA, &InstanceBus::requested, [&] { ++requestsA; });
    QObject::connect(&onB, &InstanceBus::requested, [&] { ++requestsB; });
    // Sent on b's bus only; the same name on a's bus must stay quiet.
    EXPECT_EQ(request(b.connect(), name, QStringLiteral("Capturar")), RequestResult::Done);
    ASSERT_TRUE(testkit::pumpUntil([&] { return requestsB == 1; }));
    EXPECT_EQ(requestsA, 0);

    // A connection that never reached a bus: the program starts alone, a request fails.
    QDBusConnection noBus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                          QStringLiteral("sin-bus"));
    // Both sides report NoBus, which keeps a missing bus apart from NoInstance and AlreadyRunning.
    InstanceBus alone(noBus, name, {QStringLiteral("Capturar")});
    EXPECT_EQ(alone.claim(), InstanceBus::Claim::NoBus);
    EXPECT_EQ(request(noBus, name, QStringLiteral("Capturar")), RequestResult::NoBus);
    // PrivateBus disconnects only the names it handed out itself; this connection was opened by
    // hand, so the test removes it.
    QDBusConnection::disconnectFromBus(QStringLiteral("sin-bus"));
}
