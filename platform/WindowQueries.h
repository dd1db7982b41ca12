// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QWidget;

namespace platform {

// An opaque handle of a top-level window of any program (an X11 window id).
using WindowId = std::uint32_t;
inline constexpr WindowId noWindow = 0;
// X11 ids use at most 29 bits: handles with the top bit set stand for a Wayland
// compositor's own windows (the compositor's id in the low bits).
inline constexpr WindowId waylandWindowTag = 0x80000000u;

// The handle under which the desktop knows one of our own top-level widgets
// (noWindow when it has no native window yet).
WindowId windowIdOf(const QWidget* widget);

// Questions about the desktop's windows. Rectangles are in screen device pixels.
class WindowQueries {
public:
    virtual ~WindowQueries() = default;

    virtual bool isAvailable() const = 0;

    // The foreground window: the one the window manager calls active, else the
    // window with the input focus, else the top-level window under the pointer;
    // noWindow when none can be told.
    virtual WindowId activeWindow() = 0;

    // The window's title, whole (callers cut it); empty when the window has none or
    // does not exist.
    virtual QString windowTitle(WindowId window) = 0;

    // The window's outer rectangle: the window manager's frame around it, title bar
    // and borders included (the window itself plus its border when no window manager
    // frames it). Empty when the window does not exist.
    virtual std::optional<QRect> outerRect(WindowId window) = 0;

    // True when the window exists and is shown, or is minimised; false when it is
    // hidden or destroyed.
    virtual bool isWindowVisible(WindowId window) = 0;

    // outerRect while isWindowVisible holds, else none: what following a window asks
    // every tick, answered with one question to the desktop where it can.
    virtual std::optional<QRect> visibleOuterRect(WindowId window)
    {
        if (!isWindowVisible(window))
            return std::nullopt;
        return outerRect(window);
    }

    // The top-level window under the mouse pointer (noWindow over the bare desktop).
    virtual WindowId windowUnderPointer() = 0;

    // False where some windows cannot be told at all (native windows of a Wayland
    // compositor that does not describe them): no answer then does not mean no window.
    virtual bool knowsEveryWindow() const { return true; }
};

// Answers for a session without X11: no windows at all.
class NullWindowQueries final : public WindowQueries {
public:
    bool isAvailable() const override { return false; }
    WindowId activeWindow() override { return noWindow; }
    QString windowTitle(WindowId) override { return {}; }
    std::optional<QRect> outerRect(WindowId) override { return std::nullopt; }
    bool isWindowVisible(WindowId) override { return false; }
    WindowId windowUnderPointer() override { return noWindow; }
};

} // namespace platform
