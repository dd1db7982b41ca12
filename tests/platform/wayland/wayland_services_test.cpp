// SPDX-License-Identifier: GPL-3.0-or-later
// The Wayland session's services without a compositor: the portal picture cut to the
// rectangle asked for (at any output scale) and removed from shared folders, sway's window
// tree read from its JSON and from a stand-in IPC socket, and the window queries that join
// the X11 windows with the compositor's.

#include "platform/PlatformError.h"
#include "platform/WindowFollowing.h"
#include "platform/wayland/PortalRequest.h"
#include "platform/wayland/PortalScreenGrabber.h"
#include "platform/wayland/PortalScreenshot.h"
#include "platform/wayland/SwayIpc.h"
#include "platform/wayland/SwayTree.h"
#include "platform/wayland/WaylandWindowQueries.h"

#include "QtPrinters.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

// ---------------------------------------------------------------------------------------
// The portal's picture

// Pixel (x, y) of the fake desktop picture: every pixel different.
QRgb pictureColour(int x, int y)
{
    // Red and green keep the low byte of x and y, so within 256 pixels a side no two pixels share
    // a colour. Pixel (200, 10) is red 200, green 10 and blue (1400 + 130) & 255 = 250.
    return qRgb(x & 0xFF, y & 0xFF, (x * 7 + y * 13) & 0xFF);
}

QImage desktopPicture(int width, int height)
{
    // The tests save this picture as PNG, which is lossless, so an exact comparison of colours
    // still holds after the grabber has read the file back.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, pictureColour(x, y));
    return image;
}

QRgb bitmapPixel(const graphics::Bitmap& b, int x, int y)
{
    // Takes four bytes a pixel, stored blue, green, red, hence the reversed indices below. qRgb
    // sets alpha to 255, as pictureColour does, so the bitmap's fourth byte has no part in the
    // comparison.
    const std::uint8_t* p = b.scanLine(y) + static_cast<std::size_t>(x) * 4;
    return qRgb(p[2], p[1], p[0]);
}

// GoogleTest builds a new fixture for each test, so the folder starts out empty and the count of
// shots starts at zero. The folder and what is left in it go when the fixture does.
class PortalGrab : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test writes its pictures to an
    // invalid folder.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // A grabber whose portal writes a picture of the given size into folder, for a desktop
    // (the X11 screen) of desktopSize.
    std::unique_ptr<PortalScreenGrabber> grabber(QSize picture, QSize desktopSize, const QString& folder)
    {
        // The file name is fixed for each folder: a second grab with the same grabber writes the
        // same path again.
        const QString path = folder + QStringLiteral("/out.png");
        // The first function plays the portal and returns the picture's path, the second gives the
        // desktop's rectangle. The portal function holds this, so the grabber must not outlive the
        // fixture.
        return std::make_unique<PortalScreenGrabber>(
            [path, picture, this](int) {
                ++shots;
                // An ASSERT would not compile here: it returns nothing, while the function has to
                // return the path.
                EXPECT_TRUE(desktopPicture(picture.width(), picture.height()).save(path));
                return path;
            },
            [desktopSize] { return QRect(QPoint(0, 0), desktopSize); },
            std::make_unique<NullScreenGrabber>());
    }

    QTemporaryDir dir_;
    int shots = 0;
};

