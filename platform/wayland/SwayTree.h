// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What sway's IPC tells about its windows (the GET_TREE reply), read from its JSON.

#include <QJsonObject>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>

namespace platform::sway {

struct Node {
    std::int64_t id = 0;
    QString name;
    QRect rect;              // layout coordinates, borders and title bar included
    std::uint32_t x11Id = 0; // the X11 window of an Xwayland view, else 0
    bool visible = false;
};

// The focused view (a window, not a workspace or an output); none when focus is elsewhere.
std::optional<Node> focusedView(const QJsonObject& tree);

// The view with the given id anywhere in the tree (scratchpad included).
std::optional<Node> findView(const QJsonObject& tree, std::int64_t id);

} // namespace platform::sway
