// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/KWinScreenshotGrabber.h"

#include "imageio/ImageConversion.h"
#include "platform/FileDescriptor.h"
#include "platform/PlatformError.h"
#include "platform/ServiceMakers.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QImage>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {

// Takes pictures through KWin's D-Bus screenshot interface, with the raw pixels coming through a
// pipe. Both grabs run the stored call into the reused pixels_ buffer, then takeAnswer checks the
// description against the bytes received and converts the picture. A refusal while grabbing a
// rectangle is remembered: later rectangles go to the fallback and active window requests return
// false at once. kwinAreaCall may return an empty function, which must be checked for before a
// grabber is made to call it.
constexpr int kCallTimeoutMs = 10000;

const QString kService = QStringLiteral("org.kde.KWin");
const QString kPath = QStringLiteral("/org/kde/KWin/ScreenShot2");
const QString kInterface = QStringLiteral("org.kde.KWin.ScreenShot2");

constexpr char kRefused[] = QT_TRANSLATE_NOOP(
    "platform", "La pantalla no se pudo capturar: KWin no respondió a la captura de pantalla.");

// Reads the pipe while KWin answers, then to its end: KWin may write before or after it
// replies, and a full pipe must never stop it.
QVariantMap callAndRead(const std::optional<QRect>& area, std::vector<std::uint8_t>& pixels)
{
    int ends[2];
    // Without O_NONBLOCK, drain would hang on an empty pipe and the loop below could not look at
    // KWin's reply.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw CaptureRefused(kRefused);
    const FileDescriptor readEnd(ends[0]);
    QDBusPendingCall pending = [&] {
        // Scoped to this lambda so that our copy is gone once the call is sent; the message
        // carries a duplicate. While we held a write end, read could never report the pipe's end.
        const FileDescriptor writeEnd(ends[1]);
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                              area ? QStringLiteral("CaptureArea")
                                                                   : QStringLiteral("CaptureActiveWindow"));
        if (area)
            message << area->x() << area->y() << static_cast<uint>(area->width())
                    << static_cast<uint>(area->height());
        message << QVariantMap{{QStringLiteral("native-resolution"), true},
                               {QStringLiteral("include-cursor"), false},
                               {QStringLiteral("include-decoration"), true},
                               {QStringLiteral("include-shadow"), false},
                               {QStringLiteral("hide-caller-windows"), false}}
                << QVariant::fromValue(QDBusUnixFileDescriptor(writeEnd.get()));
        return QDBusConnection::sessionBus().asyncCall(message, kCallTimeoutMs);
    }();

    // KWin replies with the picture's size and writes it; the pipe's end may come late
    // (copies of the write end live on in the bus library), so the size ends the read.
    std::size_t used = 0;
    bool ended = false;
    const auto drain = [&] {
        while (true) {
            // Leaves at least 64 KiB for each read: an empty buffer grows to 65536 bytes, a full
            // one of that size to 131072. It is never cut back, so its size says nothing about how
            // much was read.
            if (pixels.size() - used < 65536)
                pixels.resize(std::max<std::size_t>(pixels.size() * 2, used + 65536));
            const ssize_t n = ::read(readEnd.get(), pixels.data() + used, pixels.size() - used);
            if (n > 0) {
                used += static_cast<std::size_t>(n);
            } else {
                // Zero bytes mean the pipe's end. EAGAIN (nothing there yet) and EINTR simply
                // return, and the outer loop comes back.
                ended = n == 0;
                if (n < 0 && errno != EAGAIN && errno != EINTR)
                    throw CaptureRefused(kRefused);
                return;
            }
        }
    };
    const auto expectedBytes = [&] {
        // Zero for an error or an empty reply lets the loop end at once; the check of the reply
        // after it raises.
        if (pending.isError() || pending.reply().arguments().isEmpty())
            return std::size_t{0};
        const QVariantMap results = qdbus_cast<QVariantMap>(pending.reply().arguments().constFirst());
        // For example, a stride of 7680 and a height of 1080 make 8294400 bytes to wait for.
        return static_cast<std::size_t>(results.value(QStringLiteral("stride")).toULongLong() *
                                        results.value(QStringLiteral("height")).toULongLong());
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCallTimeoutMs);
    while (true) {
        drain();
        // The reply and the pixels may come in either order, so a good reply ends the loop only
        // once its bytes are in; an error ends it alone.
        if (pending.isFinished() && (pending.isError() || used >= expectedBytes()))
            break;
        // No writer is left, so only the reply is still to come. If the picture was cut short,
        // takeAnswer finds too few bytes.
        if (ended) {
            pending.waitForFinished(); // bounded by the call's own timeout
            break;
        }
        if (std::chrono::steady_clock::now() > deadline)
            throw CaptureRefused(kRefused);
        // The wait is short because poll watches the pipe alone: a reply that comes without new
        // bytes is noticed at the next turn.
        pollfd descriptor{readEnd.get(), POLLIN, 0};
        if (::poll(&descriptor, 1, 5) < 0 && errno != EINTR)
            throw CaptureRefused(kRefused);
    }
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        throw CaptureRefused(
            reply.errorMessage().isEmpty()
                ? QString::fromUtf8(kRefused).toStdString()
                : QCoreApplication::translate("platform", "La pantalla no se pudo capturar: %1")
                      .arg(reply.errorMessage())
                      .toStdString());
    QVariantMap results = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    // The buffer may be larger than the picture and still hold an earlier one's bytes, so the
    // count read goes along for takeAnswer to check.
    results.insert(QStringLiteral("bytes"), static_cast<qulonglong>(used));
    return results;
}

} // namespace

