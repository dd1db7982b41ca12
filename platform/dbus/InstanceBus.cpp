// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbus/InstanceBus.h"

#include "platform/dbus/InstanceName.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QMetaObject>
#include <QPointer>
#include <QtGlobal>

#include <utility>

namespace platform {

QString displaySessionElement()
{
    return QString::fromStdString(sessionElement());
}

QString instanceBusName(const QString& desktopId, const QString& element)
{
    return QString::fromStdString(instanceName(desktopId.toStdString(), element.toStdString()));
}

QStringList runningInstances(QDBusConnection connection, const QString& desktopId)
{
    QStringList found;
    // Without a connection the list is empty, the same answer as when no instance runs.
    QDBusConnectionInterface* const bus = connection.isConnected() ? connection.interface() : nullptr;
    if (!bus)
        return found;
    // For the id "org.example.App", the names "org.example.App" and "org.example.App.seat0" match;
    // "org.example.Apple" and "org.example.App.a.b" do not.
    const QString prefix = desktopId + u'.';
    for (const QString& name : bus->registeredServiceNames().value()) {
        // The session element is the last one: no dot after the prefix.
        if (name == desktopId || (name.startsWith(prefix) && !name.mid(prefix.size()).contains(u'.')))
            found.append(name);
    }
    return found;
}

QString instanceObjectPath(const QString& busName)
{
    return QString::fromStdString(instancePath(busName.toStdString()));
}

QString instanceInterface(const QString& busName)
{
    return QString::fromStdString(instanceInterfaceName(busName.toStdString()));
}

// Answers the methods on the D-Bus thread and hands them to the owner's thread.
class InstanceBus::Node final : public QDBusVirtualObject {
public:
    Node(InstanceBus& owner, QStringList methods) : owner_(&owner), methods_(std::move(methods)) {}

    // Describes the methods without arguments, in line with handleMessage(), which refuses a call
    // that carries some.
    QString introspect(const QString&) const override
    {
        QString xml = QStringLiteral("<interface name=\"%1\">").arg(instanceInterface(owner_->busName()));
        for (const QString& m : methods_)
            xml += QStringLiteral("<method name=\"%1\"/>").arg(m);
        return xml + QStringLiteral("</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // False tells Qt that the message was not handled here; each path below sends its own
        // reply and returns true.
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        // D-Bus lets a caller leave the interface out, so an empty one counts as ours.
        const bool ours =
            message.interface().isEmpty() || message.interface() == instanceInterface(owner_->busName());
        if (!ours || !methods_.contains(message.member()) || !message.arguments().isEmpty()) {
            connection.send(message.createErrorReply(
                QDBusError::UnknownMethod,
                QCoreApplication::translate("platform", "Método desconocido: %1").arg(message.member())));
            return true;
        }
        // Answered before the action starts: a caller's Done means that the request was taken, not
        // that it was carried out.
        connection.send(message.createReply());
        const QPointer<InstanceBus> owner = owner_;
        const QString method = message.member();
        // Queued, so requested() is emitted from the event loop of the owner's thread and never on
        // the D-Bus thread. The method name is captured by value because the message is gone by
        // then.
        QMetaObject::invokeMethod(
            owner_,
            [owner, method] {
                if (owner)
                    emit owner->requested(method);
            },
            Qt::QueuedConnection);
        return true;
    }

private:
    InstanceBus* owner_;
    const QStringList methods_; // read on the D-Bus thread: never changed
};

// The node only keeps a pointer to this object here; nothing is on the bus until claim() is
// called.
InstanceBus::InstanceBus(QDBusConnection connection, QString busName, QStringList methods, QObject* parent)
    : QObject(parent), connection_(std::move(connection)), busName_(std::move(busName)),
      node_(std::make_unique<Node>(*this, std::move(methods)))
{
}

InstanceBus::~InstanceBus()
{
    release();
}

void InstanceBus::release()
{
    // Makes a second call harmless, such as the destructor's after an explicit release().
    if (!registered_)
        return;
    registered_ = false;
    // The reverse of claim(): the name goes first, so no caller finds the name with no object
    // behind it.
    connection_.unregisterService(busName_);
    connection_.unregisterObject(instanceObjectPath(busName_));
}

InstanceBus::Claim InstanceBus::claim()
{
    if (!connection_.isConnected() || !connection_.interface())
        return Claim::NoBus;
    const QString path = instanceObjectPath(busName_);
    // When claim() is repeated after AlreadyRunning, the object is still registered and only the
    // name is asked for again.
    if (!registered_ && !connection_.registerVirtualObject(path, node_.get()))
        return Claim::NoBus;
    // Set before the name is asked for, so that release() takes the object off the bus even when
    // another process holds the name.
    registered_ = true;
    // DontQueueService gives a refusal at once instead of a place in the line for the name;
    // DontAllowReplacement keeps a later process from taking the name over while this one owns it.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        connection_.interface()->registerService(busName_, QDBusConnectionInterface::DontQueueService,
                                                 QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid())
        return Claim::NoBus;
    return reply.value() == QDBusConnectionInterface::ServiceRegistered ? Claim::Owned
                                                                        : Claim::AlreadyRunning;
}

RequestResult requestFromRunningInstance(QDBusConnection connection, const QString& busName,
                                         const QString& method, QString* detail, int timeoutMs)
{
    // detail is optional and is written only here and after a failed call; the early NoInstance
    // below leaves it as it was.
    if (!connection.isConnected()) {
        if (detail)
            *detail = connection.lastError().message();
        return RequestResult::NoBus;
    }
    // Qt's bus thread announces a failed call with a queued signal after it has woken us; a
    // process that ends at once can race that and print warnings about unknown types. So ask
    // whether anybody owns the name first (a call that succeeds), and after a failure wait
    // for one more answer, which the bus thread gives only after it has finished the first.
    QDBusConnectionInterface* const bus = connection.interface();
    if (bus && !bus->isServiceRegistered(busName).value())
        return RequestResult::NoInstance;
    const QDBusMessage call = QDBusMessage::createMethodCall(busName, instanceObjectPath(busName),
                                                             instanceInterface(busName), method);
    // QDBus::Block runs no event loop while waiting, so the calling thread handles no events for
    // up to timeoutMs.
    const QDBusMessage reply = connection.call(call, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return RequestResult::Done;
    // The answer is dropped on purpose: only the extra round trip matters.
    if (bus)
        bus->isServiceRegistered(busName);
    if (detail)
        *detail = reply.errorMessage();
    // The instance can end between the ownership check and the call. These two errors then still
    // give NoInstance instead of Failed, with detail already filled in.
    const QString error = reply.errorName();
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return RequestResult::NoInstance;
    // Timeouts end up here, and so does the UnknownMethod reply that handleMessage() sends.
    return RequestResult::Failed;
}

} // namespace platform