TEST_F(PortalGrab, TheRectangleComesOutInThePicturesPixelsAtEveryScale)
{
    // The rectangle is in desktop units; scale is how many picture pixels lie along each of them.
    struct Case {
        int scale;
        QRect asked;
    };
    for (const Case c : {Case{1, QRect(10, 5, 30, 20)}, Case{2, QRect(10, 5, 30, 20)},
                         Case{1, QRect(0, 0, 100, 50)}, Case{2, QRect(0, 0, 100, 50)}}) {
        SCOPED_TRACE(c.scale);
        // Only the picture grows with the scale; the desktop stays 100 by 50. At scale 2 the
        // grabber gets a 200 by 100 picture, and the ratio between the two sizes is all that tells
        // it the scale.
        auto g = grabber(QSize(100, 50) * c.scale, QSize(100, 50), dir_.path());
        graphics::Bitmap out;
        g->grab(c.asked, out);
        // With scale 2, the 30 by 20 rectangle at (10, 5) has to give 60 by 40 pixels, the first
        // being the picture's (20, 10). The sizes are asserted before the pixels are compared one
        // by one.
        ASSERT_EQ(out.width(), c.asked.width() * c.scale);
        ASSERT_EQ(out.height(), c.asked.height() * c.scale);
        EXPECT_EQ(out.pixelFormat(), graphics::PixelFormat::Device);
        // ASSERT stops at the first wrong pixel. The largest case has 200 by 100 of them, and a
        // shifted picture would otherwise report nearly every one.
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                ASSERT_EQ(bitmapPixel(out, x, y),
                          pictureColour(c.asked.x() * c.scale + x, c.asked.y() * c.scale + y))
                    << x << "," << y;
    }
}

TEST_F(PortalGrab, PartsOutsideThePictureAreBlackAndEmptyRectanglesAskNothing)
{
    // Twice as many pixels as desktop units each way, so the edges are checked in scaled
    // coordinates.
    auto g = grabber(QSize(200, 100), QSize(100, 50), dir_.path());
    graphics::Bitmap out;
    g->grab(QRect(90, 45, 20, 10), out); // half of it beyond the right and bottom edges
    // The rectangle begins at picture pixel (180, 90) and would need 40 by 20 pixels, but the
    // picture ends at 200 by 100. So 20 columns and 10 rows are real: (19, 9) is the last picture
    // pixel, and column 20 and row 10 are the first black ones.
    ASSERT_EQ(out.width(), 40);
    ASSERT_EQ(out.height(), 20);
    EXPECT_EQ(bitmapPixel(out, 0, 0), pictureColour(180, 90));
    EXPECT_EQ(bitmapPixel(out, 19, 9), pictureColour(199, 99));
    EXPECT_EQ(bitmapPixel(out, 20, 0), qRgb(0, 0, 0));
    EXPECT_EQ(bitmapPixel(out, 0, 10), qRgb(0, 0, 0));
    EXPECT_EQ(bitmapPixel(out, 39, 19), qRgb(0, 0, 0));

    // The bitmap still holds the last grab, where (5, 5) had a colour, so the black must be
    // written and not merely assumed.
    g->grab(QRect(-30, -30, 10, 10), out); // wholly outside
    EXPECT_EQ(bitmapPixel(out, 5, 5), qRgb(0, 0, 0));

    // The grabs above have taken pictures already, so the count is compared with its value just
    // before the empty request.
    const int before = shots;
    g->grab(QRect(5, 5, 0, 10), out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(shots, before) << "no picture is asked for nothing";
}

TEST_F(PortalGrab, ThePictureWrittenForTheRequestIsRemovedOnceReadAndItsMemoryKept)
{
    const QString shared = dir_.path() + QStringLiteral("/shared");
    const QString own = dir_.path() + QStringLiteral("/own");
    ASSERT_TRUE(QDir().mkdir(shared) && QDir().mkdir(own));
    // The mode of /tmp: everyone may write, and the sticky bit lets only a file's owner, the
    // folder's owner or root remove it. The folder made next to it keeps the ordinary mode, so
    // both kinds are covered.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    graphics::Bitmap out;

    grabber(QSize(64, 32), QSize(64, 32), shared)->grab(QRect(1, 1, 8, 8), out);
    EXPECT_FALSE(QFile::exists(shared + QStringLiteral("/out.png"))) << "left where others can read it";

    auto g = grabber(QSize(64, 32), QSize(64, 32), own);
    g->grab(QRect(1, 1, 8, 8), out);
    EXPECT_FALSE(QFile::exists(own + QStringLiteral("/out.png")))
        << "the portal's picture in the user's pictures folder is left behind";
    // The address can be compared because the next grab has the same size, 8 by 8, from another
    // place: there is no need for new memory.
    const std::uint8_t* memory = out.bits();
    g->grab(QRect(2, 2, 8, 8), out);
    EXPECT_EQ(out.bits(), memory) << "the capture bitmap's memory is reused";
}

// The counterpart of the test before: the same kind of file at the path returned, but with a time
// before the request, must survive the grab.
TEST_F(PortalGrab, APictureOlderThanTheRequestIsTheUsersAndStays)
{
    // A portal that answers with a file that was there before the request.
    const QString path = dir_.path() + QStringLiteral("/Screenshot.png");
    ASSERT_TRUE(desktopPicture(64, 32).save(path));
    // The two entries are the access and the modification time. Both are set an hour back, far
    // enough that the resolution of file times cannot blur which came first.
    const struct timeval old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), old), 0);
    PortalScreenGrabber g([path](int) { return path; }, [] { return QRect(0, 0, 64, 32); },
                          std::make_unique<NullScreenGrabber>());
    graphics::Bitmap out;
    g.grab(QRect(1, 1, 8, 8), out);
    // The old picture is still used for the grab; its age decides only whether the file is
    // removed.
    EXPECT_EQ(out.width(), 8);
    EXPECT_TRUE(QFile::exists(path)) << "a picture the user already had was removed";
}

