// SPDX-License-Identifier: GPL-3.0-or-later
// The X11 services against a real X server. The test starts its own Xvfb on a free
// display and runs the checks in a child copy of this program on the xcb platform (the
// test program itself runs offscreen); the server and child are stopped on every path.

#include "platform/HotKey.h"
#include "platform/Pause.h"
#include "platform/PlatformLoader.h"
#include "platform/PlatformServices.h"
#include "platform/ScreenGrabber.h"
#include "platform/ServiceMakers.h"
#include "platform/SoundPlayer.h"
#include "platform/WindowQueries.h"
#include "platform/x11/X11ShmScreenGrabber.h"
#include "tests/support/EventPump.h"

#include "QtPrinters.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

// runChild sets this for the child. It is read once before main, to register the child's checks,
// and again in inChild.
const char* const childVariable = "FOTOMARCO_X11_CHILD";

bool inChild()
{
    // The platform name is known only once the application object exists, so this is for use
    // inside tests and not during start-up. Both conditions must hold: the variable alone does not
    // show that xcb was loaded.
    return qEnvironmentVariableIsSet(childVariable) && QGuiApplication::platformName() == "xcb";
}

// ---- shared helpers -------------------------------------------------------------

// Runs the event loop until done() holds or the time is up.
bool waitFor(const std::function<bool()>& done, int milliseconds = 3000)
{
    // Calls with a condition that is always false use this as a pause that keeps handling events,
    // unlike a plain sleep, which would leave paints and key presses waiting.
    return testkit::pumpUntil(done, milliseconds);
}

int run(const QString& program, const QStringList& arguments)
{
    // Blocks until the program ends, without running this program's event loop, and gives its exit
    // code or a negative number if it could not start or crashed. What the tool caused is
    // therefore seen only in a later waitFor.
    return QProcess::execute(program, arguments);
}

// A connection of its own to the X server, as another program would have.
class OtherClient {
public:
    // A null display makes xcb use the DISPLAY variable, which runChild has set for the child; the
    // parent passes the name itself.
    explicit OtherClient(const char* display = nullptr) : connection_(xcb_connect(display, nullptr))
    {
        const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        root_ = screens.data->root;
        symbols_ = xcb_key_symbols_alloc(connection_);
        // The server numbers its keys as it likes, so the keycode is looked up from the symbol.
        // The list comes from malloc and the caller frees it; the first code is enough here.
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, 0xFFC9); // F12
        f12_ = codes ? codes[0] : 0;
        std::free(codes);
    }
    ~OtherClient()
    {
        xcb_key_symbols_free(symbols_);
        xcb_disconnect(connection_);
    }
    // A keycode of 0 means that no key gives F12, and the grabs below would then not be of that
    // key.
    bool ok() const { return xcb_connection_has_error(connection_) == 0 && f12_ != 0; }
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }

    // Grabs Control+F12 with the given extra modifiers; true when granted.
    bool grabControlF12(std::uint16_t extra)
    {
        // The server matches modifiers exactly, so Control+F12 with Caps Lock on is a separate
        // grab from the one without. It refuses a combination that another client holds.
        const auto cookie = xcb_grab_key_checked(connection_, 0, root_, XCB_MOD_MASK_CONTROL | extra, f12_,
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // Waits for the server's verdict on this one request. A null result means that it was
        // granted.
        xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
        std::free(error);
        return error == nullptr;
    }
    void ungrabControlF12(std::uint16_t extra)
    {
        xcb_ungrab_key(connection_, f12_, root_, XCB_MOD_MASK_CONTROL | extra);
        // Without the round trip the request could still be in the buffer when another connection
        // tries to take the key.
        sync();
    }
    void sync()
    {
        // The server handles a connection's requests in order, so once this reply is here all
        // earlier requests have been carried out. The answer itself is thrown away.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    xcb_atom_t atom(const char* name)
    {
        // The 0 asks the server to create the atom if no one has used the name yet.
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t result = reply ? reply->atom : 0;
        std::free(reply);
        return result;
    }

    // A bare top-level window with the given WM_NAME bytes and type.
    xcb_window_t createWindow(const QByteArray& name, xcb_atom_t type, bool map)
    {
        const xcb_window_t window = xcb_generate_id(connection_);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 10, 10, 50, 40, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        // The property's type tells a reader how to decode the bytes, so the same helper makes
        // Latin-1 and UTF-8 titles. The 8 means that the data are single bytes.
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, type, 8,
                            static_cast<std::uint32_t>(name.size()), name.constData());
        if (map)
            xcb_map_window(connection_, window);
        // The window is queried over another connection, which could otherwise ask before this
        // one's requests had arrived.
        sync();
        return window;
    }

    void setWmState(xcb_window_t window, std::uint32_t state)
    {
        const xcb_atom_t wmState = atom("WM_STATE");
        // WM_STATE holds two 32-bit values, the state and an icon window, here none. The property
        // also uses its own atom as its type.
        const std::uint32_t value[2] = {state, 0};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2, value);
        sync();
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t* symbols_ = nullptr;
    xcb_keycode_t f12_ = 0;
};

