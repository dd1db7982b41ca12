// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CaptureOperation.h"

#include "app/FileNamePattern.h"
#include "app/Language.h"
#include "gif/GIFImage.h"
#include "platform/PlatformError.h"
#include "platform/PlatformServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace {

// Anything but a directory at the path counts as taken, a link included, so that a
// capture never writes through a link.
bool taken(const QString& path)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    return ::lstat(name.constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void makeFolderIfMissing(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        QDir().mkdir(folder); // one level; a failure shows later as a save error
}

QString extensionOf(OutputFormat format)
{
    switch (format) {
    case OutputFormat::JPG:
        return QStringLiteral(".jpg");
    case OutputFormat::GIF:
        return QStringLiteral(".gif");
    case OutputFormat::BMP:
        return QStringLiteral(".bmp");
    case OutputFormat::PNG:
        return QStringLiteral(".png");
    case OutputFormat::Clipboard:
        break;
    }
    return {};
}

} // namespace

gif::ColourReductionMode paletteMode(int index)
{
    switch (index) {
    case 0:
        return gif::ColourReductionMode::reduceQuantizeWindows;
    case 1:
        return gif::ColourReductionMode::reduceWindows256;
    case 2:
        return gif::ColourReductionMode::reduceWindowsGray;
    case 3:
        return gif::ColourReductionMode::reduceMonochrome;
    case 4:
        return gif::ColourReductionMode::reduceHighQuality;
    default:
        return gif::ColourReductionMode::reduceNetscape;
    }
}

namespace {

void save(const CaptureHost& host, CaptureBuffers& buffers, OutputFormat format, const QString& path)
{
    switch (format) {
    case OutputFormat::JPG:
        saveJpg(buffers.bitmap, path, host.settings().jpgQuality, buffers.writers);
        break;
    case OutputFormat::GIF: {
        auto image = std::make_unique<gif::TGIFImage>();
        image->setReductionMode(paletteMode(host.settings().gifPalette));
        image->assign(&buffers.bitmap);
        image->saveToFile(QFile::encodeName(path).toStdString());
        break;
    }
    case OutputFormat::BMP:
        saveBmp(buffers.bitmap, path, buffers.writers);
        break;
    case OutputFormat::PNG:
        savePng(buffers.bitmap, path, buffers.writers);
        break;
    case OutputFormat::Clipboard:
        break;
    }
}

// Brings the main window back and restores its caption when an error ends the capture
// early.
class RestoreOnError {
public:
    RestoreOnError(CaptureHost& host, QString caption) : host_(host), caption_(std::move(caption)) {}
    ~RestoreOnError()
    {
        if (!armed_)
            return;
        try {
            if (hidden_)
                host_.showAgain();
            host_.setCaption(caption_);
        } catch (...) {
        }
    }
    RestoreOnError(const RestoreOnError&) = delete;
    RestoreOnError& operator=(const RestoreOnError&) = delete;

    void hidden(bool value) { hidden_ = value; }
    void disarm() { armed_ = false; }

private:
    CaptureHost& host_;
    QString caption_;
    bool hidden_ = false;
    bool armed_ = true;
};

// Bytes of a name on disk.
qsizetype bytesOnDisk(const QString& text)
{
    return QFile::encodeName(text).size();
}

// The longest start of the text that takes at most maxBytes on disk, never cutting a
// character in half.
QString cutToBytes(const QString& text, qsizetype maxBytes)
{
    if (bytesOnDisk(text) <= maxBytes)
        return text;
    QString cut;
    qsizetype used = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const qsizetype bytes = bytesOnDisk(text.mid(i, length));
        if (used + bytes > maxBytes)
            break;
        cut += text.mid(i, length);
        used += bytes;
        i += length;
    }
    return cut;
}

// A base of this many bytes stays when the numbers of the free-name search grow long.
constexpr qsizetype kMinimumBase = 32;

} // namespace

