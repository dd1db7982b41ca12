// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/PortalScreenshot.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

namespace platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// Catches the request's Response signal and ends the wait.
class ResponseWaiter : public QObject {
    Q_OBJECT
public:
    explicit ResponseWaiter(QEventLoop& loop) : loop_(loop) {}

    bool answered = false;
    uint code = 2;
    QVariantMap results;

public slots:
    void response(uint c, const QVariantMap& r)
    {
        answered = true;
        code = c;
        results = r;
        loop_.quit();
    }

private:
    QEventLoop& loop_;
};

bool listen(QDBusConnection& bus, const QString& path, ResponseWaiter& waiter)
{
    return bus.connect(kService, path, kRequest, QStringLiteral("Response"), &waiter,
                       SLOT(response(uint, QVariantMap)));
}

void stopListening(QDBusConnection& bus, const QString& path, ResponseWaiter& waiter)
{
    bus.disconnect(kService, path, kRequest, QStringLiteral("Response"), &waiter,
                   SLOT(response(uint, QVariantMap)));
}

} // namespace

QString portalRequestPath(const QString& uniqueName, const QString& token)
{
    QString sender = uniqueName.startsWith(u':') ? uniqueName.mid(1) : uniqueName;
    sender.replace(u'.', u'_');
    return kPath + QStringLiteral("/request/") + sender + u'/' + token;
}

QString takePortalScreenshot(const QString& parentWindow, int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw CaptureRefused(portaltexts::sinPortal);

    static unsigned serial = 0;
    const QString token = QStringLiteral("fotomarco%1").arg(++serial);
    QString requestPath = portalRequestPath(bus.baseService(), token);

    QEventLoop loop;
    ResponseWaiter waiter(loop);
    // Listen before asking: the answer may come at once.
    listen(bus, requestPath, waiter);

    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"));
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("interactive"), false);
    call << parentWindow << options;
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        stopListening(bus, requestPath, waiter);
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
            throw CaptureRefused(portaltexts::sinRespuesta);
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
            throw CaptureRefused(portaltexts::rechazada);
        throw CaptureRefused(portaltexts::sinPortal);
    }
    // Older portals choose the request path themselves.
    const QString given = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    if (!given.isEmpty() && given != requestPath) {
        stopListening(bus, requestPath, waiter);
        requestPath = given;
        listen(bus, requestPath, waiter);
    }

    QTimer limite;
    limite.setSingleShot(true);
    QObject::connect(&limite, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (!waiter.answered) {
        limite.start(timeoutMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    stopListening(bus, requestPath, waiter);

    if (!waiter.answered) {
        // Withdraw the question so that no picture is left behind later.
        QDBusMessage close =
            QDBusMessage::createMethodCall(kService, requestPath, kRequest, QStringLiteral("Close"));
        bus.call(close, QDBus::NoBlock);
        throw CaptureRefused(portaltexts::sinRespuesta);
    }
    if (waiter.code != 0)
        throw CaptureRefused(portaltexts::rechazada);
    const QUrl uri(waiter.results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile() || uri.toLocalFile().isEmpty())
        throw CaptureRefused(portaltexts::ilegible);
    return uri.toLocalFile();
}

} // namespace platform

#include "PortalScreenshot.moc"
