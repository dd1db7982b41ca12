// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/SwayTree.h"

#include <QJsonArray>

#include <functional>

namespace platform::sway {
namespace {

// Finds one window in sway's JSON tree and copies its fields into a Node. focusedView and findView
// each hand search a test, and search converts the first node that passes it. Both tests also
// demand isView, so a focused workspace or a container with the wanted id gives no result.
bool isView(const QJsonObject& node)
{
    // Views are the containers with a client behind them; an Xwayland view also names
    // its X11 window.
    return node.contains(QLatin1String("pid")) && node.value(QLatin1String("nodes")).toArray().isEmpty() &&
           node.value(QLatin1String("floating_nodes")).toArray().isEmpty();
}

Node toNode(const QJsonObject& node)
{
    const QJsonObject r = node.value(QLatin1String("rect")).toObject();
    Node n;
    // JSON numbers arrive as doubles, which hold integers exactly up to 2^53.
    n.id = static_cast<std::int64_t>(node.value(QLatin1String("id")).toDouble());
    n.name = node.value(QLatin1String("name")).toString();
    n.rect = QRect(r.value(QLatin1String("x")).toInt(), r.value(QLatin1String("y")).toInt(),
                   r.value(QLatin1String("width")).toInt(), r.value(QLatin1String("height")).toInt());
    const double window = node.value(QLatin1String("window")).toDouble();
    // A missing or null "window" reads as 0. The upper bound, 2^32, is checked before the cast
    // because converting a double out of range is undefined.
    n.x11Id = window > 0 && window < 4294967296.0 ? static_cast<std::uint32_t>(window) : 0;
    n.visible = node.value(QLatin1String("visible")).toBool();
    return n;
}

// Depth-first over nodes and floating_nodes; stops at the first node the test accepts.
std::optional<Node> search(const QJsonObject& node, const std::function<bool(const QJsonObject&)>& accept,
                           int depth = 0)
{
    // Bounds the recursion: the root is depth 0, so nodes down to depth 64 are tested and deeper
    // ones are passed over.
    if (depth > 64)
        return std::nullopt;
    if (accept(node))
        return toNode(node);
    // A node's tiled children come before its floating ones; a missing key reads as an empty
    // array.
    for (const char* key : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray()) {
            if (auto found = search(child.toObject(), accept, depth + 1))
                return found;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<Node> focusedView(const QJsonObject& tree)
{
    return search(
        tree, [](const QJsonObject& n) { return n.value(QLatin1String("focused")).toBool() && isView(n); });
}

std::optional<Node> findView(const QJsonObject& tree, std::int64_t id)
{
    return search(tree, [id](const QJsonObject& n) {
        return static_cast<std::int64_t>(n.value(QLatin1String("id")).toDouble()) == id && isView(n);
    });
}

} // namespace platform::sway