// A top-level widget of one colour, shown at a place and size and exposed.
std::unique_ptr<QWidget> showWidget(const QRect& geometry, const QColor& colour, const QString& title = {})
{
    // The caller owns the widget, and its window is on the screen only as long as the pointer
    // lives, so it has to be kept even where it is not used again.
    auto widget = std::make_unique<QWidget>();
    widget->setWindowTitle(title);
    QPalette palette;
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
    widget->setGeometry(geometry);
    widget->show();
    // A window is drawn only after the server has mapped and exposed it, so a grab straight after
    // show() could miss it.
    waitFor([&] { return widget->windowHandle() && widget->windowHandle()->isExposed(); });
    waitFor([] { return false; }, 150); // let it paint
    return widget;
}

// ---- the parent: server, window manager and child runs --------------------------

class Xvfb {
public:
    ~Xvfb() { stop(); }

    // Starts a server on a free display; returns its name (":N"), empty on failure.
    QString start(const char* screen = "640x480x24", const char* withoutExtension = nullptr)
    {
        // The server picks a free display itself and writes its number to the pipe, so a server
        // already running is not in the way.
        int fds[2];
        if (::pipe(fds) != 0)
            return {};
        const std::string fd = std::to_string(fds[1]);
        // The three nulls at the end leave places 9 and 10 for the option to switch an extension
        // off; place 11 ends the list in either case. The -br option gives the black background
        // that the pixel checks count on.
        const char* argv[] = {"Xvfb",      "-displayfd", fd.c_str(), "-screen", "0",     screen,
                              "-nolisten", "tcp",        "-br",      nullptr,   nullptr, nullptr};
        if (withoutExtension) {
            argv[9] = "-extension";
            argv[10] = withoutExtension;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            // Sends the server's own messages away, so they do not mix with the test's output.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execvp("Xvfb", const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent has just closed its copy of the writing end. Only so does a server that dies
        // show up as the end of the pipe, and not as a wait for the full time.
        QByteArray number;
        QElapsedTimer clock;
        clock.start();
        // Reads byte by byte up to the newline, for at most 10 s in waits of 200 ms. If fork
        // failed, pid_ is negative, the loop is skipped and the result is an empty name.
        while (pid_ > 0 && !number.endsWith('\n') && clock.elapsed() < 10000) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 200) > 0) {
                char c;
                if (::read(fds[0], &c, 1) != 1)
                    break;
                number += c;
            }
        }
        ::close(fds[0]);
        // The newline marks the number as complete; without it the digits read so far might be cut
        // short.
        if (!number.endsWith('\n'))
            return {};
        // The bytes "99" and a newline become ":99".
        return ':' + QString::fromLatin1(number.trimmed());
    }

    void stop()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        // Gives the server 100 times 20 ms, about 2 s, to end by itself before it is killed.
        for (int i = 0; i < 100; ++i) {
            // Collects the ended process too, so it does not stay behind as a zombie.
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                // Makes a second stop harmless: the destructor calls it again, and an old process
                // number might by then belong to another process.
                pid_ = -1;
                return;
            }
            ::usleep(20000);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Runs the tests matching filter in a child on the display; true when they all ran
// and passed (none skipped).
::testing::AssertionResult runChild(const QString& display, const QString& filter)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert(childVariable, "1");
    // The server was started without an authority file, so one inherited from the user's session
    // has no part here.
    environment.remove("XAUTHORITY");
    // libxkbcommon-x11, which the xcb platform loads, reads keymap names with strndup
    // past their end; the sanitizer's strict string checks would stop the child there.
    // libdbus (QtDBus's thread, xcb platform only) keeps a read buffer until exit and has
    // no frame pointers: only the slow unwinder names _dbus_read for the leak suppression.
    if (environment.contains("ASAN_OPTIONS"))
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") +
                                               ":strict_string_checks=0:fast_unwind_on_malloc=0");
    child.setProcessEnvironment(environment);
    // Both streams go into one text, which is searched below and shown whole when something fails.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The child is this same program. The variable set above makes it register the checks, and the
    // filter picks those meant for this display.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter});
    const bool finished = child.waitForFinished(60000);
    const QString output = QString::fromUtf8(child.readAll());
    if (!finished)
        return ::testing::AssertionFailure() << "child did not finish:\n" << output.toStdString();
    // The exit code is not enough: GoogleTest also returns 0 when the filter matches nothing or
    // when tests were skipped. A misspelt filter thus fails here through "0 tests" in the output.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || output.contains("SKIPPED") ||
        output.contains("[  PASSED  ] 0 tests") || !output.contains("[  PASSED  ]"))
        return ::testing::AssertionFailure() << "child failed:\n" << output.toStdString();
    return ::testing::AssertionSuccess();
}

