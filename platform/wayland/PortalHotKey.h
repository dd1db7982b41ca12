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
    // then emits registrationFailed); BindInDesktop when the portal lacks the interface.
    HotKeyStatus registerHotKey(int id = defaultId) override;
    void unregisterHotKey() override;
    bool isRegistered() const override { return estado_ != Estado::Libre; }

    // The shortcut's identifier with the portal: "capturar" or "grabar".
    const char* shortcutId() const noexcept;

private slots:
    void sesionCreada(uint respuesta, const QVariantMap& resultados);
    void atajoAsignado(uint respuesta, const QVariantMap& resultados);
    void activado(const QDBusObjectPath& sesion, const QString& atajo, qulonglong momento,
                  const QVariantMap& opciones);

private:
    enum class Estado { Libre, PidiendoSesion, Asignando, Activo };

    // Path of the Request object the portal will answer on for token (known in advance,
    // so the answer cannot arrive before we listen).
    QString rutaPedido(const QString& token) const;
    bool escucharRespuesta(const QString& ruta, const char* slot);
    void dejarDeEscuchar();
    void fallo();
    void registrarAplicacion();

    QDBusConnection connection_;
    HotKeyCombination combination_;
    int id_ = defaultId;
    Estado estado_ = Estado::Libre;
    QString pedido_; // Request path listened on
    QString sesion_; // session handle once created
    unsigned serie_ = 0;
    bool sinPortal_ = false;  // the portal lacks GlobalShortcuts
    bool registrado_ = false; // our desktop id told to the portal
};

} // namespace platform