TEST_F(PortalGrab, RefusalsAndUnreadablePicturesRaiseCaptureRefused)
{
    graphics::Bitmap out;
    const QString garbage = dir_.path() + QStringLiteral("/garbage.png");
    const QString link = dir_.path() + QStringLiteral("/link.png");
    {
        // The inner block closes the file, which flushes the text to disk before a grabber opens
        // it.
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    // The link leads to a picture that can be read, so only its being a link can be the cause of
    // the refusal.
    ASSERT_TRUE(desktopPicture(8, 8).save(dir_.path() + QStringLiteral("/real.png")));
    ASSERT_TRUE(QFile::link(dir_.path() + QStringLiteral("/real.png"), link));
    const QString pipe = dir_.path() + QStringLiteral("/pipe.png");
    // Opening a pipe for reading normally blocks until a writer comes. None ever does here, so a
    // plain blocking open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString empty = dir_.path() + QStringLiteral("/empty.png");
    // Opening for writing creates the file, and the temporary QFile closes it again at the end of
    // the statement, leaving zero bytes.
    QFile(empty).open(QIODevice::WriteOnly);

    struct Case {
        const char* what;
        PortalScreenGrabber::Shooter shooter;
        const char* message;
    };
    // The first function needs its return type spelled out: with nothing but a throw in its body
    // it would be deduced as void and would not fit a Shooter.
    const Case cases[] = {
        {"refused", [](int) -> QString { throw CaptureRefused(portaltexts::refused); }, portaltexts::refused},
        {"garbage", [garbage](int) { return garbage; }, portaltexts::unreadable},
        {"missing file", [this](int) { return dir_.path() + QStringLiteral("/none.png"); },
         portaltexts::unreadable},
        {"link", [link](int) { return link; }, portaltexts::unreadable},
        // Opened without waiting for a writer, and refused: not a plain file.
        {"pipe", [pipe](int) { return pipe; }, portaltexts::unreadable},
        {"folder", [this](int) { return dir_.path(); }, portaltexts::unreadable},
        {"empty file", [empty](int) { return empty; }, portaltexts::unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PortalScreenGrabber g(
            c.shooter, [] { return QRect(0, 0, 8, 8); }, std::make_unique<NullScreenGrabber>());
        // Caught by hand because the message matters as well as the type. An exception of another
        // type passes this handler and is reported by GoogleTest as a failure.
        try {
            g.grab(QRect(0, 0, 4, 4), out);
            ADD_FAILURE() << "no error";
        } catch (const CaptureRefused& e) {
            // Compares the characters, not the addresses, since an exception may hold its own copy
            // of the message.
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// The grabber's optional fourth argument looks up the stored permission. Its answer settles two
// things checked here: whether the user is to be asked first, and how long the portal function is
// told to wait.
TEST_F(PortalGrab, UntilTheUserHasAnsweredTheDesktopsQuestionAGrabWaitsForTheAnswer)
{
    const QString path = dir_.path() + QStringLiteral("/out.png");
    struct Case {
        ScreenshotPermission stored;
        bool asksFirst;
        int waitMs;
    };
    const Case cases[] = {
        {ScreenshotPermission::NotAsked, true, PortalScreenGrabber::kQuestionTimeoutMs},
        {ScreenshotPermission::Granted, false, PortalScreenGrabber::kTimeoutMs},
        // Refused: the portal says no at once; the program never asks again itself.
        {ScreenshotPermission::Refused, false, PortalScreenGrabber::kQuestionTimeoutMs},
        // No store to ask (no session bus): no portal will ask either.
        {ScreenshotPermission::NoStore, false, PortalScreenGrabber::kTimeoutMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stored));
        // Stays -1 if the portal function is never called, which the comparison with the expected
        // wait then shows.
        int waited = -1;
        int lookups = 0;
        PortalScreenGrabber g(
            [&](int timeoutMs) {
                waited = timeoutMs;
                EXPECT_TRUE(desktopPicture(8, 8).save(path));
                return path;
            },
            [] { return QRect(0, 0, 8, 8); }, std::make_unique<NullScreenGrabber>(),
            [&] {
                ++lookups;
                return c.stored;
            });
        // This call already needs the permission, so it makes the first lookup, before any grab.
        EXPECT_EQ(g.asksUserFirst(), c.asksFirst);
        graphics::Bitmap out;
        g.grab(QRect(0, 0, 4, 4), out);
        EXPECT_EQ(waited, c.waitMs);
        if (c.stored == ScreenshotPermission::Granted || c.stored == ScreenshotPermission::NoStore) {
            g.grab(QRect(0, 0, 4, 4), out);
            // One lookup covers asksUserFirst and both grabs: Granted and NoStore are remembered.
            // For the other two states the test does not fix the number of lookups.
            EXPECT_EQ(lookups, 1) << "a permission given is not looked up again";
        }
    }
}

TEST(PortalRequest, ThePathIsNamedAfterTheCallerAndTheToken)
{
    // The leading colon is dropped and each dot becomes an underscore, so ":1.42" gives "1_42".
    // The token follows as the last element, unchanged.
    EXPECT_EQ(portalRequestPath(QStringLiteral(":1.42"), QStringLiteral("fotomarco3")),
              QStringLiteral("/org/freedesktop/portal/desktop/request/1_42/fotomarco3"));
    // A name with two dots shows that all of them are replaced, not just the first.
    EXPECT_EQ(portalRequestPath(QStringLiteral(":12.3.4"), QStringLiteral("t")),
              QStringLiteral("/org/freedesktop/portal/desktop/request/12_3_4/t"));
}

// ---------------------------------------------------------------------------------------
// sway's tree

// Output > workspace > split container > [native view, X11 view]; a floating native
// view; "focused" is put on the node with the given id.
QJsonObject swayTree(int focusedId)
{
    // Five nodes can take the focus: 1, 4, 12, 13 and 20. The output 3 and the split container 5
    // have it fixed to false, so another id, such as 0, gives a tree where nothing is focused.
    const QString json = QStringLiteral(R"({"id":1,"type":"root","name":"root","focused":%1,"nodes":[
      {"id":3,"type":"output","name":"HEADLESS-1","focused":false,"nodes":[
        {"id":4,"type":"workspace","name":"1","focused":%2,"rect":{"x":0,"y":0,"width":1280,"height":720},
         "nodes":[{"id":5,"type":"con","name":null,"focused":false,"nodes":[
            {"id":12,"type":"con","name":"Terminal — vim","pid":900,"focused":%3,"visible":true,"shell":"xdg_shell",
             "rect":{"x":0,"y":0,"width":640,"height":720},"nodes":[],"floating_nodes":[]},
            {"id":13,"type":"con","name":"xterm","pid":901,"window":4194310,"focused":%4,"visible":true,
             "shell":"xwayland","rect":{"x":640,"y":0,"width":640,"height":720},"nodes":[],"floating_nodes":[]}],
           "floating_nodes":[]}],
         "floating_nodes":[
            {"id":20,"type":"floating_con","name":"Visor","pid":902,"focused":%5,"visible":true,"shell":"xdg_shell",
             "rect":{"x":100,"y":80,"width":300,"height":200},"nodes":[],"floating_nodes":[]}]}]}]})")
                             .arg(focusedId == 1 ? "true" : "false", focusedId == 4 ? "true" : "false",
                                  focusedId == 12 ? "true" : "false", focusedId == 13 ? "true" : "false",
                                  focusedId == 20 ? "true" : "false");
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    // Text that is not valid JSON would give an empty object, and the tests that expect no view
    // would then pass for the wrong reason.
    EXPECT_TRUE(doc.isObject());
    return doc.object();
}

TEST(SwayTree, TheFocusedViewIsFoundInTilesAndFloatingWindowsButNotInWorkspaces)
{
    auto native = sway::focusedView(swayTree(12));
    ASSERT_TRUE(native);
    EXPECT_EQ(native->id, 12);
    EXPECT_EQ(native->name, QStringLiteral("Terminal — vim"));
    EXPECT_EQ(native->rect, QRect(0, 0, 640, 720));
    // The native view has no "window" entry in the JSON, and that is read as X11 id 0.
    EXPECT_EQ(native->x11Id, 0u);

    auto x11 = sway::focusedView(swayTree(13));
    ASSERT_TRUE(x11);
    EXPECT_EQ(x11->x11Id, 4194310u);

    // This view is under "floating_nodes", so a search that followed only "nodes" would miss it.
    auto floating = sway::focusedView(swayTree(20));
    ASSERT_TRUE(floating);
    EXPECT_EQ(floating->rect, QRect(100, 80, 300, 200));

    // The focused workspace has a name and a rectangle like a view, so neither is enough to take a
    // node for a window.
    EXPECT_FALSE(sway::focusedView(swayTree(4))) << "an empty workspace has the focus";
    EXPECT_FALSE(sway::focusedView(swayTree(1)));
    EXPECT_FALSE(sway::focusedView(QJsonObject()));

    // Nothing is focused in this tree: the search goes by id alone. value_or turns a missing view
    // into a failed comparison instead of reading an empty optional.
    EXPECT_EQ(sway::findView(swayTree(0), 20).value_or(sway::Node{}).name, QStringLiteral("Visor"));
    EXPECT_FALSE(sway::findView(swayTree(0), 5)) << "a split container is not a window";
    EXPECT_FALSE(sway::findView(swayTree(0), 99));
}

// The X11 side: one window, 77, at a fixed place.
class FakeX11 final : public WindowQueries {
public:
    bool isAvailable() const override { return true; }
    // The test sets the active window; the other answers depend only on whether the id is 77.
    WindowId activeWindow() override { return active; }
    QString windowTitle(WindowId w) override { return w == 77 ? QStringLiteral("X11") : QString(); }
    std::optional<QRect> outerRect(WindowId w) override
    {
        return w == 77 ? std::optional<QRect>(QRect(1, 2, 3, 4)) : std::nullopt;
    }
    bool isWindowVisible(WindowId w) override { return w == 77; }
    WindowId windowUnderPointer() override { return 77; }
    WindowId active = noWindow;
};

TEST(WaylandWindows, NativeWindowsComeFromTheCompositorAndX11OnesFromX11)
{
    int focused = 12;
    bool swayRuns = true;
    // The function holds both variables by reference, so changing them between calls changes the
    // tree the next query sees. The checks below thus also show that no old tree is kept from one
    // call to the next.
    WaylandWindowQueries queries(std::make_unique<FakeX11>(), [&]() -> std::optional<QJsonObject> {
        if (!swayRuns)
            return std::nullopt;
        return swayTree(focused);
    });
    EXPECT_TRUE(queries.knowsEveryWindow());

    const WindowId native = queries.activeWindow();
    // A native window's id is sway's node id with the tag added. The later queries use the tag to
    // tell it from an X11 window and the rest to find the node.
    EXPECT_EQ(native, waylandWindowTag | 12u);
    EXPECT_EQ(queries.windowTitle(native), QStringLiteral("Terminal — vim"));
    EXPECT_EQ(queries.outerRect(native), QRect(0, 0, 640, 720));
    EXPECT_TRUE(queries.isWindowVisible(native));

    focused = 13;
    // The view's node id is 13, but the X11 id is returned without the tag, so later questions
    // about it go to the X11 side.
    EXPECT_EQ(queries.activeWindow(), 4194310u) << "an Xwayland view is its X11 window";
    EXPECT_EQ(queries.outerRect(77), QRect(1, 2, 3, 4));
    EXPECT_EQ(queries.windowTitle(77), QStringLiteral("X11"));

    // Gone from the tree, or sway gone: no rectangle, not visible.
    EXPECT_FALSE(queries.outerRect(waylandWindowTag | 99u));
    EXPECT_FALSE(queries.isWindowVisible(waylandWindowTag | 99u));
    // The id obtained earlier is still well formed, but without a tree the queries must give empty
    // answers.
    swayRuns = false;
    EXPECT_FALSE(queries.outerRect(native));
    EXPECT_TRUE(queries.windowTitle(native).isEmpty());
}

TEST(WaylandWindows, WithoutTheCompositorsTreeOnlyX11WindowsAreKnown)
{
    auto x11 = std::make_unique<FakeX11>();
    // Set before the move: afterwards the object belongs to the queries and this pointer is null.
    x11->active = 77;
    // The empty function stands for having no source for the tree, unlike a source that returns
    // nothing, as in the test before.
    WaylandWindowQueries queries(std::move(x11), {});
    EXPECT_FALSE(queries.knowsEveryWindow());
    EXPECT_EQ(queries.activeWindow(), 77u);
    EXPECT_EQ(queries.outerRect(77), QRect(1, 2, 3, 4));
    EXPECT_FALSE(queries.outerRect(waylandWindowTag | 12u));
    EXPECT_FALSE(queries.isWindowVisible(waylandWindowTag | 12u));
}

TEST(WaylandWindows, FollowingANativeWindowAsksForTheTreeOncePerTick)
{
    // Each request for the tree counts, whatever the answer.
    int asked = 0;
    WaylandWindowQueries queries(std::make_unique<FakeX11>(), [&]() -> std::optional<QJsonObject> {
        ++asked;
        return swayTree(12);
    });
    const auto following = createWindowFollowing(queries);
    // A visible window's rectangle needs both its visibility and its place. Asked one after the
    // other, they would fetch the tree twice. View 20 is not the focused one, so it is found by
    // its id.
    EXPECT_EQ(following->visibleOuterRect(waylandWindowTag | 20u), QRect(100, 80, 300, 200));
    EXPECT_EQ(asked, 1) << "sway's whole tree, asked for more than once a tick";
    asked = 0;
    // A window that is gone must not cost a second request either.
    EXPECT_FALSE(following->visibleOuterRect(waylandWindowTag | 99u));
    EXPECT_EQ(asked, 1);
    asked = 0;
    EXPECT_EQ(following->visibleOuterRect(77), QRect(1, 2, 3, 4));
    EXPECT_EQ(asked, 0) << "an X11 window is asked of X11";
}

// ---------------------------------------------------------------------------------------
// sway's IPC socket

// Answers connections the way given, on a socket in a temporary folder: `connections`
// of them, each for `questions` questions before it closes it.
class StandInSway {
public:
    // Tree sends a full reply and WrongMagic the same with a wrong first word. Hangs sends the
    // first 20 bytes and stalls, Closes reads the question and hangs up, and Slow sends the full
    // reply after 300 ms.
    enum class Answer { Tree, WrongMagic, Hangs, Closes, Slow };

    // The socket is bound and listening before the thread starts, so a client may connect as soon
    // as the constructor returns; the connection waits in the queue until it is accepted.
    StandInSway(const QString& folder, Answer answer, int connections = 1, int questions = 1)
        : path_(folder + QStringLiteral("/sway-ipc.sock"))
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path_);
        // The path has to be shorter than sun_path, 108 bytes on Linux. The address was zeroed
        // above, which supplies the terminating null.
        std::memcpy(address.sun_path, p.constData(), static_cast<std::size_t>(p.size()));
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd_, 1), 0);
        // The settings are copied because the constructor's parameters are gone while the thread
        // still runs.
        thread_ = std::thread([this, answer, connections, questions] {
            for (int c = 0; c < connections; ++c)
                serve(answer, questions);
        });
    }
    ~StandInSway()
    {
        // Waits until the thread has served the number of connections promised, so a test must
        // make that many or this blocks in accept. The socket is closed only after the thread has
        // stopped using it.
        thread_.join();
        ::close(fd_);
    }
    // The thread holds this object's address and the object owns the socket, so it can be neither
    // copied nor moved.
    StandInSway(const StandInSway&) = delete;
    StandInSway& operator=(const StandInSway&) = delete;

    QString path() const { return path_; }
    std::uint32_t askedType = 0;
    // Raised on the serving thread and read on the test's, hence atomic.
    std::atomic<int> accepted{0};

