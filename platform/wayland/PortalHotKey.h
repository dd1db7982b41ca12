// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// CTRL+F12 (or CTRL+SHIFT+F12) through the desktop portal's GlobalShortcuts interface, for
// Wayland desktops (KDE Plasma 5.27+, GNOME 48+), where programs cannot grab keys themselves.

#include "platform/HotKey.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QString>
#include <QVariantMap>

namespace platform {

class PortalRequest;

// True when the desktop portal on this bus offers GlobalShortcuts (its version property
// answers); waits at most timeoutMs (the portal may be started on demand).
bool portalOffersGlobalShortcuts(QDBusConnection connection, int timeoutMs = 3000);

class PortalHotKey final : public HotKey {
    Q_OBJECT
public:
    // connection: the session bus; tests give a private one. Each key has a portal
    // session of its own.
    explicit PortalHotKey(QDBusConnection connection,
                          HotKeyCombination combination = HotKeyCombination::ControlF12,
                          QObject* parent = nullptr);
    ~PortalHotKey() override;

    // Registered once the session is asked for (the portal answers later; a refusal
    // then emits registrationFailed); BindInDesktop when the portal lacks the interface
    // or has refused once: the desktop is asked once per program, not at every
    // registration (each "Siempre arriba" change registers again).
    HotKeyStatus registerHotKey(int id = defaultId) override;
    void unregisterHotKey() override;
    bool isRegistered() const override
    {
        return state_ == State::CreatingSession || state_ == State::Binding || state_ == State::Active;
    }

    // The shortcut's identifier with the portal: "capturar" or "grabar".
    const char* shortcutId() const noexcept;

private slots:
    void activated(const QDBusObjectPath& session, const QString& shortcut, qulonglong timestamp,
                   const QVariantMap& options);

private:
    enum class State {
        Idle,
        CreatingSession, // CreateSession asked, no answer yet
        Binding,         // BindShortcuts asked, no answer yet
        Active,
        Abandoning, // unregistered while the session was being made: closed once it comes
    };

    void sessionCreated(uint response, const QVariantMap& results);
    void shortcutsBound(uint response);
    void fail();
    void registerApplication();
    void closeSession();
    QString nextToken(const char* kind);

    QDBusConnection connection_;
    HotKeyCombination combination_;
    int id_ = defaultId;
    State state_ = State::Idle;
    PortalRequest* request_ = nullptr; // the question under way, a child
    QString session_;                  // session handle once created
    unsigned serial_ = 0;
    bool bindInDesktop_ = false;    // no GlobalShortcuts, or the desktop said no
    bool applicationKnown_ = false; // our desktop id told to the portal
};

} // namespace platform
