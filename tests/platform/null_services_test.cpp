// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Pause.h"
#include "platform/PlatformError.h"
#include "platform/PlatformLoader.h"
#include "platform/PlatformServices.h"
#include "platform/SpecialFolders.h"

#include "QtPrinters.h"
#include "tests/support/EnvironmentGuard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Checks what callers get when a service has nothing behind it, then the small helpers for screen
// depth, pausing and standard folders. The shared null checks run on a default-built
// PlatformServices and on the set loadPlatform returns in a session without X11. The screen is
// left out of them because the two sets differ there: the first has none, the second can copy
// pixels. The folder tests point HOME and XDG_CONFIG_HOME into a temporary folder before asking
// for a path, so folders are looked up and created there.
void expectNullServices(PlatformServices& services)
{
    EXPECT_EQ(services.hotKey().registerHotKey(), HotKeyStatus::NotAvailable);
    EXPECT_FALSE(services.hotKey().isRegistered());
    services.hotKey().unregisterHotKey();
    EXPECT_FALSE(services.windows().isAvailable());
    EXPECT_EQ(services.windows().activeWindow(), noWindow);
    EXPECT_EQ(services.windows().windowUnderPointer(), noWindow);
    EXPECT_EQ(services.windows().windowTitle(12345), "");
    EXPECT_FALSE(services.windows().outerRect(12345).has_value());
    EXPECT_FALSE(services.windows().isWindowVisible(12345));
    services.sound().play(":/no/such.wav");
    EXPECT_EQ(services.desktop().sendMail("s", "/tmp/x.jpg"), 1u);
}

TEST(NullServices, AnswerNotAvailableEverywhere)
{
    PlatformServices services;
    expectNullServices(services);
    EXPECT_FALSE(services.screen().isAvailable());
    graphics::Bitmap bitmap;
    // Without a screen the grab throws instead of handing back an empty bitmap, so callers must
    // ask isAvailable first or catch ServiceUnavailable.
    EXPECT_THROW(services.screen().grab(QRect(0, 0, 10, 10), bitmap), ServiceUnavailable);
    QElapsedTimer clock;
    clock.start();
    services.pause().wait(500);
    // The null pause returns at once: back in under 400 ms, it cannot have waited the 500 it was
    // asked for.
    EXPECT_LT(clock.elapsed(), 400);
}

TEST(NullServices, NullHotKeyLetsATestPressIt)
{
    NullHotKey hotKey;
    std::vector<int> ids;
    QObject::connect(&hotKey, &HotKey::pressed, [&](int id) { ids.push_back(id); });
    hotKey.simulatePress();
    hotKey.simulatePress(501);
    // A press without an argument carries the id 500; a given id is passed on as it is.
    EXPECT_EQ(ids, (std::vector<int>{500, 501}));
}

TEST(SessionServices, HeadlessSessionGetsNullServicesButAScreen)
{
    ASSERT_NE(QGuiApplication::platformName(), "xcb") << "run under the offscreen platform";
    EXPECT_FALSE(isX11Session());
    PlatformServices services = loadPlatform();
    expectNullServices(services);
    // The offscreen platform still has a screen whose pixels can be copied.
    ASSERT_TRUE(services.screen().isAvailable());
    const QRect screen = services.screen().primaryScreenRect();
    EXPECT_FALSE(screen.isEmpty());
    graphics::Bitmap bitmap;
    // right() is the last column on the screen, so this starts ten columns from the edge. On a
    // screen 800 wide x is 790: columns 790 to 799 exist and 800 to 809 do not, yet the bitmap
    // keeps the full 20x5 asked for.
    services.screen().grab(QRect(screen.right() - 9, 0, 20, 5), bitmap); // half off the screen
    EXPECT_EQ(bitmap.width(), 20);
    EXPECT_EQ(bitmap.height(), 5);
    EXPECT_EQ(bitmap.pixelFormat(), graphics::PixelFormat::Device);
    EXPECT_EQ(bitmap.deviceDepth(), deviceDepthForDisplay(services.screen().displayDepth()));
    // A request without width must clear the 20x5 picture left in the same bitmap by the grab
    // before.
    services.screen().grab(QRect(0, 0, 0, 7), bitmap);
    EXPECT_TRUE(bitmap.empty());
}

TEST(DeviceDepth, DisplayDepthsMapToRowLayouts)
{
    EXPECT_EQ(deviceDepthForDisplay(32), 32);
    EXPECT_EQ(deviceDepthForDisplay(24), 32);
    EXPECT_EQ(deviceDepthForDisplay(16), 16);
    EXPECT_EQ(deviceDepthForDisplay(15), 15);
    EXPECT_EQ(deviceDepthForDisplay(8), 32);
}

TEST(Pause, WaitsTheTimeWhileTimersRun)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    QElapsedTimer clock;
    clock.start();
    waitWithoutUserInput(200);
    // The limit allows 10 ms for coarse clocks. The tick count shows that the event loop keeps
    // running: about twenty ticks fit into 200 ms, and more than three are enough on a busy
    // machine.
    EXPECT_GE(clock.elapsed(), 190);
    EXPECT_GT(ticks, 3);
    clock.restart();
    waitWithoutUserInput(0);
    waitWithoutUserInput(-5);
    EXPECT_LT(clock.elapsed(), 100);
}

class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env_.set("HOME", home_.path().toUtf8());
        env_.set("XDG_CONFIG_HOME", home_.filePath(".config").toUtf8());
        QDir().mkpath(home_.filePath(".config"));
    }
    void setPicturesDir(const QByteArray& value)
    {
        QFile dirs(home_.filePath(".config/user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        // The value goes in unexpanded, so $HOME is left for the reader of the file to resolve.
        // The file is closed at the end of the method, before a test asks for the folder.
        dirs.write("XDG_PICTURES_DIR=\"" + value + "\"\n");
    }

    QTemporaryDir home_;
    testkit::EnvironmentGuard env_;
};

TEST_F(FoldersTest, PicturesFolderIsCreatedWhenMissing)
{
    setPicturesDir("$HOME/Imágenes");
    const QString expected = home_.filePath(QStringLiteral("Imágenes"));
    ASSERT_FALSE(QFileInfo::exists(expected));
    EXPECT_EQ(picturesFolder(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(picturesFolder(), expected); // and found the second time
}

TEST_F(FoldersTest, PicturesFolderThatCannotBeMadeIsEmpty)
{
    // A plain file stands where a parent folder would be needed, so creating the folder fails
    // whatever the user's rights are.
    QFile blocker(home_.filePath("plain-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    setPicturesDir("$HOME/plain-file/Pictures");
    EXPECT_EQ(picturesFolder(), "");
}

TEST_F(FoldersTest, ConfigFolderIsFotomarcosOwn)
{
    EXPECT_EQ(configFolder(), home_.filePath(".config/fotomarco"));
    EXPECT_TRUE(QFileInfo(home_.filePath(".config/fotomarco")).isDir());
}

} // namespace