private:
    void serve(Answer answer, int questions)
    {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0)
            return;
        ++accepted;
        for (int q = 0; q < questions; ++q) {
            // A question starts with 14 bytes: the six-letter magic, a 4-byte length and a 4-byte
            // type at offset 10.
            char header[14];
            // MSG_WAITALL gathers a header that arrives in pieces. Fewer bytes mean that the
            // client has closed, which ends this connection early. No payload is read after the
            // header, so questions must come without one.
            if (::recv(client, header, sizeof header, MSG_WAITALL) != sizeof header)
                break;
            std::memcpy(&askedType, header + 10, 4);
            const QByteArray body = QJsonDocument(swayTree(20)).toJson(QJsonDocument::Compact);
            QByteArray reply(answer == Answer::WrongMagic ? "i4-ipc" : "i3-ipc");
            // Length and type go out as 32-bit numbers in the machine's own byte order.
            const auto length = static_cast<std::uint32_t>(body.size());
            const std::uint32_t type = 4;
            reply.append(reinterpret_cast<const char*>(&length), 4)
                .append(reinterpret_cast<const char*>(&type), 4);
            reply.append(body);
            if (answer == Answer::Slow)
                ::usleep(300000);
            // MSG_NOSIGNAL keeps a client that has already left from ending the whole test program
            // with SIGPIPE.
            if (answer == Answer::Tree || answer == Answer::WrongMagic || answer == Answer::Slow)
                (void)::send(client, reply.constData(), static_cast<std::size_t>(reply.size()), MSG_NOSIGNAL);
            // That is the 14-byte header and 6 bytes of the body, so the client knows the full
            // length and waits for bytes that never come.
            if (answer == Answer::Hangs)
                (void)::send(client, reply.constData(), 20,
                             MSG_NOSIGNAL); // header and a little: then nothing
            // Keeps the connection open beyond the client's 100 ms limit, so the wait ends by the
            // time-out and not by the close.
            if (answer == Answer::Hangs)
                ::usleep(300000);
        }
        ::close(client);
    }

    QString path_;
    int fd_ = -1;
    std::thread thread_;
};

