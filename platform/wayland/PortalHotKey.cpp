// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/PortalHotKey.h"

#include "platform/ServiceMakers.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

#include <unistd.h>

namespace platform {

namespace {

const QString kServicio = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kRuta = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kAtajos = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kPedido = QStringLiteral("org.freedesktop.portal.Request");
const QString kSesion = QStringLiteral("org.freedesktop.portal.Session");

// What the portal is told of each key.
struct Descripcion {
    const char* id;
    const char* texto;
    const char* teclas; // the shortcuts portal's own notation
};

Descripcion descripcionDe(HotKeyCombination combination)
{
    if (combination == HotKeyCombination::ControlShiftF12)
        return {"grabar", "Grabar GIF animado con Fotomarco", "CTRL+SHIFT+F12"};
    return {"capturar", "Capturar con Fotomarco", "CTRL+F12"};
}

// One shortcut as BindShortcuts takes it: (s a{sv}).
struct Atajo {
    QString id;
    QVariantMap propiedades;
};

QDBusArgument& operator<<(QDBusArgument& arg, const Atajo& a)
{
    arg.beginStructure();
    arg << a.id << a.propiedades;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, Atajo& a)
{
    arg.beginStructure();
    arg >> a.id >> a.propiedades;
    arg.endStructure();
    return arg;
}

} // namespace
} // namespace platform

Q_DECLARE_METATYPE(platform::Atajo)

namespace platform {

bool portalOffersGlobalShortcuts(QDBusConnection connection, int timeoutMs)
{
    if (!connection.isConnected())
        return false;
    QDBusMessage pedido = QDBusMessage::createMethodCall(
        kServicio, kRuta, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    pedido << kAtajos << QStringLiteral("version");
    const QDBusMessage respuesta = connection.call(pedido, QDBus::Block, timeoutMs);
    if (respuesta.type() != QDBusMessage::ReplyMessage || respuesta.arguments().isEmpty())
        return false;
    const QVariant version = respuesta.arguments().constFirst().value<QDBusVariant>().variant();
    return version.toUInt() >= 1;
}

PortalHotKey::PortalHotKey(QDBusConnection connection, HotKeyCombination combination, QObject* parent)
    : HotKey(parent), connection_(std::move(connection)), combination_(combination)
{
    qDBusRegisterMetaType<Atajo>();
    qDBusRegisterMetaType<QList<Atajo>>();
}

PortalHotKey::~PortalHotKey()
{
    unregisterHotKey();
}

const char* PortalHotKey::shortcutId() const noexcept
{
    return descripcionDe(combination_).id;
}

QString PortalHotKey::rutaPedido(const QString& token) const
{
    // The portal's rule: the caller's unique name without ':' and with '.' as '_'.
    QString emisor = connection_.baseService().mid(1);
    emisor.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(emisor, token);
}

bool PortalHotKey::escucharRespuesta(const QString& ruta, const char* slot)
{
    dejarDeEscuchar();
    if (!connection_.connect(kServicio, ruta, kPedido, QStringLiteral("Response"), this, slot))
        return false;
    pedido_ = ruta;
    return true;
}

void PortalHotKey::dejarDeEscuchar()
{
    if (pedido_.isEmpty())
        return;
    connection_.disconnect(kServicio, pedido_, kPedido, QStringLiteral("Response"), this,
                           SLOT(sesionCreada(uint, QVariantMap)));
    connection_.disconnect(kServicio, pedido_, kPedido, QStringLiteral("Response"), this,
                           SLOT(atajoAsignado(uint, QVariantMap)));
    pedido_.clear();
}

HotKeyStatus PortalHotKey::registerHotKey(int id)
{
    id_ = id;
    if (estado_ != Estado::Libre)
        return HotKeyStatus::Registered;
    // Asked once: registering again (after an always-on-top change) must not wait on
    // the bus again.
    if (sinPortal_)
        return HotKeyStatus::BindInDesktop;
    registrarAplicacion();
    if (!portalOffersGlobalShortcuts(connection_)) {
        sinPortal_ = true;
        return HotKeyStatus::BindInDesktop;
    }

    const QString base = QStringLiteral("fotomarco%1_%2").arg(::getpid()).arg(++serie_);
    const QString token = base + QStringLiteral("_s");
    if (!escucharRespuesta(rutaPedido(token), SLOT(sesionCreada(uint, QVariantMap))))
        return HotKeyStatus::BindInDesktop;
    connection_.connect(kServicio, kRuta, kAtajos, QStringLiteral("Activated"), this,
                        SLOT(activado(QDBusObjectPath, QString, qulonglong, QVariantMap)));

    QDBusMessage pedido =
        QDBusMessage::createMethodCall(kServicio, kRuta, kAtajos, QStringLiteral("CreateSession"));
    pedido << QVariantMap{{QStringLiteral("handle_token"), token},
                          {QStringLiteral("session_handle_token"), base}};
    estado_ = Estado::PidiendoSesion;
    // The call itself may fail (no answer, refused): then no Response will come.
    auto* espera = new QDBusPendingCallWatcher(connection_.asyncCall(pedido), this);
    connect(espera, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError() && estado_ == Estado::PidiendoSesion)
            fallo();
    });
    return HotKeyStatus::Registered;
}

