// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/ScreenshotPermission.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QMap>
#include <QStringList>

namespace platform {

// Asks the permission store on the given bus, in one blocking D-Bus call, for the entry
// "screenshot" of the table "screenshot", and sorts the outcome into the four values of the enum.
// A store that cannot be reached ends as NoStore, while one that answers without a yes or no ends
// as NotAsked.
ScreenshotPermission storedScreenshotPermission(QDBusConnection bus)
{
    if (!bus.isConnected())
        return ScreenshotPermission::NoStore;
    QDBusMessage lookup = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
        QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
        QStringLiteral("org.freedesktop.impl.portal.PermissionStore"), QStringLiteral("Lookup"));
    lookup << QStringLiteral("screenshot") << QStringLiteral("screenshot");
    // Holds up the calling thread for at most 2000 ms. A timeout also comes back as an
    // ErrorMessage, so a silent store counts as NoStore.
    const QDBusMessage reply = bus.call(lookup, QDBus::Block, 2000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // No table yet: nobody has answered.
        return reply.errorName() == QLatin1String("org.freedesktop.portal.Error.NotFound")
                   ? ScreenshotPermission::NotAsked
                   : ScreenshotPermission::NoStore;
    }
    // constFirst needs a list with at least one element.
    if (reply.arguments().isEmpty())
        return ScreenshotPermission::NoStore;
    const QVariant table = reply.arguments().constFirst();
    if (!table.canConvert<QDBusArgument>())
        return ScreenshotPermission::NotAsked;
    QMap<QString, QStringList> entries;
    table.value<QDBusArgument>() >> entries;
    // Programs outside a sandbox share the entry of the empty application id.
    const QStringList answer = entries.value(QString());
    // A missing entry gives an empty list, which matches neither word and falls through to
    // NotAsked.
    if (answer.contains(QStringLiteral("yes")))
        return ScreenshotPermission::Granted;
    if (answer.contains(QStringLiteral("no")))
        return ScreenshotPermission::Refused;
    return ScreenshotPermission::NotAsked;
}

} // namespace platform
