// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/PortalRequest.h"

#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace platform {
namespace {

// Sends one portal method call and turns its outcome into a single signal: answered from the
// Response signal, or failed from the call's own error reply. path_ doubles as the listening flag:
// the reply handler and withdraw() do nothing while it is empty. send() resets done_ and the first
// outcome sets it, so a later one is dropped.
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kResponse = QStringLiteral("Response");

} // namespace

QString portalRequestPath(const QString& uniqueName, const QString& token)
{
    QString sender = uniqueName.startsWith(u':') ? uniqueName.mid(1) : uniqueName;
    // D-Bus object path elements allow only letters, digits and underscores, so the dots cannot
    // stay.
    sender.replace(u'.', u'_');
    return kPortalPath + QStringLiteral("/request/") + sender + u'/' + token;
}

PortalRequest::PortalRequest(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection))
{
}

PortalRequest::~PortalRequest()
{
    stopListening();
}

bool PortalRequest::listen(const QString& path)
{
    // One path at a time: the old one is dropped first, so a failed connect leaves path_ empty.
    stopListening();
    if (!connection_.connect(kPortalService, path, kRequest, kResponse, this,
                             SLOT(response(uint, QVariantMap))))
        return false;
    path_ = path;
    return true;
}

void PortalRequest::stopListening()
{
    if (path_.isEmpty())
        return;
    connection_.disconnect(kPortalService, path_, kRequest, kResponse, this,
                           SLOT(response(uint, QVariantMap)));
    path_.clear();
}

bool PortalRequest::send(QDBusMessage call, const QString& token)
{
    done_ = false;
    if (!connection_.isConnected() || !listen(portalRequestPath(connection_.baseService(), token)))
        return false;
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // The Response can overtake the method's own reply, and stopListening() may have been
        // called meanwhile; going on would listen again.
        if (done_ || path_.isEmpty())
            return;
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            done_ = true;
            stopListening();
            emit failed(reply.error().name(), reply.error().message());
            return;
        }
        // Older portals choose the path themselves.
        const QString given = reply.value().path();
        if (!given.isEmpty() && given != path_)
            listen(given);
    });
    return true;
}

void PortalRequest::withdraw()
{
    if (path_.isEmpty())
        return;
    // path_ is kept, so a Response that still comes reaches response().
    connection_.send(
        QDBusMessage::createMethodCall(kPortalService, path_, kRequest, QStringLiteral("Close")));
}

void PortalRequest::response(uint code, const QVariantMap& results)
{
    if (done_)
        return;
    // Settled before the signal, so a slot may call send() again without its new state being
    // overwritten.
    done_ = true;
    stopListening();
    emit answered(code, results);
}

} // namespace platform
