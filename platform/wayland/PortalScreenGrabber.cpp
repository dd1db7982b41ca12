// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/PortalScreenGrabber.h"

#include "imageio/ImageConversion.h"
#include "imageio/ImageInput.h"
#include "platform/ServiceMakers.h"
#include "platform/wayland/PortalScreenshot.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;

// Removes the picture on every path (removePortalPicture says which).
class PortalPictureRemover {
public:
    PortalPictureRemover(QString path, std::time_t requestedAt)
        : path_(std::move(path)), requestedAt_(requestedAt)
    {
    }
    ~PortalPictureRemover() { removePortalPicture(path_, requestedAt_); }
    PortalPictureRemover(const PortalPictureRemover&) = delete;
    PortalPictureRemover& operator=(const PortalPictureRemover&) = delete;

private:
    QString path_;
    std::time_t requestedAt_;
};

// A screen picture file larger than this is not one (a 16K desktop as uncompressed BMP
// stays below it).
constexpr qint64 kMaxPictureBytes = qint64{1} << 30;

// Opens the picture once, without following a link (in a shared folder anyone could have
// put a link or a picture of their own under the expected name), and reads what was
// opened only when it is a plain file of this user of a size a picture can have.
void readOwnPicture(const QString& path, graphics::Bitmap& target)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: a pipe put there must not hold the open.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw CaptureRefused(portaltexts::unreadable);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw CaptureRefused(portaltexts::unreadable);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_size <= 0 ||
        st.st_size > kMaxPictureBytes)
        throw CaptureRefused(portaltexts::unreadable);
    if (!imageio::readImage(file, 32, imageio::ImageInputLimits{}, target).isEmpty())
        throw CaptureRefused(portaltexts::unreadable);
}

QRect qtDesktopRect()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const qreal ratio = screen->devicePixelRatio();
    return QRect(screen->virtualGeometry().topLeft() * ratio, screen->virtualGeometry().size() * ratio);
}

QString parentWindowHandle()
{
    const QWindow* window = QGuiApplication::focusWindow();
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    return QStringLiteral("x11:") + QString::number(window->winId(), 16);
}

int scaled(int value, double factor)
{
    return static_cast<int>(std::lround(value * factor));
}

} // namespace

PortalScreenGrabber::PortalScreenGrabber(Shooter shooter, DesktopRect desktop,
                                         std::unique_ptr<ScreenGrabber> screen, PermissionLookup permission)
    : shooter_(std::move(shooter)), permission_(std::move(permission)), desktop_(std::move(desktop)),
      screen_(std::move(screen))
{
}

bool PortalScreenGrabber::granted() const
{
    if (!granted_) {
        const ScreenshotPermission p = permission_ ? permission_() : ScreenshotPermission::Granted;
        granted_ = p == ScreenshotPermission::Granted || p == ScreenshotPermission::NoStore;
    }
    return granted_;
}

bool PortalScreenGrabber::asksUserFirst() const
{
    return !granted() && permission_() == ScreenshotPermission::NotAsked;
}

void PortalScreenGrabber::grab(const QRect& rect, graphics::Bitmap& target)
{
    const int depth = deviceDepthForDisplay(displayDepth());
    if (rect.width() <= 0 || rect.height() <= 0) {
        target.reset(0, 0, graphics::PixelFormat::Device, depth, false);
        return;
    }
    const std::time_t requestedAt = std::time(nullptr);
    const QString path = shooter_(granted() ? kTimeoutMs : kQuestionTimeoutMs);
    {
        const PortalPictureRemover remover(path, requestedAt);
        readOwnPicture(path, whole_);
    }
    const QRect desktop = desktop_();
    if (whole_.empty() || desktop.width() <= 0 || desktop.height() <= 0)
        throw CaptureRefused(portaltexts::unreadable);

    // The compositor draws the X11 desktop scaled up by the output scale.
    const double sx = static_cast<double>(whole_.width()) / desktop.width();
    const double sy = static_cast<double>(whole_.height()) / desktop.height();
    const int left = scaled(rect.x() - desktop.x(), sx);
    const int top = scaled(rect.y() - desktop.y(), sy);
    const int width = std::max(1, scaled(rect.width(), sx));
    const int height = std::max(1, scaled(rect.height(), sy));

    graphics::Bitmap& out = target;
    out.reset(width, height, graphics::PixelFormat::Device, 32, false);
    const int from = std::clamp(left, 0, whole_.width());
    const int to = std::clamp(left + width, 0, whole_.width());
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = out.scanLine(y);
        const int sourceRow = top + y;
        const bool inside = sourceRow >= 0 && sourceRow < whole_.height() && to > from;
        for (int x = 0; x < width; ++x) {
            if (!inside || left + x < from || left + x >= to)
                std::memcpy(row + static_cast<std::size_t>(x) * 4, &kBlack, 4);
        }
        if (inside)
            std::memcpy(row + static_cast<std::size_t>(from - left) * 4,
                        whole_.scanLine(sourceRow) + static_cast<std::size_t>(from) * 4,
                        static_cast<std::size_t>(to - from) * 4);
    }
    if (depth != 32)
        imageio::imageToDeviceBitmap(imageio::bitmapToImage(out), depth, target);
}

std::unique_ptr<ScreenGrabber> makePortalScreenGrabber()
{
    return std::make_unique<PortalScreenGrabber>(
        [](int timeoutMs) { return takePortalScreenshot(parentWindowHandle(), timeoutMs); }, &qtDesktopRect,
        makeQtScreenGrabber(), [] { return storedScreenshotPermission(); });
}

} // namespace platform
