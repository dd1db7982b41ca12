// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/PortalHotKey.h"

#include "platform/ServiceMakers.h"
#include "platform/wayland/PortalRequest.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QGuiApplication>

#include <unistd.h>

#include <algorithm>

namespace platform {

namespace {

const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

// What the portal is told of each key.
struct Description {
    const char* id;
    const char* text;
    const char* trigger; // the shortcuts portal's own notation
};

Description descriptionOf(HotKeyCombination combination)
{
    if (combination == HotKeyCombination::ControlShiftF12)
        return {"grabar", "Grabar GIF animado con Fotomarco", "CTRL+SHIFT+F12"};
    return {"capturar", "Capturar con Fotomarco", "CTRL+F12"};
}

// One shortcut as BindShortcuts takes it: (s a{sv}).
struct Shortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& arg, const Shortcut& s)
{
    arg.beginStructure();
    arg << s.id << s.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, Shortcut& s)
{
    arg.beginStructure();
    arg >> s.id >> s.properties;
    arg.endStructure();
    return arg;
}

} // namespace
} // namespace platform

Q_DECLARE_METATYPE(platform::Shortcut)

namespace platform {

namespace {

QList<Shortcut> shortcutsOf(HotKeyCombination combination)
{
    const Description d = descriptionOf(combination);
    return {{QString::fromLatin1(d.id),
             {{QStringLiteral("description"), QString::fromUtf8(d.text)},
              {QStringLiteral("preferred_trigger"), QString::fromLatin1(d.trigger)}}}};
}

// Whether a portal's answer already lists the shortcut id among its bound shortcuts.
bool listsShortcut(const QVariantMap& results, QLatin1String id)
{
    const QVariant listed = results.value(QStringLiteral("shortcuts"));
    if (!listed.canConvert<QDBusArgument>())
        return false;
    const QDBusArgument arg = listed.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("a(sa{sv})"))
        return false;
    const auto shortcuts = qdbus_cast<QList<Shortcut>>(arg);
    return std::any_of(shortcuts.begin(), shortcuts.end(), [&](const Shortcut& s) { return s.id == id; });
}

} // namespace

bool portalOffersGlobalShortcuts(QDBusConnection connection, int timeoutMs)
{
    if (!connection.isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kShortcuts << QStringLiteral("version");
    const QDBusMessage reply = connection.call(get, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QVariant version = reply.arguments().constFirst().value<QDBusVariant>().variant();
    return version.toUInt() >= 1;
}

PortalHotKey::PortalHotKey(QDBusConnection connection, HotKeyCombination combination, QObject* parent)
    : HotKey(parent), connection_(std::move(connection)), combination_(combination)
{
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
}

PortalHotKey::~PortalHotKey()
{
    unregisterHotKey();
    // A session still being made is closed when its answer comes; ours goes now.
    if (state_ == State::Abandoning && request_)
        request_->stopListening();
}

const char* PortalHotKey::shortcutId() const noexcept
{
    return descriptionOf(combination_).id;
}

QString PortalHotKey::nextToken(const char* kind)
{
    // The shortcut's id keeps the two keys' sessions and requests apart: the portal takes
    // a path already in use as another request's.
    return QStringLiteral("fotomarco%1_%2_%3_%4")
        .arg(::getpid())
        .arg(QLatin1String(shortcutId()))
        .arg(++serial_)
        .arg(QLatin1String(kind));
}

HotKeyStatus PortalHotKey::registerHotKey(int id)
{
    id_ = id;
    if (isRegistered())
        return HotKeyStatus::Registered;
    // Asked once: registering again (after an always-on-top change) must not wait on
    // the bus again, nor ask the user again after a no.
    if (bindInDesktop_)
        return HotKeyStatus::BindInDesktop;
    if (state_ == State::Abandoning) {
        // The session asked for before is still coming: keep it instead of closing it.
        state_ = State::CreatingSession;
        return HotKeyStatus::Registered;
    }
    registerApplication();
    if (!portalOffersGlobalShortcuts(connection_)) {
        bindInDesktop_ = true;
        return HotKeyStatus::BindInDesktop;
    }

    const QString sessionToken = nextToken("s");
    connection_.connect(kPortalService, kPortalPath, kShortcuts, QStringLiteral("Activated"), this,
                        SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kShortcuts,
                                                       QStringLiteral("CreateSession"));
    const QString token = nextToken("r");
    // Plasma 5.27 binds the shortcuts given here (its BindShortcuts only opens the system
    // settings); other desktops ignore them and bind on BindShortcuts.
    call << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), sessionToken},
                        {QStringLiteral("shortcuts"), QVariant::fromValue(shortcutsOf(combination_))}};
    delete request_;
    request_ = new PortalRequest(connection_, this);
    connect(request_, &PortalRequest::answered, this, &PortalHotKey::sessionCreated);
    connect(request_, &PortalRequest::failed, this, [this] {
        if (state_ == State::CreatingSession)
            fail();
        else if (state_ == State::Abandoning)
            state_ = State::Idle;
    });
    if (!request_->send(call, token)) {
        bindInDesktop_ = true;
        return HotKeyStatus::BindInDesktop;
    }
    state_ = State::CreatingSession;
    return HotKeyStatus::Registered;
}

