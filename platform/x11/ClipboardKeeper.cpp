// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/ClipboardKeeper.h"

#include "platform/PlatformLoader.h"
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

extern char** environ;

namespace platform {
namespace {

// The picture on the pipe: a fixed header, then the rows of a Format_RGB32 image.
struct Cabecera {
    std::array<char, 4> magia{'F', 'M', 'P', '1'};
    std::uint32_t ancho = 0;
    std::uint32_t alto = 0;
};
constexpr std::uint32_t kLadoMaximo = 1u << 15;
constexpr char kListo[] = "listo\n";

// A file descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) noexcept : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const noexcept { return fd_; }
    void reset(int fd = -1) noexcept
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

bool escribirTodo(int fd, const char* datos, std::size_t n)
{
    while (n > 0) {
        const ssize_t hecho = ::write(fd, datos, n);
        if (hecho < 0 && errno == EINTR)
            continue;
        if (hecho <= 0)
            return false;
        datos += hecho;
        n -= static_cast<std::size_t>(hecho);
    }
    return true;
}

bool leerTodo(int fd, char* datos, std::size_t n)
{
    while (n > 0) {
        const ssize_t hecho = ::read(fd, datos, n);
        if (hecho < 0 && errno == EINTR)
            continue;
        if (hecho <= 0)
            return false;
        datos += hecho;
        n -= static_cast<std::size_t>(hecho);
    }
    return true;
}

// Waits for the holder's line saying it serves the clipboard.
bool esperarListo(int fd, int waitMs)
{
    QElapsedTimer reloj;
    reloj.start();
    std::string recibido;
    while (reloj.elapsed() < waitMs) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::max<qint64>(1, waitMs - reloj.elapsed())));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        char buf[16];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        recibido.append(buf, static_cast<std::size_t>(n));
        if (recibido.find(kListo) != std::string::npos)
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
    const xcb_atom_t gestor = x11::atom(c, "CLIPBOARD_MANAGER");
    if (gestor == XCB_ATOM_NONE)
        return false;
    x11::Reply<xcb_get_selection_owner_reply_t> r(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, gestor), nullptr));
    return r && r->owner != XCB_WINDOW_NONE;
}

bool keepClipboardAfterExit(int waitMs)
{
    if (!isX11Session())
        return false;
    QClipboard* portapapeles = QGuiApplication::clipboard();
    if (!portapapeles || !portapapeles->ownsClipboard() || clipboardManagerRunning())
        return false;
    const QMimeData* datos = portapapeles->mimeData(QClipboard::Clipboard);
    if (!datos || !datos->hasImage())
        return false;
    const QImage imagen = qvariant_cast<QImage>(datos->imageData());
    if (imagen.isNull())
        return false;
    return startClipboardHolder(QCoreApplication::applicationFilePath(), imagen, waitMs);
}

bool startClipboardHolder(const QString& program, const QImage& image, int waitMs)
{
    if (image.isNull() || static_cast<std::uint32_t>(image.width()) > kLadoMaximo ||
        static_cast<std::uint32_t>(image.height()) > kLadoMaximo)
        return false;
    int entrada[2];
    int salida[2];
    if (::pipe2(entrada, O_CLOEXEC) != 0)
        return false;
    Fd leerEntrada(entrada[0]), escribirEntrada(entrada[1]);
    if (::pipe2(salida, O_CLOEXEC) != 0)
        return false;
    Fd leerSalida(salida[0]), escribirSalida(salida[1]);

    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_adddup2(&acciones, leerEntrada.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&acciones, escribirSalida.get(), STDOUT_FILENO);
    const QByteArray ruta = QFile::encodeName(program);
    std::vector<char> argumento(kClipboardHolderArgument,
                                kClipboardHolderArgument + std::strlen(kClipboardHolderArgument) + 1);
    std::vector<char> nombre(ruta.constData(), ruta.constData() + ruta.size() + 1);
    char* argv[] = {nombre.data(), argumento.data(), nullptr};
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, ruta.constData(), &acciones, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&acciones);
    if (error != 0)
        return false;
    leerEntrada.reset();
    escribirSalida.reset();

    // A holder that died early must not end this program with SIGPIPE.
    struct sigaction ignorar = {}, anterior = {};
    ignorar.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignorar, &anterior);
    const QImage argb = image.convertToFormat(QImage::Format_RGB32);
    Cabecera cabecera;
    cabecera.ancho = static_cast<std::uint32_t>(argb.width());
    cabecera.alto = static_cast<std::uint32_t>(argb.height());
    bool ok = escribirTodo(escribirEntrada.get(), reinterpret_cast<const char*>(&cabecera), sizeof cabecera);
    const std::size_t fila = static_cast<std::size_t>(argb.width()) * 4;
    for (int y = 0; ok && y < argb.height(); ++y)
        ok = escribirTodo(escribirEntrada.get(), reinterpret_cast<const char*>(argb.constScanLine(y)), fila);
    escribirEntrada.reset();
    ::sigaction(SIGPIPE, &anterior, nullptr);
    return ok && esperarListo(leerSalida.get(), waitMs);
}

int runClipboardHolder(int, char** argv)
{
    // The picture first: the program that started us waits to hand it over.
    Cabecera cabecera;
    Cabecera esperada;
    if (!leerTodo(STDIN_FILENO, reinterpret_cast<char*>(&cabecera), sizeof cabecera) ||
        cabecera.magia != esperada.magia || cabecera.ancho == 0 || cabecera.alto == 0 ||
        cabecera.ancho > kLadoMaximo || cabecera.alto > kLadoMaximo)
        return 1;
    QImage imagen(static_cast<int>(cabecera.ancho), static_cast<int>(cabecera.alto), QImage::Format_RGB32);
    if (imagen.isNull())
        return 1;
    const std::size_t fila = static_cast<std::size_t>(cabecera.ancho) * 4;
    for (int y = 0; y < imagen.height(); ++y)
        if (!leerTodo(STDIN_FILENO, reinterpret_cast<char*>(imagen.scanLine(y)), fila))
            return 1;

    std::signal(SIGPIPE, SIG_IGN);
    // An X11 client like the program that started it, also on a Wayland session where Qt
    // would pick its Wayland plugin: the compositor hands the X11 clipboard on to Wayland
    // programs. "-platform" wins over QT_QPA_PLATFORM.
    static char platformOption[] = "-platform";
    static char xcb[] = "xcb";
    std::vector<char*> args{argv[0], platformOption, xcb, nullptr};
    int argcQt = 3;
    QGuiApplication app(argcQt, args.data());
    if (!isX11Session())
        return 1;
    QClipboard* portapapeles = QGuiApplication::clipboard();
    portapapeles->setImage(imagen, QClipboard::Clipboard);
    if (!portapapeles->ownsClipboard())
        return 1;
    QObject::connect(portapapeles, &QClipboard::changed, &app, [portapapeles](QClipboard::Mode modo) {
        if (modo == QClipboard::Clipboard && !portapapeles->ownsClipboard())
            QCoreApplication::quit();
    });
    escribirTodo(STDOUT_FILENO, kListo, sizeof kListo - 1);
    // Nothing more to say; the other end may be gone already.
    const int nulo = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nulo >= 0) {
        ::dup2(nulo, STDOUT_FILENO);
        ::close(nulo);
    }
    ::close(STDIN_FILENO);
    return app.exec();
}

} // namespace platform