QString fitName(const QString& base, const QStringList& numbers, const QString& extension)
{
    const qsizetype room = kMaxNameBytes - bytesOnDisk(extension);
    QString suffix = numbers.join(QString());
    if (bytesOnDisk(base + suffix) <= room)
        return base + suffix;
    const qsizetype forBase = room - bytesOnDisk(suffix);
    const qsizetype minimum = std::min(bytesOnDisk(base), kMinimumBase);
    if (forBase >= minimum)
        return cutToBytes(base, forBase) + suffix;
    const QString shortBase = cutToBytes(base, minimum);
    qsizetype first = 0;
    while (first + 1 < numbers.size() && bytesOnDisk(shortBase + suffix) > room)
        suffix = QStringList(numbers.mid(++first)).join(QString());
    return cutToBytes(shortBase, room - bytesOnDisk(suffix)) + suffix;
}

QString freeName(const QString& folder, const QString& name, const QString& extension)
{
    // Each attempt appends its number: x, x [2], x [2] [3], ... Whatever does not fit in
    // a file name is taken off the base first and then off the oldest numbers, so the
    // newest one, which makes the name new, always stays.
    QStringList numbers;
    QString candidate = fitName(name, numbers, extension);
    int attempt = 1;
    while (taken(folder + candidate + extension)) {
        ++attempt;
        numbers.append(QStringLiteral(" [") + QString::number(attempt) + u']');
        candidate = fitName(name, numbers, extension);
    }
    return candidate;
}

namespace {

// The picture of one capture, taken into the buffers' bitmap.
struct Grab {
    bool tellUnknownWindow = false; // the whole screen stood in for an undescribed window
    QString refusal;                // the desktop gave no picture, and why
};

// Where the picture comes from: the hole, the active window or the whole screen. The main
// window leaves the screen for the last two. None when the desktop has already copied the
// active window, which the window system could not describe.
std::optional<QRect> areaToGrab(CaptureHost& host, const platform::PlatformServices& services,
                                CaptureBuffers& buffers, RestoreOnError& restore, Grab& grab)
{
    platform::WindowQueries& windows = services.windows();
    platform::ScreenGrabber& screen = services.screen();
    const CaptureMode mode = host.settings().mode;
    if (mode == CaptureMode::Frame) {
        host.bringToFront();
        return host.holeOnScreen();
    }
    host.hideAndWait();
    restore.hidden(true);
    if (mode != CaptureMode::ActiveWindow)
        return screen.primaryScreenRect();
    // No window in front (no window manager, nothing focused): the whole screen.
    const std::optional<QRect> window = windows.outerRect(windows.activeWindow());
    if (!window && screen.grabActiveWindow(buffers.bitmap))
        return std::nullopt;
    grab.tellUnknownWindow = !window && !windows.knowsEveryWindow() && !buffers.unknownWindowReported;
    return window.value_or(screen.primaryScreenRect());
}

Grab grabPicture(CaptureHost& host, const platform::PlatformServices& services, CaptureBuffers& buffers,
                 RestoreOnError& restore)
{
    Grab grab;
    try {
        const std::optional<QRect> rect = areaToGrab(host, services, buffers, restore, grab);
        // A frame narrowed below its margins has no area: an empty picture.
        if (rect && (rect->width() <= 0 || rect->height() <= 0))
            buffers.bitmap.clear();
        else if (rect)
            services.screen().grab(*rect, buffers.bitmap);
    } catch (const platform::CaptureRefused& e) {
        grab.refusal = platformText(e.what());
        buffers.bitmap.clear();
    }
    if (host.settings().mode != CaptureMode::Frame) {
        host.showAgain();
        restore.hidden(false);
    }
    return grab;
}

// The picture to the clipboard, or to a free name from the pattern in the capture folder.
// The path written, empty for the clipboard; nullopt when saving failed (the user is told).
std::optional<QString> deliver(CaptureHost& host, const platform::PlatformServices& services,
                               CaptureBuffers& buffers, CaptureSession& session, const QString& activeTitle)
{
    const OutputFormat format = host.settings().format;
    if (format == OutputFormat::Clipboard) {
        services.clipboard().setBitmap(buffers.bitmap);
        return session.folder;
    }
    const QString extension = extensionOf(format);
    QString name = expandPattern(host.settings().namePattern, activeTitle, QDateTime::currentDateTime(),
                                 session.captures);
    if (!session.folder.endsWith(u'/'))
        session.folder += u'/';
    name = freeName(session.folder, name, extension);
    try {
        save(host, buffers, format, session.folder + name + extension);
    } catch (...) {
        host.message(texts::saveError() + session.folder,
                     QCoreApplication::translate("CaptureOperation", "Error"), MessageKind::Error);
        return std::nullopt;
    }
    return session.folder + name + extension;
}

} // namespace

