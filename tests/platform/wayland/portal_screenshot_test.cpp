// SPDX-License-Identifier: GPL-3.0-or-later
// The screenshot portal's question against the stand-in portal on a private bus: the
// picture's path comes back, no portal is a clear refusal, and a picture that comes after
// the time is up is not left behind where others can read it.

#include "platform/PlatformError.h"
#include "platform/wayland/PortalScreenshot.h"

#include "PrivateBus.h"
#include "tests/support/EventPump.h"
#include "wayland/PortalStandIn.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using platform::CaptureRefused;
namespace portaltexts = platform::portaltexts;

TEST(PortalScreenshot, TheAnswerGivesThePicturesPath)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    QTemporaryDir dir;
    const QString picture = dir.path() + QStringLiteral("/captura.png");
    StandIn portal(bus, {QStringLiteral("--screenshot-to"), picture});
    ASSERT_TRUE(portal.ready()) << portal.lines().toStdString();
    EXPECT_EQ(platform::takePortalScreenshot(QString(), 5000, bus.connect()), picture);
    EXPECT_TRUE(QFile::exists(picture));
}

TEST(PortalScreenshot, WithoutAPortalTheCaptureIsRefusedWithTheReason)
{
    // No StandIn is started on this bus, so nothing on it answers as the portal.
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    try {
        platform::takePortalScreenshot(QString(), 2000, bus.connect());
        // Reached only if the call returns; without this line a missing refusal would pass
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const CaptureRefused& e) {
        EXPECT_STREQ(e.what(), portaltexts::noPortal);
    }
}

TEST(PortalScreenshot, APictureThatComesAfterTheTimeIsUpIsRemovedFromASharedFolder)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    QTemporaryDir dir;
    const QString shared = dir.path() + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkdir(shared));
    // The mode mkdir gives is cut by the umask and chmod's is not, so this sets the rights of a
    // usual /tmp: everyone may write, and the sticky bit limits who may delete.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString picture = shared + QStringLiteral("/out.png"); // as xdg-desktop-portal-wlr
    // The answer is held back for 800 ms while the call below waits 200 ms, which leaves 600 ms
    // for the refusal to come first.
    StandIn portal(bus, {QStringLiteral("--screenshot-to"), picture, QStringLiteral("--answer-after"),
                         QStringLiteral("800")});
    ASSERT_TRUE(portal.ready()) << portal.lines().toStdString();
    try {
        platform::takePortalScreenshot(QString(), 200, bus.connect());
        ADD_FAILURE() << "answered in time";
    } catch (const CaptureRefused& e) {
        EXPECT_STREQ(e.what(), portaltexts::noAnswer);
    }
    ASSERT_TRUE(testkit::pumpUntil([&] { return portal.has(QStringLiteral("screenshot ")); }, 5000))
        << portal.lines().toStdString();
    EXPECT_TRUE(testkit::pumpUntil([&] { return !QFile::exists(picture); }, 3000))
        << "the late picture stayed where others can read it";
}
