// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An output's place in the compositor's logical desktop, as its xdg_output tells it, kept
// in a QRect. Internal to platform/wayland.

#include <QRect>

#include <xdg-output-unstable-v1-client-protocol.h>

#include <cstdint>

namespace platform {

struct OutputPlace {
    static void position(void* rect, zxdg_output_v1*, std::int32_t x, std::int32_t y)
    {
        static_cast<QRect*>(rect)->moveTo(x, y);
    }
    static void size(void* rect, zxdg_output_v1*, std::int32_t width, std::int32_t height)
    {
        static_cast<QRect*>(rect)->setSize(QSize(width, height));
    }
    static void done(void*, zxdg_output_v1*) {}
    static void text(void*, zxdg_output_v1*, const char*) {}

    // Add with the QRect to fill as its data.
    static constexpr zxdg_output_v1_listener listener{&position, &size, &done, &text, &text};
};

} // namespace platform
