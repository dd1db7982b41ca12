// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/PortalScreenshot.h"

#include "platform/wayland/PortalRequest.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// How long a question that timed out is still listened to, so that its picture does not
// stay behind when the answer comes late.
constexpr int kLateAnswerMs = 120000;

// Empty when the uri is missing or not a local file; removePortalPicture() ignores that and
// takePortalScreenshot() raises unreadable.
QString localPicture(const QVariantMap& results)
{
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    return uri.isLocalFile() ? uri.toLocalFile() : QString();
}

} // namespace

void removePortalPicture(const QString& path, std::time_t requestedAt)
{
    if (path.isEmpty())
        return;
    const QByteArray name = QFile::encodeName(path);
    struct stat folder {};
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    // Only write permission for others counts: a folder of mode 1777 is shared, one of mode 0775
    // is not.
    const bool shared = ::stat(dir.constData(), &folder) == 0 && (folder.st_mode & S_IWOTH) != 0;
    // File times come from a coarser clock than ours: a second of slack.
    struct stat st {};
    // lstat looks at a link itself, so a link is never ours. With requestedAt 1000, a file changed
    // at 999 is ours and one changed at 998 is not.
    const bool ours = ::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
                      st.st_uid == ::geteuid() && st.st_mtime >= requestedAt - 1;
    if (shared || ours)
        ::unlink(name.constData());
}

// Makes the asynchronous request look synchronous by running a local event loop until an answer, a
// failure or the time limit ends it. The caller owns the returned file and has to remove it.
QString takePortalScreenshot(const QString& parentWindow, int timeoutMs, QDBusConnection bus)
{
    if (!bus.isConnected())
        throw CaptureRefused(portaltexts::noPortal);

    // Counts across calls, so a new question never shares its request path with a timed-out one
    // still listened to.
    static unsigned serial = 0;
    const QString token = QStringLiteral("fotomarco%1_%2").arg(::getpid()).arg(++serial);
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       QStringLiteral("org.freedesktop.portal.Screenshot"),
                                                       QStringLiteral("Screenshot"));
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("interactive"), false);
    call << parentWindow << options;

    // Taken before the call goes out, so the picture's file time is not earlier than this beyond
    // the clock slack.
    const std::time_t requestedAt = std::time(nullptr);
    // Owned by the application while an answer may still come after the time is up.
    auto* request = new PortalRequest(bus, QCoreApplication::instance());
    QEventLoop loop;
    bool answered = false;
    uint code = 2;
    QVariantMap results;
    QString errorName;
    // loop is the context object: these connections end with it, as the lambdas write to locals of
    // this call.
    QObject::connect(request, &PortalRequest::answered, &loop, [&](uint c, const QVariantMap& r) {
        answered = true;
        code = c;
        results = r;
        loop.quit();
    });
    QObject::connect(request, &PortalRequest::failed, &loop, [&](const QString& name, const QString&) {
        errorName = name;
        loop.quit();
    });
    // False means no signal will follow, so waiting in the loop would only run into the time
    // limit.
    if (!request->send(call, token)) {
        delete request;
        throw CaptureRefused(portaltexts::noPortal);
    }
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(timeoutMs);
    // User input is held back so that a click or key cannot start something else in the middle of
    // this call; timers and D-Bus messages still get through.
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    // Neither an answer nor an error was noted, so the timer ended the loop.
    if (!answered && errorName.isEmpty()) {
        // Withdraw the question; a picture that still comes is removed as a timely one is.
        QObject::disconnect(request, nullptr, &loop, nullptr);
        request->withdraw();
        // Captures by value with request as context, because this function has already thrown when
        // the late answer comes.
        QObject::connect(request, &PortalRequest::answered, request,
                         [request, requestedAt](uint, const QVariantMap& r) {
                             removePortalPicture(localPicture(r), requestedAt);
                             request->deleteLater();
                         });
        // Also frees the request when no answer comes; if the answer deletes it first, the timer's
        // call is dropped with it.
        QTimer::singleShot(kLateAnswerMs, request, &QObject::deleteLater);
        throw CaptureRefused(portaltexts::noAnswer);
    }
    delete request;
    if (!errorName.isEmpty()) {
        // The portal may exist but did not reply in time, which is told apart from a missing one.
        if (errorName == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
            errorName == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
            throw CaptureRefused(portaltexts::noAnswer);
        if (errorName == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
            throw CaptureRefused(portaltexts::refused);
        throw CaptureRefused(portaltexts::noPortal);
    }
    // Cancelled by the user (1) and ended otherwise (2) are both reported as refused.
    if (code != 0)
        throw CaptureRefused(portaltexts::refused);
    const QString path = localPicture(results);
    if (path.isEmpty())
        throw CaptureRefused(portaltexts::unreadable);
    return path;
}

} // namespace platform
