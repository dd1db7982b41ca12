// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop's windows on a Wayland session: the X11 windows (Xwayland) as on X11, the
// compositor's own windows where it describes them (sway's IPC). Internal to platform/
// and its tests.

#include "platform/WindowQueries.h"

#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

class WaylandWindowQueries final : public WindowQueries {
public:
    // The compositor's window tree (sway's GET_TREE); an empty function when the
    // compositor tells nothing.
    using TreeSource = std::function<std::optional<QJsonObject>()>;

    WaylandWindowQueries(std::unique_ptr<WindowQueries> x11, TreeSource tree);

    bool isAvailable() const override { return true; }
    WindowId activeWindow() override;
    QString windowTitle(WindowId window) override;
    std::optional<QRect> outerRect(WindowId window) override;
    bool isWindowVisible(WindowId window) override;
    // One tree for both questions.
    std::optional<QRect> visibleOuterRect(WindowId window) override;
    WindowId windowUnderPointer() override;
    bool knowsEveryWindow() const override { return static_cast<bool>(tree_); }

private:
    std::unique_ptr<WindowQueries> x11_;
    TreeSource tree_;
};

} // namespace platform