void performCapture(CaptureHost& host, const platform::PlatformServices& services, CaptureBuffers& buffers,
                    CaptureSession& session)
{
    platform::WindowQueries& windows = services.windows();
    if (host.settings().mode == CaptureMode::ActiveWindow && host.mainWindowActive()) {
        host.message(texts::activeWindowGuard(), QCoreApplication::translate("CaptureOperation", "Error"),
                     MessageKind::Information);
        return;
    }

    host.enableLastCapture();
    ++session.captures;
    const QString previousCaption = host.caption();
    host.setCaption(QCoreApplication::translate("CaptureOperation", "Capturando..."));
    RestoreOnError restore(host, previousCaption);

    const QString activeTitle = shortenTitle(windows.windowTitle(windows.activeWindow()));
    makeFolderIfMissing(session.folder);

    const Grab grab = grabPicture(host, services, buffers, restore);
    if (grab.tellUnknownWindow && grab.refusal.isEmpty()) {
        buffers.unknownWindowReported = true;
        host.message(texts::unknownWindow(),
                     QCoreApplication::translate("CaptureOperation", "Ventana activa"),
                     MessageKind::Information);
    }
    if (!grab.refusal.isEmpty()) {
        // The desktop gave no picture: say why; nothing is saved.
        host.message(grab.refusal, QCoreApplication::translate("CaptureOperation", "Error"),
                     MessageKind::Error);
        return;
    }

    const OutputFormat format = host.settings().format;
    const std::optional<QString> path = deliver(host, services, buffers, session, activeTitle);
    buffers.bitmap.clear(); // the pixel memory stays for the next capture

    if (host.soundOn())
        host.playSound();
    restore.disarm();
    host.setCaption(previousCaption);
    host.bringToFront();
    host.captureTaken();

    if (path) {
        host.setLastCapture(*path);
        if (!host.afterCaptureDialogSuppressed() && format != OutputFormat::Clipboard)
            host.showAfterCaptureDialog();
    }
    if (format == OutputFormat::Clipboard)
        host.message(texts::copied(), QCoreApplication::translate("CaptureOperation", "Captura realizada"),
                     MessageKind::Information);
}

namespace texts {

QString activeWindowGuard()
{
    return QCoreApplication::translate(
        "CaptureOperation",
        "Para usar el modo de captura de ventana activa debes pulsar las teclas CTRL + F12 estando "
        "en la ventana que deseas capturar.");
}

QString saveError()
{
    return QCoreApplication::translate("CaptureOperation",
                                       "La imagen no se pudo guardar en la carpeta de capturas. Verifica que "
                                       "la carpeta exista y que tenga "
                                       "permisos de escritura.") +
           QStringLiteral("\r\n");
}

QString copied()
{
    return QCoreApplication::translate("CaptureOperation", "La imagen fue copiada al portapapeles.");
}

QString unknownWindow()
{
    return QCoreApplication::translate(
        "CaptureOperation",
        "El escritorio no informa dónde está la ventana activa, así que se capturó la pantalla completa. "
        "Las ventanas X11 sí se capturan solas.");
}

QString activeWindowRecordingGuard()
{
    return QCoreApplication::translate(
        "CaptureOperation",
        "Para grabar la ventana activa debes pulsar las teclas CTRL + SHIFT + F12 estando en la ventana que "
        "deseas grabar.");
}

QString timeLimitReached()
{
    return QCoreApplication::translate("CaptureOperation",
                                       "La grabación se detuvo al llegar al límite de 5 minutos.");
}

QString sizeLimitReached()
{
    return QCoreApplication::translate("CaptureOperation",
                                       "La grabación se detuvo al llegar al límite de 200 MB.");
}

} // namespace texts