TEST(SwayIpc, AKeptConnectionAsksAgainWithoutReconnectingAndReopensWhenSwayClosedIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Three questions on one connection, then sway ends it: the fourth opens another.
    StandInSway sway(dir.path(), StandInSway::Answer::Tree, 2, 3);
    sway::Connection connection(sway.path());
    for (int i = 0; i < 4; ++i) {
        const auto tree = connection.tree();
        ASSERT_TRUE(tree) << i;
        EXPECT_EQ(sway::focusedView(*tree).value_or(sway::Node{}).id, 20);
        // The count is raised before the reply is sent, so it is up to date once tree() returns.
        // Rounds 0 to 2 share a connection; round 3 finds it closed and opens the second.
        EXPECT_EQ(sway.accepted, i < 3 ? 1 : 2) << i;
    }
    EXPECT_TRUE(connection.tree()) << "the second connection's second question";
}

TEST(SwayIpc, TheTreeIsAskedForAndReadAndBrokenAnswersGiveNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        StandInSway sway(dir.path(), StandInSway::Answer::Tree);
        const auto tree = sway::tree(sway.path());
        ASSERT_TRUE(tree);
        EXPECT_EQ(sway::focusedView(*tree).value_or(sway::Node{}).id, 20);
    }
    for (const auto answer : {StandInSway::Answer::WrongMagic, StandInSway::Answer::Closes}) {
        QFile::remove(dir.path() + QStringLiteral("/sway-ipc.sock"));
        StandInSway sway(dir.path(), answer);
        EXPECT_FALSE(sway::tree(sway.path()));
    }
    {
        QFile::remove(dir.path() + QStringLiteral("/sway-ipc.sock"));
        StandInSway sway(dir.path(), StandInSway::Answer::Hangs);
        EXPECT_FALSE(sway::ask(sway.path(), sway::getTree, {}, 100)) << "a reply cut short times out";
    }
    EXPECT_FALSE(sway::tree(dir.path() + QStringLiteral("/nobody.sock")));
    EXPECT_FALSE(sway::tree(QString()));
}