// The order of the stages matters. The X11Child checks want a server without a window manager, so
// openbox is started last on the same display. The 16-bit run and the one without shared memory
// get servers of their own.
TEST(X11Services, OnXvfb)
{
    // The child contains this test as well, and running it there would start servers and children
    // in turn.
    if (inChild())
        GTEST_SKIP() << "parent only";
    for (const char* tool : {"Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    }
    Xvfb server;
    const QString display = server.start();
    ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start";

    {
        // Another program holds one lock variant of the key: registration must fail whole.
        OtherClient other(display.toLocal8Bit().constData());
        ASSERT_TRUE(other.ok());
        // Taken before the child starts and held until it has ended, so the child meets one
        // refused combination among those it asks for.
        ASSERT_TRUE(other.grabControlF12(XCB_MOD_MASK_LOCK));
        EXPECT_TRUE(runChild(display, "X11Child.HotKeyHeldByAnotherProgramIsInUse"));
        other.ungrabControlF12(XCB_MOD_MASK_LOCK);
    }
    // The part after the minus leaves out the check that needs the key to be held. The dot belongs
    // to the pattern, so X11Child16 and the other suites do not match.
    EXPECT_TRUE(runChild(display, "X11Child.*:-X11Child.HotKeyHeldByAnotherProgramIsInUse"));

    {
        // A 16-bit display gives 5-6-5 pixels.
        Xvfb deep16;
        const QString display16 = deep16.start("640x480x16");
        ASSERT_FALSE(display16.isEmpty()) << "Xvfb did not start at 16 bits";
        EXPECT_TRUE(runChild(display16, "X11Child16.*"));
    }
    {
        Xvfb noShm;
        const QString displayNoShm = noShm.start("640x480x24", "MIT-SHM");
        ASSERT_FALSE(displayNoShm.isEmpty()) << "Xvfb did not start without MIT-SHM";
        EXPECT_TRUE(runChild(displayNoShm, "X11ChildNoShm.*"));
    }

    // The window manager is optional: without it the test ends here with the result so far, and is
    // not marked as skipped.
    if (QStandardPaths::findExecutable("openbox").isEmpty())
        return;
    QProcess openbox;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    openbox.setProcessEnvironment(environment);
    openbox.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    openbox.start("openbox", {"--sm-disable"});
    // Tells only that the process runs, not that it manages windows yet; the loop below waits for
    // that.
    ASSERT_TRUE(openbox.waitForStarted());
    {
        OtherClient other(display.toLocal8Bit().constData());
        // A window manager that follows the common desktop conventions puts this property on the
        // root window once it has taken over.
        const xcb_atom_t check = other.atom("_NET_SUPPORTING_WM_CHECK");
        const bool managed = waitFor(
            [&] {
                auto* reply = xcb_get_property_reply(
                    other.connection(),
                    xcb_get_property(other.connection(), 0, other.root(), check, XCB_ATOM_WINDOW, 0, 1),
                    nullptr);
                const bool there = reply && reply->value_len > 0;
                std::free(reply);
                return there;
            },
            10000);
        ASSERT_TRUE(managed) << "openbox did not start";
    }
    EXPECT_TRUE(runChild(display, "X11ChildWm.*"));
    // Asked to end first and killed only if it is still there after 3 s. The server has to stay up
    // until then, and does, as it was declared earlier and is destroyed later.
    openbox.terminate();
    if (!openbox.waitForFinished(3000))
        openbox.kill();
}

// ---- the child: checks on the xcb platform ---------------------------------------

void HotKeyHeldByAnotherProgramIsInUse()
{
    auto hotKey = makeX11HotKey();
    ASSERT_TRUE(hotKey);
    // Only the variant with Caps Lock is taken, yet the whole registration has to fail: a key that
    // worked only with the lock off would be half registered.
    EXPECT_EQ(hotKey->registerHotKey(), HotKeyStatus::InUse);
    EXPECT_FALSE(hotKey->isRegistered());
    // What it did get was given back: the bare combination is free for others.
    OtherClient other;
    // The other program in the parent holds the Caps Lock variant alone, so a refusal here could
    // come only from a grab the failed registration had kept.
    EXPECT_TRUE(other.grabControlF12(0));
}

void HotKeyPressesReachTheProgramWithAndWithoutLocks()
{
    auto hotKey = makeX11HotKey();
    ASSERT_TRUE(hotKey);
    std::vector<int> pressed;
    QObject::connect(hotKey.get(), &HotKey::pressed, [&](int id) { pressed.push_back(id); });
    ASSERT_EQ(hotKey->registerHotKey(), HotKeyStatus::Registered);
    // The new identifier shows up in the presses counted below, which arrive as 7.
    EXPECT_EQ(hotKey->registerHotKey(7), HotKeyStatus::Registered); // again: kept, new identifier
    EXPECT_TRUE(hotKey->isRegistered());

    OtherClient other;
    // A second client being refused proves that the server holds the grabs, both without locks and
    // with Caps Lock.
    EXPECT_FALSE(other.grabControlF12(0));
    EXPECT_FALSE(other.grabControlF12(XCB_MOD_MASK_LOCK));

    EXPECT_EQ(run("xdotool", {"key", "ctrl+F12"}), 0);
    EXPECT_TRUE(waitFor([&] { return pressed.size() == 1; }));
    EXPECT_EQ(run("xdotool", {"key", "F12"}), 0); // F12 alone is not ours
    EXPECT_EQ(run("xdotool", {"key", "ctrl+shift+F12"}), 0);
    // Nothing is expected, so there is no condition to wait for: the pause gives a wrong press
    // time to arrive.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(pressed, std::vector<int>{7});

    // The lock key is pressed again at the end, so the next line starts with it off.
    EXPECT_EQ(run("xdotool", {"key", "Caps_Lock", "ctrl+F12", "Caps_Lock"}), 0);
    EXPECT_TRUE(waitFor([&] { return pressed.size() == 2; }));
    EXPECT_EQ(run("xdotool", {"key", "Num_Lock", "ctrl+F12", "Num_Lock"}), 0);
    EXPECT_TRUE(waitFor([&] { return pressed.size() == 3; }));

    // A press during the wait before a grab waits in the queue until the wait is over.
    QTimer::singleShot(50, [] { run("xdotool", {"key", "ctrl+F12"}); });
    // The timer fires at 50 ms, inside the 600 ms wait, so timers run while key presses are held
    // back. The count is still 3 right afterwards and reaches 4 once ordinary events are handled.
    waitWithoutUserInput(600);
    EXPECT_EQ(pressed.size(), 3u);
    EXPECT_TRUE(waitFor([&] { return pressed.size() == 4; }));

    hotKey->unregisterHotKey();
    EXPECT_FALSE(hotKey->isRegistered());
    EXPECT_TRUE(other.grabControlF12(0));
    // Given back before the key is registered again, which would otherwise find the combination in
    // use.
    other.ungrabControlF12(0);

    // Destroying a registered key releases it.
    ASSERT_EQ(hotKey->registerHotKey(), HotKeyStatus::Registered);
    hotKey.reset();
    // Tries the variant with Caps Lock this time, so the release by destruction is seen to cover
    // the lock variants as well.
    EXPECT_TRUE(other.grabControlF12(XCB_MOD_MASK_LOCK));
}

// The recording key beside the capture key: each press reaches only its own key, with
// the lock keys held too.
void TheRecordingKeyIsControlShiftF12BesideControlF12()
{
    // Without an argument the maker gives Control+F12, the combination of the capture key.
    auto capture = makeX11HotKey();
    auto record = makeX11HotKey(HotKeyCombination::ControlShiftF12);
    ASSERT_TRUE(capture && record);
    std::vector<int> pressed;
    // Both keys write to the same list, so it shows which of them answered a press and how often.
    for (HotKey* key : {capture.get(), record.get()})
        QObject::connect(key, &HotKey::pressed, [&](int id) { pressed.push_back(id); });
    ASSERT_EQ(capture->registerHotKey(HotKey::defaultId), HotKeyStatus::Registered);
    ASSERT_EQ(record->registerHotKey(HotKey::recordId), HotKeyStatus::Registered);

    // The last two cases press combinations that belong to neither key: one leaves out Control,
    // the other adds Alt.
    const struct {
        QStringList keys;
        std::vector<int> ids;
    } cases[] = {
        {{"ctrl+shift+F12"}, {HotKey::recordId}},
        {{"ctrl+F12"}, {HotKey::defaultId}},
        {{"Num_Lock", "ctrl+shift+F12", "Num_Lock"}, {HotKey::recordId}},
        {{"shift+F12"}, {}},
        {{"ctrl+alt+F12"}, {}},
    };
    for (const auto& c : cases) {
        pressed.clear();
        EXPECT_EQ(run("xdotool", QStringList{"key"} + c.keys), 0);
        // With an empty list the condition would hold at once, so those cases rely on the pause
        // below alone.
        if (!c.ids.empty()) {
            EXPECT_TRUE(waitFor([&] { return pressed.size() >= c.ids.size(); }))
                << c.keys.join(' ').toStdString();
        }
        waitFor([] { return false; }, 150); // a stray press would show by now
        // The whole list is compared, so an identifier too many fails as well as a missing one.
        EXPECT_EQ(pressed, c.ids) << c.keys.join(' ').toStdString();
    }

    record->unregisterHotKey();
    capture->unregisterHotKey();
}

void WindowQueriesWithoutAWindowManager()
{
    auto queries = makeX11WindowQueries();
    ASSERT_TRUE(queries);
    ASSERT_TRUE(queries->isAvailable());
    // The title has characters that Latin-1 cannot hold, so it comes back whole only if it is read
    // as UTF-8. The "%n" must come through as plain text.
    const QString title = QString::fromUtf8("Captura – ñandú 日本 %n");
    auto widget = showWidget(QRect(100, 120, 200, 150), Qt::blue, title);
    const WindowId id = windowIdOf(widget.get());
    ASSERT_NE(id, noWindow);
    // No window manager is there to hand out the focus, so the tool sets it directly and waits
    // until it has moved.
    EXPECT_EQ(run("xdotool", {"windowfocus", "--sync", QString::number(id)}), 0);
    EXPECT_EQ(queries->activeWindow(), id);
    EXPECT_EQ(queries->windowTitle(id), title);
    // Without a window manager there is no frame, so the outer rectangle is just the one the
    // widget was given.
    EXPECT_EQ(queries->outerRect(id), std::optional(QRect(100, 120, 200, 150)));
    EXPECT_TRUE(queries->isWindowVisible(id));
    // The window covers x from 100 to 299 and y from 120 to 269, so (150, 170) is inside. The
    // second point, (630, 470), lies over the bare root window, which does not count as a window.
    EXPECT_EQ(run("xdotool", {"mousemove", "150", "170"}), 0);
    EXPECT_EQ(queries->windowUnderPointer(), id);
    EXPECT_EQ(run("xdotool", {"mousemove", "630", "470"}), 0);
    EXPECT_EQ(queries->windowUnderPointer(), noWindow);

    widget->hide();
    waitFor([] { return false; }, 100);
    EXPECT_FALSE(queries->isWindowVisible(id));
    // Destroys the window while its id is still known here. The server answers questions about
    // such an id with an error, and the queries have to turn that into empty results.
    widget.reset();
    waitFor([] { return false; }, 100);
    EXPECT_FALSE(queries->isWindowVisible(id));
    EXPECT_FALSE(queries->outerRect(id).has_value());
    EXPECT_EQ(queries->windowTitle(id), "");

    // Titles in the older property, by its type.
    OtherClient other;
    // In Latin-1 the single byte e9 is the letter é. Alone it is not valid UTF-8, so decoding by
    // the wrong rule would show.
    const xcb_window_t latin1 = other.createWindow("Caf\xe9 ol\xe9", XCB_ATOM_STRING, true);
    EXPECT_EQ(queries->windowTitle(latin1), QString::fromUtf8("Café olé"));
    // The same letter as two bytes, c3 a9. Read as Latin-1 it would come out as two characters.
    const xcb_window_t utf8 = other.createWindow("Caf\xc3\xa9", other.atom("UTF8_STRING"), true);
    EXPECT_EQ(queries->windowTitle(utf8), QString::fromUtf8("Café"));
    const xcb_window_t nameless = other.createWindow({}, XCB_ATOM_STRING, true);
    EXPECT_EQ(queries->windowTitle(nameless), "");

    // Minimised (iconic) counts as visible; withdrawn does not.
    const xcb_window_t unmapped = other.createWindow("x", XCB_ATOM_STRING, false);
    EXPECT_FALSE(queries->isWindowVisible(unmapped));
    // State 3 is iconic and 0 is withdrawn. The window is never mapped, so the property alone
    // changes the answer.
    other.setWmState(unmapped, 3);
    EXPECT_TRUE(queries->isWindowVisible(unmapped));
    other.setWmState(unmapped, 0);
    EXPECT_FALSE(queries->isWindowVisible(unmapped));
}

const std::uint8_t* pixel(const graphics::Bitmap& bitmap, int x, int y)
{
    // Takes four bytes a pixel, which fits the 24-bit display but not the 16-bit one; the check
    // for that one has its own reader.
    return bitmap.scanLine(y) + x * 4;
}

::testing::AssertionResult isColour(const std::uint8_t* bgr, int red, int green, int blue)
{
    // The bytes lie in memory as blue, green, red.
    if (bgr[2] == red && bgr[1] == green && bgr[0] == blue)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel is " << int(bgr[2]) << "," << int(bgr[1]) << "," << int(bgr[0]);
}

void ScreenGrabCopiesDevicePixelsAndReusesTheBitmap()
{
    auto grabber = makeQtScreenGrabber();
    ASSERT_TRUE(grabber->isAvailable());
    EXPECT_EQ(grabber->primaryScreenRect(), QRect(0, 0, 640, 480));
    EXPECT_EQ(grabber->displayDepth(), 24);
    // Covers x from 50 to 149 and y from 60 to 139. The green one fills the last 40 by 40 pixels
    // of the screen's bottom right corner.
    auto red = showWidget(QRect(50, 60, 100, 80), Qt::red);
    auto green = showWidget(QRect(600, 440, 40, 40), Qt::green);

    graphics::Bitmap bitmap;
    grabber->grab(QRect(40, 50, 120, 100), bitmap);
    ASSERT_EQ(bitmap.width(), 120);
    ASSERT_EQ(bitmap.height(), 100);
    EXPECT_EQ(bitmap.pixelFormat(), graphics::PixelFormat::Device);
    // The display has a depth of 24, but each pixel takes 32 bits in the bitmap.
    EXPECT_EQ(bitmap.deviceDepth(), 32);
    // The grab starts 10 pixels above and to the left of the red window. Bitmap (10, 10) is
    // therefore its first pixel, screen (50, 60), and (109, 89) its last, screen (149, 139). The
    // next two checks are one step outside on the diagonal.
    EXPECT_TRUE(isColour(pixel(bitmap, 10, 10), 255, 0, 0));
    EXPECT_TRUE(isColour(pixel(bitmap, 109, 89), 255, 0, 0));
    EXPECT_TRUE(isColour(pixel(bitmap, 9, 9), 0, 0, 0));
    EXPECT_TRUE(isColour(pixel(bitmap, 110, 90), 0, 0, 0));

    const std::uint8_t* memory = bitmap.bits();
    grabber->grab(QRect(50, 60, 100, 80), bitmap);
    // The new area is smaller, 100 by 80 after 120 by 100, so it fits in the memory already there.
    EXPECT_EQ(bitmap.bits(), memory);
    EXPECT_TRUE(isColour(pixel(bitmap, 0, 0), 255, 0, 0));

    // Past the screen's corner: the size asked for, black beyond the edge.
    grabber->grab(QRect(620, 460, 40, 40), bitmap);
    ASSERT_EQ(bitmap.width(), 40);
    ASSERT_EQ(bitmap.height(), 40);
    // The area starts at (620, 460) and the screen ends at 640 by 480, so 20 by 20 pixels are
    // real. Bitmap (19, 19) is the screen's last pixel; column 20 is the first beyond the edge.
    EXPECT_TRUE(isColour(pixel(bitmap, 0, 0), 0, 255, 0));
    EXPECT_TRUE(isColour(pixel(bitmap, 19, 19), 0, 255, 0));
    EXPECT_TRUE(isColour(pixel(bitmap, 20, 5), 0, 0, 0));
    EXPECT_TRUE(isColour(pixel(bitmap, 39, 39), 0, 0, 0));
    grabber->grab(QRect(-50, -50, 10, 10), bitmap);
    EXPECT_EQ(bitmap.width(), 10);
    // The bitmap held green pixels before this grab, so it has to be blackened anew.
    EXPECT_TRUE(isColour(pixel(bitmap, 5, 5), 0, 0, 0));
}

// A picture whose every pixel differs from its neighbours, shown at (20, 30).
std::unique_ptr<QWidget> showPattern()
{
    QImage image(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 7 & 255, y * 5 & 255, (x ^ y) & 255));
    auto label = std::make_unique<QLabel>();
    label->setPixmap(QPixmap::fromImage(image));
    label->setContentsMargins(0, 0, 0, 0);
    label->setGeometry(20, 30, 300, 200);
    label->show();
    waitFor([&] { return label->windowHandle() && label->windowHandle()->isExposed(); });
    waitFor([] { return false; }, 150);
    return label;
}

::testing::AssertionResult sameBitmaps(const graphics::Bitmap& a, const graphics::Bitmap& b)
{
    // Settles size and format first, because the comparison of rows below uses the first bitmap's
    // measures for both.
    if (a.width() != b.width() || a.height() != b.height() || a.pixelFormat() != b.pixelFormat() ||
        a.deviceDepth() != b.deviceDepth())
        return ::testing::AssertionFailure()
               << a.width() << "x" << a.height() << "@" << a.deviceDepth() << " vs " << b.width() << "x"
               << b.height() << "@" << b.deviceDepth();
    // Counts only the bytes that hold pixels: padding at the end of a row may differ without the
    // pictures differing.
    const std::size_t rowBytes =
        static_cast<std::size_t>(a.width()) * static_cast<std::size_t>(a.bitsPerPixel() / 8);
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.scanLine(y), b.scanLine(y), rowBytes) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    }
    return ::testing::AssertionSuccess();
}