KWinScreenshotGrabber::KWinScreenshotGrabber(AreaCall call, std::unique_ptr<ScreenGrabber> fallback)
    : call_(std::move(call)), fallback_(std::move(fallback))
{
}

void KWinScreenshotGrabber::grab(const QRect& rect, graphics::Bitmap& target)
{
    const int depth = deviceDepthForDisplay(displayDepth());
    // An empty rectangle gives an empty bitmap without asking KWin or the fallback.
    if (rect.width() <= 0 || rect.height() <= 0) {
        target.reset(0, 0, graphics::PixelFormat::Device, depth, false);
        return;
    }
    if (refused_)
        return fallback_->grab(rect, target);
    QVariantMap results;
    try {
        results = call_(rect, pixels_);
    } catch (const CaptureRefused&) {
        refused_ = true; // not granted to this binary: the portal asks instead
        return fallback_->grab(rect, target);
    }
    // Outside the try: an unreadable answer raises to the caller and does not count as a refusal.
    takeAnswer(results, target);
}

bool KWinScreenshotGrabber::grabActiveWindow(graphics::Bitmap& target)
{
    if (refused_)
        return false;
    QVariantMap results;
    try {
        results = call_(std::nullopt, pixels_);
    } catch (const CaptureRefused&) {
        // refused_ stays unset, since a missing active window raises the same error as a refusal
        // and must not turn rectangle grabs away from KWin.
        return false; // no active window, or not granted: the caller takes the screen
    }
    takeAnswer(results, target);
    return true;
}

void KWinScreenshotGrabber::takeAnswer(const QVariantMap& results, graphics::Bitmap& target)
{
    const int depth = deviceDepthForDisplay(displayDepth());
    const int width = results.value(QStringLiteral("width")).toInt();
    const int height = results.value(QStringLiteral("height")).toInt();
    const qsizetype stride = results.value(QStringLiteral("stride")).toLongLong();
    const int format = results.value(QStringLiteral("format")).toInt();
    // A call that gives no count is taken to have filled the whole buffer.
    const qulonglong bytes = results.value(QStringLiteral("bytes"), qulonglong{pixels_.size()}).toULongLong();
    // QImage will read stride times height bytes from pixels_, so both the reported count and the
    // buffer must cover them. Rows must hold four bytes per pixel: a width of 1920 needs a stride
    // of at least 7680.
    if (results.value(QStringLiteral("type")).toString() != QLatin1String("raw") || width <= 0 ||
        height <= 0 || format <= QImage::Format_Invalid || format >= QImage::NImageFormats ||
        stride < qsizetype{width} * 4 ||
        bytes < static_cast<qulonglong>(stride) * static_cast<qulonglong>(height) || bytes > pixels_.size())
        throw CaptureRefused(
            "La pantalla no se pudo capturar: no se pudo leer la imagen que entregó el escritorio.");
    // The image borrows pixels_ without copying, so it has to be converted before another grab
    // reuses the buffer.
    const QImage picture(pixels_.data(), width, height, stride, static_cast<QImage::Format>(format));
    imageio::imageToDeviceBitmap(picture, depth, target);
}

KWinScreenshotGrabber::AreaCall kwinAreaCall()
{
    // Null without a session bus connection; the empty function then tells the caller that there
    // is no KWin to ask.
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus || !bus->isServiceRegistered(QStringLiteral("org.kde.KWin")).value())
        return {};
    return &callAndRead;
}

} // namespace platform