// Does nothing, but has to exist: an ignored signal would not interrupt a wait, and the default
// action of SIGUSR1 would end the program.
void onSignal(int)
{
}

TEST(SwayIpc, ASignalWhileWaitingForSwayDoesNotLoseTheAnswer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct sigaction interrupt {
    }, before{};
    interrupt.sa_handler = onSignal; // no SA_RESTART: waits end with EINTR
    ASSERT_EQ(::sigaction(SIGUSR1, &interrupt, &before), 0);
    StandInSway sway(dir.path(), StandInSway::Answer::Slow);
    // The signal has to reach the thread that waits for the reply. One sent to the process could
    // be delivered to another thread and would test nothing.
    const pthread_t asking = ::pthread_self();
    std::thread signaller([asking] {
        ::usleep(100000);
        ::pthread_kill(asking, SIGUSR1);
    });
    // The signal comes at about 100 ms and the reply at about 300 ms, so the wait is interrupted
    // midway and has to go on. The limit of 3000 ms leaves room for a slow machine.
    const auto reply = sway::ask(sway.path(), sway::getTree, {}, 3000);
    // Joined before the old action is restored, since a signal arriving after that could end the
    // program.
    signaller.join();
    ::sigaction(SIGUSR1, &before, nullptr);
    EXPECT_TRUE(reply) << "the answer was lost to a signal";
}

