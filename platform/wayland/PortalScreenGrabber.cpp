// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/PortalScreenGrabber.h"

#include "imageio/ImageConversion.h"
#include "imageio/ImageInput.h"
#include "platform/ServiceMakers.h"
#include "platform/wayland/PictureCut.h"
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

} // namespace

QRect qtDesktopRect()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const qreal ratio = screen->devicePixelRatio();
    return QRect(screen->virtualGeometry().topLeft() * ratio, screen->virtualGeometry().size() * ratio);
}

namespace {

QString parentWindowHandle()
{
    const QWindow* window = QGuiApplication::focusWindow();
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    return QStringLiteral("x11:") + QString::number(window->winId(), 16);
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

    cutFromPicture(whole_, desktop, rect, target);
    if (depth != 32)
        imageio::imageToDeviceBitmap(imageio::bitmapToImage(target), depth, target);
}

std::unique_ptr<ScreenGrabber> makePortalScreenGrabber()
{
    return std::make_unique<PortalScreenGrabber>(
        [](int timeoutMs) { return takePortalScreenshot(parentWindowHandle(), timeoutMs); }, &qtDesktopRect,
        makeQtScreenGrabber(), [] { return storedScreenshotPermission(); });
}

} // namespace platform
