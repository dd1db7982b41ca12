// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/ClipboardKeeper.h"

#include "platform/FileDescriptor.h"
#include "platform/PlatformLoader.h"
#include "platform/wayland/WaylandSession.h"
#include "platform/x11/X11Support.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>

// Keeps a copied picture on the X11 clipboard after the program ends, by handing it to a second
// process. On the program's side, keepClipboardAfterExit decides whether that is needed, and
// startClipboardHolder spawns the holder, writes header and rows to its standard input and waits
// for its ready line. On the other side, runClipboardHolder reads the picture, takes the
// clipboard, reports ready and stays until another program takes the clipboard over. Header,
// kMaxSide and kReady are the protocol between the two, so both sides must agree on them.
extern char** environ;

namespace platform {
namespace {

// The picture on the pipe: a fixed header, then the rows of a Format_RGB32 image.
struct Header {
    // The struct crosses the pipe as raw memory, 12 bytes in the host's byte order; a changed
    // layout needs a changed magic, which the reader compares first.
    std::array<char, 4> magic{'F', 'M', 'P', '1'};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
// 32768 pixels, so a row is at most 131072 bytes.
constexpr std::uint32_t kMaxSide = 1u << 15;
constexpr char kReady[] = "ready\n";

bool writeAll(int fd, const char* data, std::size_t n)
{
    return transferAll(data, n, WhenBusy::Fail,
                       [fd](const char* p, std::size_t left) { return ::write(fd, p, left); });
}

bool readAll(int fd, char* data, std::size_t n)
{
    return transferAll(data, n, WhenBusy::Fail,
                       [fd](char* p, std::size_t left) { return ::read(fd, p, left); });
}

// Waits for the holder's line saying it serves the clipboard.
bool waitForReady(int fd, int waitMs)
{
    QElapsedTimer clock;
    clock.start();
    std::string received;
    while (clock.elapsed() < waitMs) {
        pollfd p{fd, POLLIN, 0};
        // At least 1 ms: the clock may pass waitMs after the loop's test, and a negative timeout
        // would make poll wait without end.
        const int r = ::poll(&p, 1, static_cast<int>(std::max<qint64>(1, waitMs - clock.elapsed())));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        char buf[16];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // Zero means the holder closed its output or exited without sending the line.
        if (n <= 0)
            return false;
        // The line may arrive in pieces, so they are collected before the search.
        received.append(buf, static_cast<std::size_t>(n));
        if (received.find(kReady) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

bool clipboardManagerRunning()
{
    xcb_connection_t* c = x11::qtConnection();
    if (!c)
        return false;
    const xcb_atom_t manager = x11::atom(c, "CLIPBOARD_MANAGER");
    if (manager == XCB_ATOM_NONE)
        return false;
    // A clipboard manager makes itself known by owning this selection; the call waits for the X
    // server's reply.
    x11::Reply<xcb_get_selection_owner_reply_t> r(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, manager), nullptr));
    return r && r->owner != XCB_WINDOW_NONE;
}

bool keepClipboardAfterExit(int waitMs)
{
    if (!isX11Session())
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A clipboard owned by another program does not depend on this one's exit.
    if (!clipboard || !clipboard->ownsClipboard())
        return false;
    // On a Wayland session the compositor's X11 window manager may own CLIPBOARD_MANAGER
    // without keeping anything (wlroots' does): the holder keeps the picture there.
    if (!isWaylandSession() && clipboardManagerRunning())
        return false;
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasImage())
        return false;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return false;
    return startClipboardHolder(QCoreApplication::applicationFilePath(), image, waitMs);
}

bool startClipboardHolder(const QString& program, const QImage& image, int waitMs)
{
    // The same limit the holder applies on reading, checked here before a process is started for
    // nothing.
    if (image.isNull() || static_cast<std::uint32_t>(image.width()) > kMaxSide ||
        static_cast<std::uint32_t>(image.height()) > kMaxSide)
        return false;
    int input[2];
    int output[2];
    // O_CLOEXEC keeps the pipes' original descriptors out of the holder; the dup2 actions below
    // give it just the two ends it needs, as standard input and output.
    if (::pipe2(input, O_CLOEXEC) != 0)
        return false;
    FileDescriptor inputRead(input[0]), inputWrite(input[1]);
    if (::pipe2(output, O_CLOEXEC) != 0)
        return false;
    FileDescriptor outputRead(output[0]), outputWrite(output[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputRead.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputWrite.get(), STDOUT_FILENO);
    const QByteArray path = QFile::encodeName(program);
    std::vector<char> argument(kClipboardHolderArgument,
                               kClipboardHolderArgument + std::strlen(kClipboardHolderArgument) + 1);
    // argv takes writable strings, hence the copies; the + 1 includes the terminating zero.
    std::vector<char> name(path.constData(), path.constData() + path.size() + 1);
    char* argv[] = {name.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself and takes the path as it stands, without
    // searching PATH.
    const int error = ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return false;
    // The holder's ends must be closed here too. With outputWrite open, waitForReady would see no
    // end of file when the holder dies; with inputRead open, writing to a dead holder would fill
    // the pipe and block instead of failing.
    inputRead.reset();
    outputWrite.reset();

    // A holder that died early must not end this program with SIGPIPE.
    struct sigaction ignore = {}, previous = {};
    // The setting holds for the whole process, so the previous one is put back as soon as the
    // picture is written.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    const QImage argb = image.convertToFormat(QImage::Format_RGB32);
    Header header;
    header.width = static_cast<std::uint32_t>(argb.width());
    header.height = static_cast<std::uint32_t>(argb.height());
    bool ok = writeAll(inputWrite.get(), reinterpret_cast<const char*>(&header), sizeof header);
    // Four bytes a pixel, as the holder computes it from the header: a picture 1920 wide sends
    // 7680 bytes a row.
    const std::size_t row = static_cast<std::size_t>(argb.width()) * 4;
    for (int y = 0; ok && y < argb.height(); ++y)
        ok = writeAll(inputWrite.get(), reinterpret_cast<const char*>(argb.constScanLine(y)), row);
    inputWrite.reset();
    ::sigaction(SIGPIPE, &previous, nullptr);
    // waitMs counts from here; the writes above are not part of it. A false after a timeout does
    // not stop the holder, which may still take the clipboard.
    return ok && waitForReady(outputRead.get(), waitMs);
}

// Returns 1 when the picture does not arrive whole or the clipboard cannot be taken, in each case
// before the ready line, so the starting program sees the pipe close.
int runClipboardHolder(int, char** argv)
{
    // The picture first: the program that started us waits to hand it over.
    Header header;
    // Default-constructed just for its magic.
    Header expected;
    // The sizes are checked before they are used to allocate the image.
    if (!readAll(STDIN_FILENO, reinterpret_cast<char*>(&header), sizeof header) ||
        header.magic != expected.magic || header.width == 0 || header.height == 0 ||
        header.width > kMaxSide || header.height > kMaxSide)
        return 1;
    QImage image(static_cast<int>(header.width), static_cast<int>(header.height), QImage::Format_RGB32);
    // QImage is null when its memory could not be allocated.
    if (image.isNull())
        return 1;
    const std::size_t row = static_cast<std::size_t>(header.width) * 4;
    for (int y = 0; y < image.height(); ++y)
        if (!readAll(STDIN_FILENO, reinterpret_cast<char*>(image.scanLine(y)), row))
            return 1;

    // The starting program may have stopped waiting and closed its end; the ready line must then
    // fail to write, not end the holder.
    std::signal(SIGPIPE, SIG_IGN);
    // An X11 client like the program that started it, also on a Wayland session where Qt
    // would pick its Wayland plugin: the compositor hands the X11 clipboard on to Wayland
    // programs. "-platform" wins over QT_QPA_PLATFORM.
    static char platformOption[] = "-platform";
    static char xcb[] = "xcb";
    // Qt keeps referring to argcQt and args, so both must outlive app. The holder's own argument
    // is left out.
    std::vector<char*> args{argv[0], platformOption, xcb, nullptr};
    int argcQt = 3;
    QGuiApplication app(argcQt, args.data());
    if (!isX11Session())
        return 1;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setImage(image, QClipboard::Clipboard);
    if (!clipboard->ownsClipboard())
        return 1;
    // The holder's work is done once another program owns the clipboard; without this it would run
    // on.
    QObject::connect(clipboard, &QClipboard::changed, &app, [clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard())
            QCoreApplication::quit();
    });
    // Sent only after ownership is confirmed, since the starting program may exit on reading it.
    // The - 1 leaves out the terminating zero.
    writeAll(STDOUT_FILENO, kReady, sizeof kReady - 1);
    // Nothing more to say; the other end may be gone already.
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // dup2 closes the pipe's end and leaves a valid standard output, so later prints go nowhere.
    if (devNull >= 0) {
        ::dup2(devNull, STDOUT_FILENO);
        ::close(devNull);
    }
    ::close(STDIN_FILENO);
    return app.exec();
}

} // namespace platform
