// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/HotKey.h"

#include "platform/ServiceMakers.h"
#include "platform/x11/X11Support.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <xcb/xcb_keysyms.h>

#include <vector>

namespace platform {
namespace {

// Claims F12 with fixed modifiers as a display-wide key and reports its presses. Registration
// looks up the keycodes and the NumLock bit, then asks the server for a passive grab per
// combination. The grabbed events arrive on Qt's own connection, where the native event filter
// recognises them and emits pressed with the registered id. Releasing and filtering rely on the
// keycodes and lock masks stored at registration, so these must not change while the grabs are
// held. Registration is all or nothing: one refused combination releases the rest.
constexpr xcb_keysym_t keysymF12 = 0xFFC9;
constexpr xcb_keysym_t keysymNumLock = 0xFF7F;

// The modifier bit that NumLock sets (0 when no modifier carries it).
std::uint16_t numLockMask(xcb_connection_t* connection, xcb_key_symbols_t* symbols)
{
    // One symbol can sit on several keys, so this is a list ended by XCB_NO_SYMBOL.
    x11::Reply<xcb_keycode_t> numLockCodes(xcb_key_symbols_get_keycode(symbols, keysymNumLock));
    if (!numLockCodes)
        return 0;
    x11::Reply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!mapping)
        return 0;
    // A flat array of eight rows, one per modifier bit, each perModifier long. With four codes per
    // row, a NumLock code at index 17 is in row 4, which gives the mask 1 << 4 = 16.
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            // Unused slots in a row hold 0 and match nothing.
            for (const xcb_keycode_t* n = numLockCodes.get(); code != 0 && *n != XCB_NO_SYMBOL; ++n) {
                if (*n == code)
                    return static_cast<std::uint16_t>(1u << modifier);
            }
        }
    }
    return 0;
}

// The key as a passive grab on the root window, once bare and once with each
// combination of CapsLock and NumLock, since the server matches modifiers exactly.
class X11HotKey final : public HotKey, public QAbstractNativeEventFilter {
public:
    X11HotKey(xcb_connection_t* connection, std::uint16_t modifiers, QObject* parent)
        : HotKey(parent), connection_(connection), root_(x11::rootWindow(connection)), modifiers_(modifiers)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~X11HotKey() override
    {
        unregisterHotKey();
        // The application object may be gone before this one, and then there is no filter list to
        // leave.
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    HotKeyStatus registerHotKey(int id) override
    {
        // Stored before the early return, so a repeated call while registered changes the reported
        // id and leaves the grabs alone.
        id_ = id;
        if (registered_)
            return HotKeyStatus::Registered;

        std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
            xcb_key_symbols_alloc(connection_), &xcb_key_symbols_free);
        if (!symbols)
            return HotKeyStatus::NotAvailable;
        keycodes_.clear();
        if (x11::Reply<xcb_keycode_t> codes{xcb_key_symbols_get_keycode(symbols.get(), keysymF12)}) {
            for (const xcb_keycode_t* code = codes.get(); *code != XCB_NO_SYMBOL; ++code)
                keycodes_.push_back(*code);
        }
        if (keycodes_.empty())
            return HotKeyStatus::NotAvailable;
        // Must be set before the grabs, since forEachGrab builds its variants from it. CapsLock 2
        // with NumLock 16 gives 18.
        lockMasks_ = XCB_MOD_MASK_LOCK | numLockMask(connection_, symbols.get());

        // All requests go out before the first answer is awaited, which saves a round trip per
        // grab.
        std::vector<xcb_void_cookie_t> cookies;
        forEachGrab([&](std::uint16_t modifiers, xcb_keycode_t code) {
            cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, modifiers, code,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        });
        bool allGranted = true;
        for (const xcb_void_cookie_t cookie : cookies) {
            // Error 10 (BadAccess) means another client holds that combination.
            if (x11::Reply<xcb_generic_error_t> error{xcb_request_check(connection_, cookie)})
                allGranted = false;
        }
        // Set even after a refusal, because unregisterHotKey does nothing while this is false and
        // the granted combinations would stay held.
        registered_ = true;
        if (!allGranted) {
            unregisterHotKey();
            return HotKeyStatus::InUse;
        }
        return HotKeyStatus::Registered;
    }

    void unregisterHotKey() override
    {
        if (!registered_)
            return;
        registered_ = false;
        // Releasing a combination another client holds does nothing to its grab.
        forEachGrab([&](std::uint16_t modifiers, xcb_keycode_t code) {
            xcb_ungrab_key(connection_, code, root_, modifiers);
        });
        // Without the flush the requests could wait in xcb's buffer and the key would stay taken.
        xcb_flush(connection_);
    }

    bool isRegistered() const override { return registered_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (!registered_ || eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks events made by SendEvent, so it is dropped from the type.
        const int type = event->response_type & 0x7F;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        const auto* key = static_cast<const xcb_key_press_event_t*>(message);
        if (key->event != root_ || !isOurKey(key->detail))
            return false;
        // The state's mouse buttons and lock keys do not count.
        if ((key->state & 0xFF & ~lockMasks_) != modifiers_)
            return false;
        if (type == XCB_KEY_PRESS)
            emit pressed(id_);
        return true; // the release of our key is ours too
    }

private:
    // Shared by grabbing and releasing, so both cover the same combinations. For Control (4) and
    // NumLock 16 the modifiers are 4, 6, 20 and 22; without NumLock just 4 and 6.
    template <typename F> void forEachGrab(F&& grab) const
    {
        const std::uint16_t numLock = lockMasks_ & ~XCB_MOD_MASK_LOCK;
        const std::uint16_t variants[4] = {0, XCB_MOD_MASK_LOCK, numLock,
                                           static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLock)};
        for (const xcb_keycode_t code : keycodes_) {
            for (int i = 0; i < 4; ++i) {
                if (i >= 2 && numLock == 0)
                    break; // no NumLock modifier: the last two repeat the first two
                grab(static_cast<std::uint16_t>(modifiers_ | variants[i]), code);
            }
        }
    }

    bool isOurKey(xcb_keycode_t code) const
    {
        for (const xcb_keycode_t ours : keycodes_) {
            if (ours == code)
                return true;
        }
        return false;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::vector<xcb_keycode_t> keycodes_;
    std::uint16_t modifiers_;
    std::uint16_t lockMasks_ = XCB_MOD_MASK_LOCK;
    bool registered_ = false;
    int id_ = defaultId;
};

} // namespace

// Null when Qt does not run on xcb or the display has no screen, so the result needs a check.
std::unique_ptr<HotKey> makeX11HotKey(HotKeyCombination combination)
{
    xcb_connection_t* connection = x11::qtConnection();
    if (!connection || x11::rootWindow(connection) == XCB_WINDOW_NONE)
        return nullptr;
    const std::uint16_t modifiers =
        combination == HotKeyCombination::ControlShiftF12
            ? static_cast<std::uint16_t>(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT)
            : static_cast<std::uint16_t>(XCB_MOD_MASK_CONTROL);
    return std::make_unique<X11HotKey>(connection, modifiers, nullptr);
}

} // namespace platform