// The shared-memory grab gives the Qt grab's pixels for areas inside, across the
// screen's edges and outside it; its segment and the target's memory are reused.
void expectShmGrabMatchesQtGrab(bool serverHasShm)
{
    // Has to stay alive to the end of the function. Without it most areas would be black on black
    // and would match whatever was read.
    auto widget = showPattern();
    // The grabber takes over a Qt grabber of its own, which answers where shared memory cannot.
    X11ShmScreenGrabber shm(makeQtScreenGrabber());
    auto qt = makeQtScreenGrabber();
    EXPECT_EQ(shm.usesSharedMemory(), serverHasShm);
    EXPECT_EQ(shm.displayDepth(), qt->displayDepth());
    graphics::Bitmap fromShm, fromQt;
    // The fourth area sticks out on both sides at once: 30 columns to the left and 30 to the right
    // of the 640 on the screen. The last is empty. The two bitmaps are kept from one area to the
    // next, so leftovers in the black parts would show.
    for (const QRect& rect : {QRect(10, 20, 320, 220), QRect(600, 440, 100, 90), QRect(-20, -10, 90, 70),
                              QRect(-30, 100, 700, 30), QRect(-50, -50, 10, 10), QRect(5, 5, 0, 8)}) {
        shm.grab(rect, fromShm);
        qt->grab(rect, fromQt);
        EXPECT_TRUE(sameBitmaps(fromShm, fromQt))
            << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
    }
    // Asked again because an area beyond the edge must not make the grabber give up shared memory
    // for good.
    EXPECT_EQ(shm.usesSharedMemory(), serverHasShm);
    if (!serverHasShm)
        return;
    shm.grab(QRect(0, 0, 400, 300), fromShm);
    const std::size_t segment = shm.segmentBytes();
    const std::uint8_t* memory = fromShm.bits();
    // Two bytes a pixel is the least needed, on the 16-bit display, where this check runs too. It
    // gives 240000 bytes; with four bytes a pixel it is 480000.
    EXPECT_GE(segment, 400u * 300u * 2u);
    shm.grab(QRect(50, 50, 200, 100), fromShm);
    // 200 by 100 pixels fit in the segment made for 400 by 300, so neither it nor the bitmap's
    // memory changes.
    EXPECT_EQ(shm.segmentBytes(), segment);
    EXPECT_EQ(fromShm.bits(), memory);
    shm.grab(QRect(0, 0, 640, 480), fromShm); // larger: the segment grows
    EXPECT_GT(shm.segmentBytes(), segment);
    qt->grab(QRect(0, 0, 640, 480), fromQt);
    // Compares the pixels once more after the growth, to see that the new segment is really the
    // one being read.
    EXPECT_TRUE(sameBitmaps(fromShm, fromQt));
    EXPECT_TRUE(shm.usesSharedMemory());
}

