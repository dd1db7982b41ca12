// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/WindowFollowing.h"

#include "platform/PlatformLoader.h"
#include "platform/ServiceMakers.h"

namespace platform {

std::optional<QRect> QueriesWindowFollowing::visibleOuterRect(WindowId window)
{
    return queries_.visibleOuterRect(window);
}

std::unique_ptr<WindowFollowing> createWindowFollowing(WindowQueries& queries)
{
    // makeX11WindowFollowing() can still give null without an X11 connection; control then falls
    // through to the plain queries, so callers never get null.
    if (isX11Session() && queries.isAvailable()) {
        if (auto following = makeX11WindowFollowing(queries))
            return following;
    }
    return std::make_unique<QueriesWindowFollowing>(queries);
}

} // namespace platform
