// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

namespace platform {

// The outcome of a hot-key registration.
enum class HotKeyStatus {
    Registered,   // the key is ours until unregisterHotKey() or destruction
    InUse,        // another program holds the key (or one of its lock variants)
    NotAvailable, // this session offers no system-wide keys (no X11 connection)
    // A Wayland desktop without a shortcuts portal: only the desktop's own keyboard
    // settings can bind the key (to "fotomarco --capturar").
    BindInDesktop,
};

// The key combinations the program grabs: Control+F12 captures, Control+Shift+F12
// starts and stops a recording.
enum class HotKeyCombination { ControlF12, ControlShiftF12 };

// A system-wide hot key, Control+F12 unless made for another combination. A press
// anywhere on the desktop emits pressed(id) with the identifier given at registration;
// only key presses count, not releases or auto-repeat releases.
class HotKey : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultId = 500;
    static constexpr int recordId = 501; // Control+Shift+F12

    ~HotKey() override;

    // Registers the key (also with NumLock and CapsLock held) under the given
    // identifier. Registering again while registered keeps the key and takes the new
    // identifier. A failure leaves nothing grabbed.
    virtual HotKeyStatus registerHotKey(int id = defaultId) = 0;
    // Releases the key; nothing happens when it is not registered.
    virtual void unregisterHotKey() = 0;
    virtual bool isRegistered() const = 0;

signals:
    void pressed(int id);
    // A registration answered Registered but the desktop refused it later (portals
    // answer asynchronously); the key is not registered any more.
    void registrationFailed(platform::HotKeyStatus status);

protected:
    explicit HotKey(QObject* parent = nullptr) : QObject(parent) {}
};

// Offers no hot key: every registration answers NotAvailable. A test may call
// simulatePress() to emit pressed() as a real press would.
class NullHotKey final : public HotKey {
    Q_OBJECT
public:
    explicit NullHotKey(QObject* parent = nullptr) : HotKey(parent) {}
    HotKeyStatus registerHotKey(int id = defaultId) override;
    void unregisterHotKey() override {}
    bool isRegistered() const override { return false; }
    void simulatePress(int id = defaultId) { emit pressed(id); }
};

} // namespace platform