TEST(SwayIpc, ConnectingToAHungSwayEndsInTime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A listener that never accepts, its queue full: connect waits for room.
    const QString path = dir.path() + QStringLiteral("/sway-ipc.sock");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    std::memcpy(address.sun_path, p.constData(), static_cast<std::size_t>(p.size()));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // With a backlog of 0, Linux still lets one connection wait; the one made below takes that
    // place.
    ASSERT_EQ(::listen(listener, 0), 0);
    // Non-blocking, so that if there were no room this connect would fail at once instead of
    // hanging the test itself.
    const int queued = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_EQ(::connect(queued, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    std::atomic<bool> done{false};
    std::optional<QByteArray> reply;
    // Asked on a thread of its own, so a connect that never returns can be noticed and released
    // from here.
    std::thread asking([&] {
        reply = sway::ask(path, sway::getTree, {}, 300);
        done = true;
    });
    // Waits up to 300 times 10 ms, about 3 s, ten times the limit given to ask.
    for (int i = 0; i < 300 && !done; ++i)
        ::usleep(10000);
    // Read before the listener is closed, because closing it also lets a stuck connect return and
    // done would then be set.
    const bool inTime = done;
    ::close(listener); // frees a connect that still waits
    // The reply is an ordinary variable written by the other thread; it may be read only after
    // this join.
    asking.join();
    ::close(queued);
    EXPECT_TRUE(inTime) << "connect waited beyond the time given";
    EXPECT_FALSE(reply);
}

} // namespace
