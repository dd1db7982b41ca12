// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One question to the desktop portal that answers later, through the Response signal of a
// Request object. The answer is listened for on the path the portal will use (known in
// advance from the caller's name and the handle token) before the method is called, so it
// cannot come before anyone listens; an older portal that names another path is followed
// there.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace platform {

inline const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The session bus names the portal request object after the caller's unique name
// (":1.42" -> "1_42") and the token.
QString portalRequestPath(const QString& uniqueName, const QString& token);

class PortalRequest final : public QObject {
    Q_OBJECT
public:
    explicit PortalRequest(QDBusConnection connection, QObject* parent = nullptr);
    // Stops listening.
    ~PortalRequest() override;
    PortalRequest(const PortalRequest&) = delete;
    PortalRequest& operator=(const PortalRequest&) = delete;

    // Listens, then sends call, whose options carry handle_token = token. False (and no
    // signal) when the bus cannot listen.
    bool send(QDBusMessage call, const QString& token);
    // No signal after this.
    void stopListening();
    // Asks the portal to withdraw the question; answers that still come are signalled.
    void withdraw();
    const QString& path() const noexcept { return path_; }

signals:
    // The portal's answer: 0 success, 1 cancelled by the user, 2 other.
    void answered(uint response, const QVariantMap& results);
    // The call itself failed (no portal, no reply, refused): no answer will come.
    void failed(const QString& errorName, const QString& errorMessage);

private slots:
    void response(uint code, const QVariantMap& results);

private:
    bool listen(const QString& path);

    QDBusConnection connection_;
    QString path_; // listened on; empty when not listening
    bool done_ = false;
};

} // namespace platform
