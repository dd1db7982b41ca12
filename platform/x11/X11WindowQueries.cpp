// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/WindowQueries.h"

#include "platform/ServiceMakers.h"
#include "platform/x11/X11Support.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <deque>
#include <vector>

namespace platform {
namespace {

using x11::Reply;

constexpr std::uint32_t iconicState = 3;      // WM_STATE's IconicState
constexpr std::uint32_t longestTitle = 16384; // in 32-bit units: far beyond any real title

struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 0;
    QByteArray bytes;
};

class X11WindowQueries final : public WindowQueries {
public:
    X11WindowQueries(xcb_connection_t* connection, Display* display)
        : connection_(connection), display_(display), root_(x11::rootWindow(connection)),
          netActiveWindow_(x11::atom(connection, "_NET_ACTIVE_WINDOW")),
          netWmName_(x11::atom(connection, "_NET_WM_NAME")),
          utf8String_(x11::atom(connection, "UTF8_STRING")),
          compoundText_(x11::atom(connection, "COMPOUND_TEXT")), wmState_(x11::atom(connection, "WM_STATE")),
          netFrameExtents_(x11::atom(connection, "_NET_FRAME_EXTENTS"))
    {
    }

    bool isAvailable() const override { return true; }

    WindowId activeWindow() override
    {
        // A window manager names the active window; when it names none, there is none.
        if (const auto active = property(root_, netActiveWindow_, XCB_ATOM_WINDOW, 1)) {
            if (active->format == 32 && active->bytes.size() >= 4) {
                const xcb_window_t window = word(active->bytes, 0);
                return window != XCB_WINDOW_NONE && exists(window) ? window : noWindow;
            }
        }
        // Without one, the window with the input focus, else the one under the pointer.
        Reply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        const xcb_window_t focused = focus ? focus->focus : x11::noXWindow;
        if (focused != XCB_WINDOW_NONE && focused != XCB_INPUT_FOCUS_POINTER_ROOT && focused != root_) {
            if (const xcb_window_t top = topLevel(focused); top != XCB_WINDOW_NONE)
                return clientOf(top);
        }
        return windowUnderPointer();
    }

    QString windowTitle(WindowId window) override
    {
        if (window == noWindow)
            return {};
        QString title = ownTitle(window);
        if (title.isNull()) {
            // A frame or a window without a name: the title of the program's window in it.
            const xcb_window_t client = clientOf(window);
            if (client != window)
                title = ownTitle(client);
        }
        return title.isNull() ? QString() : title;
    }

    std::optional<QRect> outerRect(WindowId window) override
    {
        if (window == noWindow)
            return std::nullopt;
        const xcb_window_t top = topLevel(window);
        if (top == XCB_WINDOW_NONE)
            return std::nullopt;
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, top), nullptr));
        if (!geometry)
            return std::nullopt;
        // The position is that of the border's outer corner; width and height leave
        // the border out.
        QRect rect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                   geometry->height + 2 * geometry->border_width);
        if (top == window) {
            // Not reparented: a window manager that draws its frame around the window
            // without a parent of its own says how far it reaches.
            if (const auto extents = property(window, netFrameExtents_, XCB_ATOM_CARDINAL, 4);
                extents && extents->format == 32 && extents->bytes.size() >= 16)
                rect.adjust(-int(word(extents->bytes, 0)), -int(word(extents->bytes, 2)),
                            int(word(extents->bytes, 1)), int(word(extents->bytes, 3)));
        }
        return rect;
    }

    bool isWindowVisible(WindowId window) override
    {
        if (window == noWindow)
            return false;
        Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr));
        if (!attributes)
            return false;
        // Mapped counts even when an unmapped frame hides it (minimised, other desktop).
        if (attributes->map_state != XCB_MAP_STATE_UNMAPPED)
            return true;
        const auto state = property(window, wmState_, wmState_, 1);
        return state && state->format == 32 && state->bytes.size() >= 4 &&
               word(state->bytes, 0) == iconicState;
    }

    WindowId windowUnderPointer() override
    {
        Reply<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
        if (!pointer || pointer->child == XCB_WINDOW_NONE)
            return noWindow;
        return clientOf(pointer->child);
    }

