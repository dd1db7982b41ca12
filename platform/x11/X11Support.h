// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small helpers over xcb for the X11 services. Only platform/*.cpp include this.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace platform::x11 {

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};
// A reply or error from xcb, freed when it goes.
// XCB_WINDOW_NONE as a window, for expressions that mix it with window ids.
inline constexpr xcb_window_t noXWindow = 0;

template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Qt's own connection when the application runs on the xcb platform, else null.
xcb_connection_t* qtConnection();

// The root window of the connection's first screen.
xcb_window_t rootWindow(xcb_connection_t* connection);

// The atom of that name (XCB_ATOM_NONE when the server has none by that name).
xcb_atom_t atom(xcb_connection_t* connection, std::string_view name, bool onlyIfExists = false);

} // namespace platform::x11