void PortalHotKey::registerApplication()
{
    // Newer portals learn a host program's desktop id only from this call, made before
    // any other; it keeps the shortcut with our name. Older ones lack it: no matter.
    const QString id = QGuiApplication::desktopFileName();
    if (applicationKnown_ || id.isEmpty())
        return;
    applicationKnown_ = true;
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       QStringLiteral("org.freedesktop.host.portal.Registry"),
                                                       QStringLiteral("Register"));
    call << id << QVariantMap();
    connection_.call(call, QDBus::Block, 1000);
}

void PortalHotKey::sessionCreated(uint response, const QVariantMap& results)
{
    if (state_ != State::CreatingSession && state_ != State::Abandoning)
        return;
    // Older portals send the handle as a string, newer ones as an object path.
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    session_ = handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
                   ? handle.value<QDBusObjectPath>().path()
                   : handle.toString();
    if (state_ == State::Abandoning) {
        closeSession();
        state_ = State::Idle;
        return;
    }
    if (response != 0 || session_.isEmpty()) {
        fail();
        return;
    }
    if (listsShortcut(results, QLatin1String(shortcutId()))) {
        state_ = State::Active;
        return;
    }

    const QString token = nextToken("b");
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kShortcuts,
                                                       QStringLiteral("BindShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(shortcutsOf(combination_))
         << QString() << QVariantMap{{QStringLiteral("handle_token"), token}};
    request_->deleteLater();
    request_ = new PortalRequest(connection_, this);
    connect(request_, &PortalRequest::answered, this, [this](uint r) { shortcutsBound(r); });
    connect(request_, &PortalRequest::failed, this, [this] {
        if (state_ == State::Binding)
            fail();
    });
    state_ = State::Binding;
    if (!request_->send(call, token))
        fail();
}

void PortalHotKey::shortcutsBound(uint response)
{
    if (state_ != State::Binding)
        return;
    if (response != 0) {
        fail();
        return;
    }
    state_ = State::Active;
}

void PortalHotKey::activated(const QDBusObjectPath& session, const QString& shortcut, qulonglong,
                             const QVariantMap&)
{
    if (state_ == State::Active && session.path() == session_ && shortcut == QLatin1String(shortcutId()))
        emit pressed(id_);
}

void PortalHotKey::fail()
{
    // Remembered: the desktop is not asked again while the program runs.
    bindInDesktop_ = true;
    unregisterHotKey();
    emit registrationFailed(HotKeyStatus::BindInDesktop);
}

void PortalHotKey::closeSession()
{
    if (session_.isEmpty())
        return;
    connection_.send(
        QDBusMessage::createMethodCall(kPortalService, session_, kSession, QStringLiteral("Close")));
    session_.clear();
}

void PortalHotKey::unregisterHotKey()
{
    if (state_ == State::Idle || state_ == State::Abandoning)
        return;
    connection_.disconnect(kPortalService, kPortalPath, kShortcuts, QStringLiteral("Activated"), this,
                           SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    if (state_ == State::CreatingSession) {
        // The portal has not told the session yet: it is closed when it comes.
        state_ = State::Abandoning;
        return;
    }
    if (request_)
        request_->stopListening();
    closeSession();
    state_ = State::Idle;
}

std::unique_ptr<HotKey> makePortalHotKey(HotKeyCombination combination)
{
    return std::make_unique<PortalHotKey>(QDBusConnection::sessionBus(), combination);
}

} // namespace platform