void PortalHotKey::registrarAplicacion()
{
    // Newer portals learn a host program's desktop id only from this call, made before
    // any other; it keeps the shortcut with our name. Older ones lack it: no matter.
    const QString id = QGuiApplication::desktopFileName();
    if (registrado_ || id.isEmpty())
        return;
    registrado_ = true;
    QDBusMessage pedido = QDBusMessage::createMethodCall(
        kServicio, kRuta, QStringLiteral("org.freedesktop.host.portal.Registry"), QStringLiteral("Register"));
    pedido << id << QVariantMap();
    connection_.call(pedido, QDBus::Block, 1000);
}

void PortalHotKey::sesionCreada(uint respuesta, const QVariantMap& resultados)
{
    if (estado_ != Estado::PidiendoSesion)
        return;
    dejarDeEscuchar();
    // Older portals send the handle as a string, newer ones as an object path.
    const QVariant handle = resultados.value(QStringLiteral("session_handle"));
    sesion_ = handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
                  ? handle.value<QDBusObjectPath>().path()
                  : handle.toString();
    if (respuesta != 0 || sesion_.isEmpty()) {
        fallo();
        return;
    }

    const QString token = QStringLiteral("fotomarco%1_%2_b").arg(::getpid()).arg(++serie_);
    if (!escucharRespuesta(rutaPedido(token), SLOT(atajoAsignado(uint, QVariantMap)))) {
        fallo();
        return;
    }
    const Descripcion d = descripcionDe(combination_);
    const QList<Atajo> atajos{{QString::fromLatin1(d.id),
                               {{QStringLiteral("description"), QString::fromUtf8(d.texto)},
                                {QStringLiteral("preferred_trigger"), QString::fromLatin1(d.teclas)}}}};
    QDBusMessage pedido =
        QDBusMessage::createMethodCall(kServicio, kRuta, kAtajos, QStringLiteral("BindShortcuts"));
    pedido << QVariant::fromValue(QDBusObjectPath(sesion_)) << QVariant::fromValue(atajos) << QString()
           << QVariantMap{{QStringLiteral("handle_token"), token}};
    estado_ = Estado::Asignando;
    auto* espera = new QDBusPendingCallWatcher(connection_.asyncCall(pedido), this);
    connect(espera, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError() && estado_ == Estado::Asignando)
            fallo();
    });
}

void PortalHotKey::atajoAsignado(uint respuesta, const QVariantMap&)
{
    if (estado_ != Estado::Asignando)
        return;
    dejarDeEscuchar();
    if (respuesta != 0) {
        fallo();
        return;
    }
    estado_ = Estado::Activo;
}

void PortalHotKey::activado(const QDBusObjectPath& sesion, const QString& atajo, qulonglong,
                            const QVariantMap&)
{
    if (estado_ == Estado::Activo && sesion.path() == sesion_ && atajo == QLatin1String(shortcutId()))
        emit pressed(id_);
}

void PortalHotKey::fallo()
{
    unregisterHotKey();
    emit registrationFailed(HotKeyStatus::BindInDesktop);
}

void PortalHotKey::unregisterHotKey()
{
    dejarDeEscuchar();
    if (estado_ == Estado::Libre)
        return;
    connection_.disconnect(kServicio, kRuta, kAtajos, QStringLiteral("Activated"), this,
                           SLOT(activado(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    if (!sesion_.isEmpty()) {
        connection_.asyncCall(
            QDBusMessage::createMethodCall(kServicio, sesion_, kSesion, QStringLiteral("Close")));
        sesion_.clear();
    }
    estado_ = Estado::Libre;
}

std::unique_ptr<HotKey> makePortalHotKey(HotKeyCombination combination)
{
    return std::make_unique<PortalHotKey>(QDBusConnection::sessionBus(), combination);
}

} // namespace platform
