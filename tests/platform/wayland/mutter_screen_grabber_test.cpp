// SPDX-License-Identifier: GPL-3.0-or-later
// GNOME Shell's grab without GNOME Shell: which cast Mutter is asked for (the primary
// monitor for a rectangle within it, else the rectangle's part of the desktop), the
// rectangle cut out of the frame at the output scale with black beyond the desktop, and a
// failed cast handing every later grab, and the first-time question, to the portal.

#include "platform/PlatformError.h"
#include "platform/wayland/MutterScreenGrabber.h"

#include "tests/support/FakeServices.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace platform;

namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;

// The desktop's device pixel (x, y): every pixel a colour of its own, opaque.
std::uint32_t desktopPixel(int x, int y)
{
    return 0xFF000000u | (static_cast<std::uint32_t>(x & 0xFF) << 16) |
           (static_cast<std::uint32_t>(y & 0xFF) << 8) | static_cast<std::uint32_t>((x * 7 + y * 13) & 0xFF);
}

std::uint32_t pixelAt(const graphics::Bitmap& b, int x, int y)
{
    return reinterpret_cast<const std::uint32_t*>(b.scanLine(y))[x];
}

// Mutter's side: records each request and answers with the frame of its area at scale.
struct FakeMutter {
    int scale = 1;
    QList<CastRequest> requests;
    const std::uint8_t* lastFrameMemory = nullptr;
    bool fail = false;
    QRect monitor; // not empty: the primary monitor Mutter casts, where it differs

    MutterScreenGrabber::FrameCall call()
    {
        return [this](const CastRequest& request, graphics::Bitmap& frame) {
            requests << request;
            if (fail)
                throw ServiceUnavailable("Mutter's screen cast sent no frame");
            const QRect& a = request.primaryMonitor && !monitor.isEmpty() ? monitor : request.area;
            frame.reset(a.width() * scale, a.height() * scale, graphics::PixelFormat::Device, 32, false);
            for (int y = 0; y < frame.height(); ++y)
                for (int x = 0; x < frame.width(); ++x)
                    reinterpret_cast<std::uint32_t*>(frame.scanLine(y))[x] =
                        desktopPixel(a.x() * scale + x, a.y() * scale + y);
            lastFrameMemory = frame.scanLine(0);
        };
    }
};

// Two screens side by side, the primary one on the left: the desktop is 640x200.
struct TwoScreens {
    FakeMutter mutter;
    testkit::FakeScreen* portal = nullptr;
    std::unique_ptr<MutterScreenGrabber> grabber;

    explicit TwoScreens(int scale)
    {
        mutter.scale = scale;
        auto fallback = std::make_unique<testkit::FakeScreen>();
        fallback->screenRect = QRect(0, 0, 320, 200);
        portal = fallback.get();
        grabber = std::make_unique<MutterScreenGrabber>(
            mutter.call(), [] { return QRect(0, 0, 640, 200); }, std::move(fallback));
    }
};

} // namespace

TEST(MutterGrab, TheRectangleIsCutFromTheRightCastInDevicePixelsWithBlackBeyondTheDesktop)
{
    struct Case {
        const char* what;
        QRect rect;
        CastRequest asked;
    };
    const Case cases[] = {
        {"within the primary screen: its monitor", QRect(10, 20, 30, 40), {QRect(0, 0, 320, 200), true}},
        {"the whole primary screen", QRect(0, 0, 320, 200), {QRect(0, 0, 320, 200), true}},
        {"across both screens: the area", QRect(300, 10, 40, 20), {QRect(300, 10, 40, 20), false}},
        {"on the second screen: the area", QRect(400, 50, 16, 8), {QRect(400, 50, 16, 8), false}},
        {"off the desktop's edge: its part on it", QRect(630, 190, 20, 20), {QRect(630, 190, 10, 10), false}},
        {"left of the desktop: its part on it", QRect(-5, 0, 10, 3), {QRect(0, 0, 5, 3), false}},
    };
    for (const int scale : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at scale " << scale);
            TwoScreens s(scale);
            graphics::Bitmap target;
            s.grabber->grab(c.rect, target);
            EXPECT_EQ(s.mutter.requests, QList<CastRequest>{c.asked});
            ASSERT_EQ(target.width(), c.rect.width() * scale);
            ASSERT_EQ(target.height(), c.rect.height() * scale);
            const QRect desktop(0, 0, 640 * scale, 200 * scale);
            int wrong = 0;
            for (int y = 0; y < target.height(); ++y)
                for (int x = 0; x < target.width(); ++x) {
                    const int dx = c.rect.x() * scale + x, dy = c.rect.y() * scale + y;
                    const std::uint32_t want = desktop.contains(dx, dy) ? desktopPixel(dx, dy) : kBlack;
                    wrong += pixelAt(target, x, y) != want;
                }
            EXPECT_EQ(wrong, 0);
            EXPECT_TRUE(s.portal->grabs.isEmpty());
        }
    }
}

