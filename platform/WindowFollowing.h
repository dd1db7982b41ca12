// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/WindowQueries.h"

#include <QRect>

#include <memory>
#include <optional>

namespace platform {

// Where a followed window is, asked every few milliseconds: as cheap as the desktop
// allows, since following runs for as long as the user likes.
class WindowFollowing {
public:
    virtual ~WindowFollowing() = default;

    // The window's outer rectangle (as WindowQueries::outerRect) while it is visible in
    // the sense of WindowQueries::isWindowVisible (shown, or minimised); std::nullopt when
    // it is hidden or gone.
    virtual std::optional<QRect> visibleOuterRect(WindowId window) = 0;
};

// Follows nothing: every window is gone.
class NullWindowFollowing final : public WindowFollowing {
public:
    std::optional<QRect> visibleOuterRect(WindowId) override { return std::nullopt; }
};

// WindowQueries::visibleOuterRect.
class QueriesWindowFollowing final : public WindowFollowing {
public:
    explicit QueriesWindowFollowing(WindowQueries& queries) : queries_(queries) {}
    std::optional<QRect> visibleOuterRect(WindowId window) override;

private:
    WindowQueries& queries_;
};

// On X11: one round trip to the X server per call (the window manager's frame around the
// window is remembered between calls), with the queries for the cases it does not cover.
// Elsewhere: QueriesWindowFollowing over the queries. The queries must outlive the result.
std::unique_ptr<WindowFollowing> createWindowFollowing(WindowQueries& queries);

} // namespace platform
