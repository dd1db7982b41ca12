// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbus/InstanceBus.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace platform {

namespace {

bool esLetraDeNombre(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Bus names allow at most 255 bytes.
constexpr qsizetype kLargoMaximo = 255;

} // namespace

QString instanceBusName(std::string_view host)
{
    // A URL-like value still names its host: no scheme, user, port or path.
    if (const auto esquema = host.find("://"); esquema != std::string_view::npos)
        host.remove_prefix(esquema + 3);
    if (const auto fin = host.find_first_of("/?#"); fin != std::string_view::npos)
        host = host.substr(0, fin);
    if (const auto usuario = host.rfind('@'); usuario != std::string_view::npos)
        host.remove_prefix(usuario + 1);
    if (const auto puerto = host.find(':'); puerto != std::string_view::npos)
        host = host.substr(0, puerto);

    QStringList partes;
    while (!host.empty()) {
        const auto punto = host.find('.');
        const std::string_view etiqueta = host.substr(0, punto);
        host = punto == std::string_view::npos ? std::string_view() : host.substr(punto + 1);
        if (etiqueta.empty())
            continue;
        // Bus names are case-sensitive; hosts are not.
        QString parte;
        for (const char c : etiqueta)
            parte += esLetraDeNombre(c) ? QChar::fromLatin1(c).toLower() : QChar(u'_');
        if (parte.front().isDigit())
            parte.prepend(u'_');
        partes.prepend(parte);
    }
    // Same as the desktop id: "www." names no one.
    if (partes.size() > 1 && partes.back() == QLatin1String("www"))
        partes.removeLast();
    if (partes.isEmpty())
        partes.append(QStringLiteral("local"));

    const QString final = QStringLiteral(".Fotomarco");
    QString nombre;
    for (const QString& p : partes) {
        const qsizetype largo = nombre.size() + (nombre.isEmpty() ? 0 : 1) + p.size();
        if (largo + final.size() > kLargoMaximo)
            break;
        if (!nombre.isEmpty())
            nombre += u'.';
        nombre += p;
    }
    if (nombre.isEmpty())
        nombre = QStringLiteral("local");
    return nombre + final;
}

QString instanceObjectPath(const QString& busName)
{
    return u'/' + QString(busName).replace(u'.', u'/');
}

// Answers the methods on the D-Bus thread and hands them to the owner's thread.
class InstanceBus::Node final : public QDBusVirtualObject {
public:
    Node(InstanceBus& owner, QStringList methods) : owner_(&owner), methods_(std::move(methods)) {}

    QString introspect(const QString&) const override
    {
        QString xml = QStringLiteral("<interface name=\"%1\">").arg(owner_->busName());
        for (const QString& m : methods_)
            xml += QStringLiteral("<method name=\"%1\"/>").arg(m);
        return xml + QStringLiteral("</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        const bool nuestro = message.interface().isEmpty() || message.interface() == owner_->busName();
        if (!nuestro || !methods_.contains(message.member()) || !message.arguments().isEmpty()) {
            connection.send(message.createErrorReply(
                QDBusError::UnknownMethod, QStringLiteral("Método desconocido: %1").arg(message.member())));
            return true;
        }
        connection.send(message.createReply());
        const QPointer<InstanceBus> owner = owner_;
        const QString method = message.member();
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
    if (!registered_)
        return;
    registered_ = false;
    connection_.unregisterService(busName_);
    connection_.unregisterObject(instanceObjectPath(busName_));
}

InstanceBus::Claim InstanceBus::claim()
{
    if (!connection_.isConnected() || !connection_.interface())
        return Claim::NoBus;
    const QString path = instanceObjectPath(busName_);
    if (!registered_ && !connection_.registerVirtualObject(path, node_.get()))
        return Claim::NoBus;
    registered_ = true;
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
    const QDBusMessage call =
        QDBusMessage::createMethodCall(busName, instanceObjectPath(busName), busName, method);
    const QDBusMessage reply = connection.call(call, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return RequestResult::Done;
    if (bus)
        bus->isServiceRegistered(busName);
    if (detail)
        *detail = reply.errorMessage();
    const QString error = reply.errorName();
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return RequestResult::NoInstance;
    return RequestResult::Failed;
}

} // namespace platform
