// SPDX-License-Identifier: GPL-3.0-or-later
// The quick request (fotomarco --capturar before Qt is loaded): it reaches the instance that
// owns the name, and reports anything else as not done, so that the window program takes
// over and explains.

#include "platform/dbus/InstanceCall.h"

#include "PrivateBus.h"
#include "platform/dbus/InstanceBus.h"
#include "tests/support/EventPump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

namespace {

// The caller runs on another thread, as it is another process in real use.
bool quickRequest(const QString& address, const std::string& name, const char* method)
{
    const QByteArray bus = address.toUtf8();
    auto done = std::async(std::launch::async, [=] {
        return platform::callRunningInstance(bus.constData(), name, method, 5000);
    });
    testkit::pumpUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                       10000);
    return done.get();
}

} // namespace

TEST(InstanceCall, ReachesTheOwnerAndLeavesEverythingElseToTheWindowProgram)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    const std::string name = "org.example.foto-marco.x11_0";

    EXPECT_FALSE(quickRequest(bus.address(), name, "Capturar")); // nobody owns the name

    platform::InstanceBus owner(bus.connect(), QString::fromStdString(name),
                                {QStringLiteral("Capturar"), QStringLiteral("Grabar")});
    ASSERT_EQ(owner.claim(), platform::InstanceBus::Claim::Owned);
    QStringList requests;
    QObject::connect(&owner, &platform::InstanceBus::requested,
                     [&](const QString& m) { requests.append(m); });
    EXPECT_TRUE(quickRequest(bus.address(), name, "Capturar"));
    EXPECT_TRUE(quickRequest(bus.address(), name, "Grabar"));
    EXPECT_FALSE(quickRequest(bus.address(), name, "Borrar")); // refused by the owner
    ASSERT_TRUE(testkit::pumpUntil([&] { return requests.size() >= 2; }));
    EXPECT_EQ(requests, (QStringList{QStringLiteral("Capturar"), QStringLiteral("Grabar")}));

    EXPECT_FALSE(quickRequest(QStringLiteral("unix:path=/nonexistent/bus"), name, "Capturar")); // no bus
}
