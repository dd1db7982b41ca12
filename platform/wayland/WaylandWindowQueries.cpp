// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/WaylandWindowQueries.h"

#include "platform/ServiceMakers.h"
#include "platform/wayland/SwayIpc.h"
#include "platform/wayland/SwayTree.h"

#include <QtGlobal>

#include <memory>

namespace platform {
namespace {

// Answers window questions from two sources, told apart by a tag inside the handle. activeWindow
// hands out handles through handleOf; the questions about a given window send untagged ones to the
// X11 queries and look tagged ones up in a newly fetched tree. A tree that cannot be fetched, or
// no longer holds the view, gives an empty title, no rectangle or not visible.
bool isWaylandWindow(WindowId window)
{
    return (window & waylandWindowTag) != 0;
}

WindowId handleOf(const sway::Node& node)
{
    // An Xwayland view keeps its plain X11 id, so later questions about it go to the X11 queries.
    if (node.x11Id != 0)
        return node.x11Id;
    // The tag's bits are cleared from the node id before the tag is set, so swayIdOf gets the id
    // back by masking, provided the id does not use those bits itself.
    return waylandWindowTag | (static_cast<WindowId>(node.id) & ~waylandWindowTag);
}

std::int64_t swayIdOf(WindowId window)
{
    return static_cast<std::int64_t>(window & ~waylandWindowTag);
}

} // namespace

// A null x11 is replaced by NullWindowQueries, so the methods below can call through x11_ without
// a check.
WaylandWindowQueries::WaylandWindowQueries(std::unique_ptr<WindowQueries> x11, TreeSource tree)
    : x11_(x11 ? std::move(x11) : std::make_unique<NullWindowQueries>()), tree_(std::move(tree))
{
}

WindowId WaylandWindowQueries::activeWindow()
{
    if (tree_) {
        if (const auto tree = tree_()) {
            const auto focused = sway::focusedView(*tree);
            // Once a tree has arrived its word is final: with no focused view the answer is
            // noWindow, and X11 is not asked.
            return focused ? handleOf(*focused) : noWindow;
        }
    }
    // The X11 window manager of Xwayland names no window while a Wayland one has the focus.
    return x11_->activeWindow();
}

QString WaylandWindowQueries::windowTitle(WindowId window)
{
    if (!isWaylandWindow(window))
        return x11_->windowTitle(window);
    if (const auto tree = tree_ ? tree_() : std::nullopt) {
        if (const auto view = sway::findView(*tree, swayIdOf(window)))
            return view->name;
    }
    return {};
}

std::optional<QRect> WaylandWindowQueries::outerRect(WindowId window)
{
    if (!isWaylandWindow(window))
        return x11_->outerRect(window);
    if (const auto tree = tree_ ? tree_() : std::nullopt) {
        if (const auto view = sway::findView(*tree, swayIdOf(window)))
            return view->rect;
    }
    return std::nullopt;
}

bool WaylandWindowQueries::isWindowVisible(WindowId window)
{
    if (!isWaylandWindow(window))
        return x11_->isWindowVisible(window);
    // A view on another workspace or in the scratchpad still exists: like a minimised
    // window, it counts as visible.
    const auto tree = tree_ ? tree_() : std::nullopt;
    return tree && sway::findView(*tree, swayIdOf(window)).has_value();
}

std::optional<QRect> WaylandWindowQueries::visibleOuterRect(WindowId window)
{
    if (!isWaylandWindow(window))
        return x11_->visibleOuterRect(window);
    if (const auto tree = tree_ ? tree_() : std::nullopt) {
        if (const auto view = sway::findView(*tree, swayIdOf(window)))
            return view->rect;
    }
    return std::nullopt;
}

WindowId WaylandWindowQueries::windowUnderPointer()
{
    // The tree is not consulted here, even when there is one.
    return x11_->windowUnderPointer();
}

std::unique_ptr<WindowQueries> makeWaylandWindowQueries(std::unique_ptr<WindowQueries> x11)
{
    const QString socket = qEnvironmentVariable("SWAYSOCK");
    WaylandWindowQueries::TreeSource tree;
    // std::function needs a copyable callable and Connection cannot be copied, hence the
    // shared_ptr: copies of the source share one open connection, which serves one thread at a
    // time. Without SWAYSOCK the function stays empty and knowsEveryWindow is false.
    if (!socket.isEmpty())
        tree = [connection = std::make_shared<sway::Connection>(socket)] { return connection->tree(); };
    return std::make_unique<WaylandWindowQueries>(std::move(x11), std::move(tree));
}

} // namespace platform