void ShmGrabMatchesTheQtGrab()
{
    expectShmGrabMatchesQtGrab(true);
}

void WithoutShmTheQtGrabAnswers()
{
    expectShmGrabMatchesQtGrab(false);
    // The same server is tried through the ordinary way of loading the services, which must also
    // give a screen grabber that works.
    PlatformServices services = loadPlatform();
    graphics::Bitmap bitmap;
    services.screen().grab(QRect(0, 0, 30, 20), bitmap);
    EXPECT_EQ(bitmap.width(), 30);
}

void SessionServicesAreTheX11OnesAndSoundNeedsNoDevice()
{
    PlatformServices services = loadPlatform();
    EXPECT_TRUE(isX11Session());
    EXPECT_TRUE(services.windows().isAvailable());
    EXPECT_TRUE(services.screen().isAvailable());
    // Cast as a pointer, so another kind of grabber gives null and a failed check instead of an
    // exception.
    const auto* shm = dynamic_cast<const X11ShmScreenGrabber*>(&services.screen());
    ASSERT_NE(shm, nullptr);
    EXPECT_TRUE(shm->usesSharedMemory());
    // The result is 1 without the mail tool and 0 with it; that the attachment does not exist
    // makes no difference to this call's result.
    EXPECT_EQ(services.desktop().sendMail("s", "/nonexistent.jpg"),
              QStandardPaths::findExecutable("xdg-email").isEmpty() ? 1u : 0u);

    // A short silent wave, played twice in a row: the second cuts the first.
    QTemporaryDir dir;
    const QString wave = dir.filePath("click.wav");
    QFile file(wave);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 4410 frames of 4 bytes, 17640 bytes in all. At 22050 frames a second that is 0.2 s of sound.
    const std::uint32_t dataBytes = 4410 * 4;
    QByteArray header("RIFF");
    // The numbers are copied as they lie in memory. A wave file wants the low byte first, which is
    // the order on a little-endian machine.
    auto u32 = [&](std::uint32_t v) { header.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { header.append(reinterpret_cast<const char*>(&v), 2); };
    // The size leaves out the first 8 bytes of the file. The 36 are 4 for "WAVE", 24 for the
    // format block with its heading and 8 for the heading of the data.
    u32(36 + dataBytes);
    header += "WAVEfmt ";
    // In order: 16 bytes of format, plain samples, 2 channels, 22050 frames a second, 88200 bytes
    // a second, 4 bytes a frame and 16 bits a sample.
    u32(16), u16(1), u16(2), u32(22050), u32(22050 * 4), u16(4), u16(16);
    header += "data";
    u32(dataBytes);
    file.write(header + QByteArray(dataBytes, '\0'));
    // Closed before playing, so that a player that opens the path finds the whole file.
    file.close();
    services.sound().play(wave);
    services.sound().play(wave);
    services.sound().play({});
    // Longer than the 0.2 s of the wave, so what follows the start of playing also happens while
    // the services are alive.
    waitFor([] { return false; }, 300);
}

void ScreenGrabAtSixteenBitsGivesFiveSixFivePixels()
{
    auto grabber = makeQtScreenGrabber();
    // The pixel arithmetic below holds only for this depth, so another one ends the check here.
    ASSERT_EQ(grabber->displayDepth(), 16);
    auto widget = showWidget(QRect(10, 10, 50, 40), QColor(255, 128, 0));
    graphics::Bitmap bitmap;
    grabber->grab(QRect(0, 0, 80, 60), bitmap);
    ASSERT_EQ(bitmap.width(), 80);
    EXPECT_EQ(bitmap.pixelFormat(), graphics::PixelFormat::Device);
    EXPECT_EQ(bitmap.deviceDepth(), 16);
    auto at = [&](int x, int y) {
        const std::uint8_t* p = bitmap.scanLine(y) + x * 2;
        // A pixel takes two bytes here, low byte first: red in the top 5 bits, green in the middle
        // 6 and blue in the low 5.
        return static_cast<std::uint16_t>(p[0] | p[1] << 8);
    };
    // Red 255 loses 3 bits and gives 31; green 128 loses 2 and gives 32. Together that is 63488 +
    // 1024 = 64512.
    EXPECT_EQ(at(20, 20), (31 << 11) | (32 << 5) | 0); // orange: red 31, green 32 of 63, blue 0
    EXPECT_EQ(at(5, 5), 0);
}

void ActiveWindowAndItsFrameUnderAWindowManager()
{
    auto queries = makeX11WindowQueries();
    ASSERT_TRUE(queries);
    const QString title = QStringLiteral("Ventana con marco");
    auto widget = showWidget(QRect(200, 150, 220, 160), Qt::yellow, title);
    const WindowId id = windowIdOf(widget.get());
    // A window manager still settling in may pass over the first request, and may take
    // a program's own request for focus stealing: ask as a pager would on every other try.
    bool active = false;
    // At most ten tries of 500 ms each, so about 5 s. The even ones go through the widget, the odd
    // ones through the tool.
    for (int attempt = 0; attempt < 10 && !active; ++attempt) {
        if (attempt % 2 == 0)
            widget->activateWindow();
        else
            run("xdotool", {"windowactivate", QString::number(id)});
        active = waitFor([&] { return queries->activeWindow() == id; }, 500);
    }
    ASSERT_TRUE(active);
    EXPECT_EQ(queries->windowTitle(queries->activeWindow()), title);

    // The frame holds the window, with a title bar above it.
    const QRect client(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    const auto outer = queries->outerRect(id);
    ASSERT_TRUE(outer.has_value());
    EXPECT_TRUE(outer->contains(client))
        << outer->x() << "," << outer->y() << " " << outer->width() << "x" << outer->height();
    // Containing the window would also be true of a rectangle without a frame; a top edge strictly
    // above it shows that the title bar was counted.
    EXPECT_LT(outer->top(), client.top());
    EXPECT_EQ(*outer, widget->frameGeometry());

    widget->showMinimized();
    ASSERT_TRUE(waitFor([&] { return widget->isMinimized(); }));
    // The widget knows that it is minimised, but the window manager may still be updating the
    // window's state, which is what the query reads.
    waitFor([] { return false; }, 200);
    EXPECT_TRUE(queries->isWindowVisible(id));
    // Hiding withdraws the window, unlike minimising, so the answer changes although it was off
    // the screen in both cases.
    widget->hide();
    waitFor([] { return false; }, 300);
    EXPECT_FALSE(queries->isWindowVisible(id));
}

// The child's checks exist only in the child, so a normal run lists just the parent.
class ChildTest : public ::testing::Test {
public:
    // GoogleTest wants an object of a test class for each test; this one wraps a plain function,
    // so one class serves all the checks.
    explicit ChildTest(void (*check)()) : check_(check) {}
    // A failed ASSERT returns from the check function only. As nothing follows the call, the test
    // ends there all the same.
    void TestBody() override { check_(); }

private:
    void (*check_)();
};

// Runs while the program's static variables are set up, before main, because tests have to be
// registered before GoogleTest starts running them. There is no application object yet, so the
// variable is read with getenv and not through inChild.
const bool childTestsRegistered = [] {
    if (!std::getenv(childVariable))
        return false;
    // The suite, the part before the dot, decides which server a check runs on, through the
    // filters in the parent. The comparison of the two grabbers is listed twice to run at both
    // depths, so a new check needs the suite whose display suits it.
    const std::pair<const char*, void (*)()> checks[] = {
        {"X11Child.HotKeyHeldByAnotherProgramIsInUse", &HotKeyHeldByAnotherProgramIsInUse},
        {"X11Child.HotKeyPressesReachTheProgramWithAndWithoutLocks",
         &HotKeyPressesReachTheProgramWithAndWithoutLocks},
        {"X11Child.TheRecordingKeyIsControlShiftF12BesideControlF12",
         &TheRecordingKeyIsControlShiftF12BesideControlF12},
        {"X11Child.WindowQueriesWithoutAWindowManager", &WindowQueriesWithoutAWindowManager},
        {"X11Child.ScreenGrabCopiesDevicePixelsAndReusesTheBitmap",
         &ScreenGrabCopiesDevicePixelsAndReusesTheBitmap},
        {"X11Child.SessionServicesAreTheX11OnesAndSoundNeedsNoDevice",
         &SessionServicesAreTheX11OnesAndSoundNeedsNoDevice},
        {"X11Child16.ScreenGrabAtSixteenBitsGivesFiveSixFivePixels",
         &ScreenGrabAtSixteenBitsGivesFiveSixFivePixels},
        {"X11Child.ShmGrabMatchesTheQtGrab", &ShmGrabMatchesTheQtGrab},
        {"X11Child16.ShmGrabMatchesTheQtGrab", &ShmGrabMatchesTheQtGrab},
        {"X11ChildNoShm.WithoutShmTheQtGrabAnswers", &WithoutShmTheQtGrabAnswers},
        {"X11ChildWm.ActiveWindowAndItsFrameUnderAWindowManager",
         &ActiveWindowAndItsFrameUnderAWindowManager},
    };
    for (const auto& [name, check] : checks) {
        const std::string full = name;
        // Splits "X11Child16.ShmGrabMatchesTheQtGrab" into the suite "X11Child16" and the test's
        // name after the dot, which is what the registration takes.
        const auto dot = full.find('.');
        ::testing::RegisterTest(full.substr(0, dot).c_str(), full.substr(dot + 1).c_str(), nullptr, nullptr,
                                __FILE__, __LINE__,
                                [check = check]() -> ::testing::Test* { return new ChildTest(check); });
    }
    // The value itself does not matter: the variable is there so that its initialiser runs.
    return true;
}();

} // namespace
