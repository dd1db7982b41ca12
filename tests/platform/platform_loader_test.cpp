// SPDX-License-Identifier: GPL-3.0-or-later
// The platform loader: which set of services a run gets, and the promise that no service
// is ever missing.

#include "platform/PlatformLoader.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/FakeServices.h"

#include "QtPrinters.h"

#include <QGuiApplication>
#include <QStringList>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Follows the choice of platform from its inputs to the finished services. choosePlatformKind
// weighs the variable's text against the session's kind and is tested with plain values and a
// callback that collects warnings. sessionPlatformKind and loadPlatform read the environment, so
// those tests change it through guards limited to a test, a block or one table row. The last test
// leaves the loader aside and checks that PlatformServices still answers after a null setter and
// after a move.
TEST(PlatformLoader, TheVariableOverridesTheSessionAndAnUnknownValueWarnsOnce)
{
    // The text must match exactly, with case and spaces: "X11", "Wayland" and "x11 " are unknown,
    // so the session's kind stands and one warning is given. The last row shows that the warning
    // comes even when the session is the kind the text resembles. An empty value counts as no
    // override and stays silent.
    const struct {
        const char* value;
        PlatformKind session;
        PlatformKind chosen;
        int warnings;
    } cases[] = {
        {"", PlatformKind::X11, PlatformKind::X11, 0},
        {"", PlatformKind::Null, PlatformKind::Null, 0},
        {"null", PlatformKind::X11, PlatformKind::Null, 0},
        {"x11", PlatformKind::Null, PlatformKind::X11, 0},
        {"X11", PlatformKind::Null, PlatformKind::Null, 1},
        {"wayland", PlatformKind::X11, PlatformKind::Wayland, 0},
        {"x11", PlatformKind::Wayland, PlatformKind::X11, 0},
        {"Wayland", PlatformKind::Null, PlatformKind::Null, 1},
        {"x11 ", PlatformKind::X11, PlatformKind::X11, 1},
    };
    for (const auto& c : cases) {
        QStringList lines;
        EXPECT_EQ(choosePlatformKind(c.value, c.session, [&](const QString& line) { lines << line; }),
                  c.chosen)
            << c.value;
        // This must be fatal, because lines[0] below may only be read once a line is known to
        // exist.
        ASSERT_EQ(lines.size(), c.warnings) << c.value;
        if (c.warnings) {
            EXPECT_TRUE(lines[0].contains(QString::fromLatin1(kPlatformVariable))) << lines[0].toStdString();
            EXPECT_FALSE(lines[0].contains(u'\n')) << "one line";
        }
    }
}

TEST(PlatformLoader, AHeadlessSessionIsNullAndForcingX11StillGivesEveryService)
{
    ASSERT_NE(QGuiApplication::platformName(), "xcb") << "run under the offscreen platform";
    testkit::EnvironmentGuard noWayland;
    // Both variables are removed so that tests started from a Wayland desktop still see a headless
    // session.
    noWayland.unset("WAYLAND_DISPLAY");
    noWayland.unset("XDG_SESSION_TYPE");
    EXPECT_EQ(sessionPlatformKind(), PlatformKind::Null);
    {
        testkit::EnvironmentGuard env(kPlatformVariable, "x11");
        // No X11 connection here: the X11 services that cannot start leave their null
        // stand-ins, and nothing is missing.
        PlatformServices services = loadPlatform();
        EXPECT_EQ(services.hotKey().registerHotKey(), HotKeyStatus::NotAvailable);
        EXPECT_FALSE(services.windows().isAvailable());
        EXPECT_TRUE(services.screen().isAvailable());
        services.sound().play(QStringLiteral(":/no/such.wav"));
    }
    // The guard for "x11" ended with the block above, so the two settings of the same variable do
    // not overlap.
    testkit::EnvironmentGuard env(kPlatformVariable, "null");
    PlatformServices services = loadPlatform();
    EXPECT_EQ(services.desktop().sendMail("s", "/tmp/x.jpg"), 1u);
    EXPECT_FALSE(services.windows().isAvailable());
}

TEST(PlatformLoader, AWaylandSessionGetsThePortalAndTheCompositorsWindows)
{
    // Either variable is enough by itself, and an empty one counts as absent. The session type is
    // compared without case, unlike the override. The type "x11" alone does not make an X11
    // session: the answer stays Null.
    const struct {
        const char* display;
        const char* type;
        PlatformKind kind;
    } cases[] = {
        {"wayland-0", "", PlatformKind::Wayland},
        {"", "wayland", PlatformKind::Wayland},
        {"", "Wayland", PlatformKind::Wayland},
        {"", "x11", PlatformKind::Null},
        {"", "", PlatformKind::Null},
    };
    for (const auto& c : cases) {
        testkit::EnvironmentGuard env;
        env.set("WAYLAND_DISPLAY", c.display);
        env.set("XDG_SESSION_TYPE", c.type);
        EXPECT_EQ(sessionPlatformKind(), c.kind) << c.display << "/" << c.type;
    }

    testkit::EnvironmentGuard env;
    env.set(kPlatformVariable, "wayland");
    // Without this, a sway session running on the tester's machine could answer the window
    // questions below.
    env.unset("SWAYSOCK");
    PlatformServices services = loadPlatform();
    // No X11 connection and no sway here: windows are asked for, but not every one is known.
    EXPECT_TRUE(services.windows().isAvailable());
    EXPECT_FALSE(services.windows().knowsEveryWindow());
    EXPECT_EQ(services.windows().activeWindow(), noWindow);
    EXPECT_TRUE(services.screen().isAvailable());
    EXPECT_EQ(services.hotKey().registerHotKey(), HotKeyStatus::NotAvailable);
}

TEST(PlatformServices, ASetterGivenNothingPutsTheNullServiceBack)
{
    PlatformServices services;
    auto* desktop = testkit::install<testkit::FakeDesktop>(services, &PlatformServices::setDesktop);
    services.desktop().openPath(QStringLiteral("/x"));
    // The fake is read before setDesktop(nullptr) replaces it; the pointer is not used after that.
    EXPECT_EQ(desktop->opened, QStringList{"/x"});
    services.setDesktop(nullptr);
    EXPECT_EQ(services.desktop().sendMail("s", "/x"), 1u); // the null desktop

    // A moved-from set still answers, with null services.
    testkit::install<testkit::FakeWindowQueries>(services, &PlatformServices::setWindows);
    // The fake window queries travel with the move, so the new set reports windows as available
    // while the old one falls back to the null service.
    PlatformServices taken = std::move(services);
    EXPECT_TRUE(taken.windows().isAvailable());
    EXPECT_FALSE(services.windows().isAvailable()); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(services.hotKey().registerHotKey(), HotKeyStatus::NotAvailable);
}

} // namespace
