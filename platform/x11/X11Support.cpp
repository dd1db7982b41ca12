// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11Support.h"

#include <QGuiApplication>

namespace platform::x11 {

// Gives X11 code Qt's own connection, and looks up the first root window and atoms on a
// connection. The other helpers hand their connection straight to xcb, so callers test this result
// for null first.
xcb_connection_t* qtConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* connection)
{
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem > 0 ? screens.data->root : noXWindow;
}

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name, bool onlyIfExists)
{
    const auto cookie = xcb_intern_atom(connection, onlyIfExists ? 1 : 0,
                                        static_cast<std::uint16_t>(name.size()), name.data());
    // Blocks until the server answers. A failed request has no reply and ends as XCB_ATOM_NONE,
    // just like an unknown name with onlyIfExists.
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

} // namespace platform::x11