private:
    // The index-th 32-bit item of a property; 0 past its end.
    static std::uint32_t word(const QByteArray& bytes, int index)
    {
        const qsizetype offset = qsizetype(index) * 4;
        if (index < 0 || bytes.size() < offset + 4)
            return 0;
        // Byte by byte into host order (memcpy from QByteArray trips a false -Warray-bounds
        // under the sanitizers).
        unsigned char raw[4];
        for (int i = 0; i < 4; ++i)
            raw[i] = static_cast<unsigned char>(bytes.at(offset + i));
        std::uint32_t value;
        std::memcpy(&value, raw, 4);
        return value;
    }

    std::optional<Property> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                                     std::uint32_t length)
    {
        if (name == XCB_ATOM_NONE)
            return std::nullopt;
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, name, type, 0, length), nullptr));
        if (!reply || reply->type == XCB_ATOM_NONE)
            return std::nullopt;
        Property result;
        result.type = reply->type;
        result.format = reply->format;
        result.bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                  xcb_get_property_value_length(reply.get())); // in bytes
        return result;
    }

    bool exists(xcb_window_t window)
    {
        Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr));
        return attributes != nullptr;
    }

    // The window's own title, null when it has none.
    QString ownTitle(xcb_window_t window)
    {
        if (const auto name = property(window, netWmName_, utf8String_, longestTitle);
            name && name->format == 8)
            return QString::fromUtf8(name->bytes);
        const auto name = property(window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, longestTitle);
        if (!name || name->format != 8)
            return {};
        if (name->type == utf8String_)
            return QString::fromUtf8(name->bytes);
        if (name->type == compoundText_ && name->bytes.contains('\x1b') && display_) {
            XTextProperty text{reinterpret_cast<unsigned char*>(const_cast<char*>(name->bytes.constData())),
                               static_cast<Atom>(name->type), 8,
                               static_cast<unsigned long>(name->bytes.size())};
            char** list = nullptr;
            int count = 0;
            if (Xutf8TextPropertyToTextList(display_, &text, &list, &count) >= Success && list) {
                QString decoded;
                for (int i = 0; i < count; ++i)
                    decoded += QString::fromUtf8(list[i]);
                XFreeStringList(list);
                return decoded;
            }
        }
        // STRING is Latin-1, and so is compound text without escape sequences.
        return QString::fromLatin1(name->bytes);
    }

    // The window's ancestor that is a child of the root (itself when it is one);
    // XCB_WINDOW_NONE when it does not exist.
    xcb_window_t topLevel(xcb_window_t window)
    {
        for (int depth = 0; depth < 64; ++depth) {
            Reply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
            if (!tree)
                return XCB_WINDOW_NONE;
            if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
                return window == tree->root ? x11::noXWindow : window;
            window = tree->parent;
        }
        return XCB_WINDOW_NONE;
    }

    // The program's window inside a top-level window: the one carrying WM_STATE
    // (which window managers set on the windows they manage), else the window itself.
    xcb_window_t clientOf(xcb_window_t top)
    {
        std::deque<xcb_window_t> queue{top};
        for (int visited = 0; !queue.empty() && visited < 256; ++visited) {
            const xcb_window_t window = queue.front();
            queue.pop_front();
            if (property(window, wmState_, wmState_, 0).has_value())
                return window;
            Reply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
            if (!tree)
                continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
                queue.push_back(children[i]);
        }
        return top;
    }

    xcb_connection_t* connection_;
    Display* display_;
    xcb_window_t root_;
    xcb_atom_t netActiveWindow_;
    xcb_atom_t netWmName_;
    xcb_atom_t utf8String_;
    xcb_atom_t compoundText_;
    xcb_atom_t wmState_;
    xcb_atom_t netFrameExtents_;
};

} // namespace

std::unique_ptr<WindowQueries> makeX11WindowQueries()
{
    xcb_connection_t* connection = x11::qtConnection();
    if (!connection || x11::rootWindow(connection) == XCB_WINDOW_NONE)
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return std::make_unique<X11WindowQueries>(connection, x11 ? x11->display() : nullptr);
}

} // namespace platform