TEST(MutterGrab, WhenMuttersPrimaryMonitorIsNotTheProgramsPrimaryScreenTheAreaIsCastInstead)
{
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        TwoScreens s(scale);
        s.mutter.monitor = QRect(320, 0, 200, 150); // the other screen, of another size
        graphics::Bitmap target;
        s.grabber->grab(QRect(10, 20, 30, 40), target);
        EXPECT_EQ(s.mutter.requests,
                  (QList<CastRequest>{{QRect(0, 0, 320, 200), true}, {QRect(10, 20, 30, 40), false}}));
        ASSERT_EQ(target.width(), 30 * scale);
        EXPECT_EQ(pixelAt(target, 0, 0), desktopPixel(10 * scale, 20 * scale));
        EXPECT_EQ(pixelAt(target, 30 * scale - 1, 40 * scale - 1),
                  desktopPixel(40 * scale - 1, 60 * scale - 1));
    }
}

TEST(MutterGrab, ARectangleOffTheDesktopIsBlackWithoutACastAndAnEmptyOneIsEmpty)
{
    TwoScreens s(1);
    graphics::Bitmap target;
    s.grabber->grab(QRect(700, 0, 4, 3), target);
    ASSERT_EQ(target.width(), 4);
    ASSERT_EQ(target.height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixelAt(target, x, y), kBlack);
    s.grabber->grab(QRect(10, 10, 0, 5), target);
    EXPECT_TRUE(target.empty());
    EXPECT_TRUE(s.mutter.requests.isEmpty());
}

TEST(MutterGrab, TheFramesMemoryIsKeptForTheNextGrab)
{
    TwoScreens s(2);
    graphics::Bitmap target;
    s.grabber->grab(QRect(0, 0, 320, 200), target);
    const std::uint8_t* first = s.mutter.lastFrameMemory;
    const std::uint8_t* cut = target.scanLine(0);
    s.grabber->grab(QRect(10, 10, 100, 100), target);
    EXPECT_EQ(s.mutter.lastFrameMemory, first);
    EXPECT_EQ(target.scanLine(0), cut);
}

TEST(MutterGrab, AFailedCastHandsThisAndEveryLaterGrabAndTheFirstQuestionToThePortal)
{
    TwoScreens s(1);
    s.portal->asksFirst = true;
    // While casts work nothing is asked, whatever the portal would ask.
    EXPECT_FALSE(s.grabber->asksUserFirst());
    s.mutter.fail = true;
    graphics::Bitmap target;
    s.grabber->grab(QRect(0, 0, 8, 8), target);
    s.portal->asksFirst = true; // the portal's question not answered yet
    EXPECT_TRUE(s.grabber->asksUserFirst());
    s.grabber->grab(QRect(1, 1, 4, 4), target);
    EXPECT_EQ(s.mutter.requests.size(), 1);
    EXPECT_EQ(s.portal->grabs, (QList<QRect>{QRect(0, 0, 8, 8), QRect(1, 1, 4, 4)}));
    EXPECT_EQ(target.width(), 4);
}
