// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ServiceMakers.h"
#include "platform/WindowFollowing.h"
#include "platform/x11/X11Support.h"

namespace platform {

namespace {

using x11::Reply;

// Asks for the window's attributes, its parent and the remembered frame's geometry all at
// once. The frame is trusted while the window's parent is still the one it had when the
// frame was found; anything unusual (no frame, a frame without a parent of its own, a
// minimised window) goes to the plain queries.
class X11WindowFollowing final : public WindowFollowing {
public:
    X11WindowFollowing(xcb_connection_t* connection, WindowQueries& queries)
        : connection_(connection), root_(x11::rootWindow(connection)), queries_(queries)
    {
    }

    std::optional<QRect> visibleOuterRect(WindowId window) override
    {
        if (window == noWindow)
            return std::nullopt;
        if ((window & waylandWindowTag) != 0)
            return slowly(window); // not an X11 window
        if (window != window_) {
            window_ = window;
            parent_ = frame_ = x11::noXWindow;
        }
        const auto attributesCookie = xcb_get_window_attributes(connection_, window);
        const auto treeCookie = xcb_query_tree(connection_, window);
        const bool haveFrame = frame_ != x11::noXWindow;
        xcb_get_geometry_cookie_t geometryCookie{};
        if (haveFrame)
            geometryCookie = xcb_get_geometry(connection_, frame_);

        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection_, attributesCookie, nullptr));
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, treeCookie, nullptr));
        Reply<xcb_get_geometry_reply_t> geometry(
            haveFrame ? xcb_get_geometry_reply(connection_, geometryCookie, nullptr) : nullptr);

        if (!attributes || !tree)
            return std::nullopt; // destroyed
        if (attributes->map_state == XCB_MAP_STATE_UNMAPPED)
            return slowly(window); // hidden or minimised: WM_STATE decides
        if (geometry && tree->parent == parent_)
            return QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                         geometry->height + 2 * geometry->border_width);

        // First call, or the window manager framed the window anew.
        parent_ = tree->parent;
        frame_ = reparentedFrame(tree->parent);
        return slowly(window);
    }

private:
    std::optional<QRect> slowly(WindowId window)
    {
        QueriesWindowFollowing plain(queries_);
        return plain.visibleOuterRect(window);
    }

    // The root's child that holds the window when a window manager has put it in a frame;
    // none when the window is itself a child of the root (its frame, if any, is only
    // described by a property, which the plain queries read).
    xcb_window_t reparentedFrame(xcb_window_t parent)
    {
        if (parent == root_ || parent == x11::noXWindow)
            return x11::noXWindow;
        for (int depth = 0; depth < 64 && parent != x11::noXWindow; ++depth) {
            Reply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr));
            if (!tree)
                return x11::noXWindow;
            if (tree->parent == root_)
                return parent;
            parent = tree->parent;
        }
        return x11::noXWindow;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    WindowQueries& queries_;
    xcb_window_t window_ = x11::noXWindow;
    xcb_window_t parent_ = x11::noXWindow;
    xcb_window_t frame_ = x11::noXWindow;
};

} // namespace

std::unique_ptr<WindowFollowing> makeX11WindowFollowing(WindowQueries& queries)
{
    xcb_connection_t* connection = x11::qtConnection();
    if (!connection || x11::rootWindow(connection) == x11::noXWindow)
        return nullptr;
    return std::make_unique<X11WindowFollowing>(connection, queries);
}

} // namespace platform
