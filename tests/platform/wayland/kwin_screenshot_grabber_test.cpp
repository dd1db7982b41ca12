// SPDX-License-Identifier: GPL-3.0-or-later
// KWin's ScreenShot2 grab without KWin: what KWin writes (raw pixels in a QImage format,
// at the output scale) becomes the capture, and a refusal hands every later grab to the
// portal's.

#include "platform/PlatformError.h"
#include "platform/wayland/KWinScreenshotGrabber.h"

#include "tests/support/FakeServices.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// KWin's answer for an area at the given scale: every pixel a colour of its own.
QVariantMap kwinAnswer(const QRect& area, int scale, QImage::Format format, std::vector<std::uint8_t>& pixels)
{
    // The area is in logical units and the picture in device pixels, so 30x7 at scale 2 becomes
    // 60x14.
    QImage picture(area.width() * scale, area.height() * scale, format);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    // The bytes are copied because the picture ends with this function. Rows go in whole, so the
    // stride told below fits them: 16x16 in RGB32 makes 64 bytes a row, 1024 in all.
    pixels.assign(picture.constBits(), picture.constBits() + picture.sizeInBytes());
    return {{QStringLiteral("type"), QStringLiteral("raw")},
            {QStringLiteral("width"), uint(picture.width())},
            {QStringLiteral("height"), uint(picture.height())},
            {QStringLiteral("stride"), uint(picture.bytesPerLine())},
            {QStringLiteral("format"), uint(format)}};
}

// Hands out the fake that stands for the portal and leaves a plain pointer in seen, through which
// the test can look at it after giving it away. That pointer is good only while the new owner
// keeps the fake.
std::unique_ptr<testkit::FakeScreen> portal(testkit::FakeScreen*& seen)
{
    auto screen = std::make_unique<testkit::FakeScreen>();
    seen = screen.get();
    return screen;
}

} // namespace

TEST(KWinScreenshot, TheAreaComesInDevicePixelsInEveryFormatKWinWrites)
{
    // RGBX8888 has red as its first byte in memory, unlike the other two on a little-endian
    // machine, so the channels have to be put in order as well as copied.
    for (const auto format :
         {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBX8888}) {
        for (const int scale : {1, 2}) {
            QList<QRect> asked;
            testkit::FakeScreen* fallback = nullptr;
            KWinScreenshotGrabber grabber(
                [&](const std::optional<QRect>& area, std::vector<std::uint8_t>& pixels) {
                    // value() throws if the grabber asks without an area, so the dereference on
                    // the next line can rely on there being one.
                    asked << area.value();
                    return kwinAnswer(*area, scale, format, pixels);
                },
                portal(fallback));
            graphics::Bitmap target;
            grabber.grab(QRect(10, 20, 30, 7), target);
            ASSERT_EQ(asked, QList<QRect>{QRect(10, 20, 30, 7)});
            ASSERT_EQ(target.width(), 30 * scale) << format;
            ASSERT_EQ(target.height(), 7 * scale);
            // The last pixel of the last row shows a wrong stride, scale or size at once. At scale
            // 2 it is (59, 13), so red 59, green 13 and blue 72 are expected.
            const std::uint8_t* last = target.scanLine(7 * scale - 1) + 4 * (30 * scale - 1);
            const int x = 30 * scale - 1, y = 7 * scale - 1;
            // The bitmap holds blue first, so the indices run backwards to give red, green and
            // blue.
            EXPECT_EQ((std::array<int, 3>{last[2], last[1], last[0]}), (std::array<int, 3>{x, y, x + y}))
                << "format " << format << " scale " << scale;
            EXPECT_TRUE(fallback->grabs.isEmpty());
        }
    }
}

TEST(KWinScreenshot, ARefusalHandsThisAndEveryLaterGrabToThePortal)
{
    int calls = 0;
    testkit::FakeScreen* fallback = nullptr;
    KWinScreenshotGrabber grabber(
        [&](const std::optional<QRect>&, std::vector<std::uint8_t>&) -> QVariantMap {
            ++calls;
            throw CaptureRefused("not authorized");
        },
        portal(fallback));
    graphics::Bitmap target;
    grabber.grab(QRect(0, 0, 8, 8), target);
    grabber.grab(QRect(1, 1, 4, 4), target);
    // The second grab went to the portal without trying KWin again, so the refusal is remembered.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(fallback->grabs, (QList<QRect>{QRect(0, 0, 8, 8), QRect(1, 1, 4, 4)}));
    EXPECT_EQ(target.width(), 4);
}

TEST(KWinScreenshot, AnAnswerThatDoesNotDescribeItsPixelsIsRefusedWithATextForTheUser)
{
    // Each case spoils one entry of an answer that is right otherwise. For the 16x16 grab a stride
    // of 4 is short of the 64 bytes a row takes, and a height of 1000 would need 64000 bytes where
    // 1024 came.
    const struct {
        const char* what;
        QString key;
        QVariant value;
    } cases[] = {
        {"another type", QStringLiteral("type"), QStringLiteral("png")},
        {"no width", QStringLiteral("width"), 0u},
        {"a stride too short", QStringLiteral("stride"), 4u},
        {"an unknown format", QStringLiteral("format"), 999u},
        {"fewer bytes than described", QStringLiteral("height"), 1000u},
    };
    for (const auto& c : cases) {
        testkit::FakeScreen* fallback = nullptr;
        KWinScreenshotGrabber grabber(
            [&](const std::optional<QRect>& area, std::vector<std::uint8_t>& pixels) {
                QVariantMap answer = kwinAnswer(area.value(), 1, QImage::Format_RGB32, pixels);
                // insert() replaces the entry already under that key and leaves the pixels as they
                // were.
                answer.insert(c.key, c.value);
                return answer;
            },
            portal(fallback));
        graphics::Bitmap target;
        // Here CaptureRefused comes out of grab() to the caller, unlike a refusal thrown by the
        // call itself, which makes the grabber turn to the portal.
        try {
            grabber.grab(QRect(0, 0, 16, 16), target);
            ADD_FAILURE() << c.what << " was taken";
        } catch (const CaptureRefused& e) {
            EXPECT_NE(std::string(e.what()).find("La pantalla no se pudo capturar"), std::string::npos)
                << c.what;
        }
    }
}

TEST(KWinScreenshot, TheActiveWindowIsKWinsCopyAndNoneWhenKWinHasNone)
{
    int calls = 0;
    bool answers = true;
    testkit::FakeScreen* fallback = nullptr;
    KWinScreenshotGrabber grabber(
        [&](const std::optional<QRect>& area, std::vector<std::uint8_t>& pixels) -> QVariantMap {
            ++calls;
            if (!answers)
                throw CaptureRefused("no active window");
            // A call without an area is how the grabber asks for the active window.
            EXPECT_FALSE(area) << "the active window asked for as an area";
            return kwinAnswer(QRect(0, 0, 40, 30), 2, QImage::Format_RGB32, pixels);
        },
        portal(fallback));
    graphics::Bitmap target;
    ASSERT_TRUE(grabber.grabActiveWindow(target));
    EXPECT_EQ(target.width(), 80);
    EXPECT_EQ(target.height(), 60);
    answers = false;
    // A refusal here gives false and no more: the portal is not asked to stand in, as the empty
    // list of grabs below confirms.
    EXPECT_FALSE(grabber.grabActiveWindow(target));
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(fallback->grabs.isEmpty());
}
