// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A Wayland connection of our own (beside Qt's): its objects owned, its events read only
// while someone waits for an answer. Internal to platform/wayland.

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <poll.h>

namespace platform {

template <typename T, void (*Destroy)(T*)> struct WaylandDeleter {
    void operator()(T* object) const noexcept
    {
        if (object)
            Destroy(object);
    }
};
template <typename T, void (*Destroy)(T*)> using WaylandPtr = std::unique_ptr<T, WaylandDeleter<T, Destroy>>;

enum class WaylandWait { Done, TimedOut, Broken };

// Reads and dispatches the connection's events until done() holds or timeoutMs passes;
// a timeout of 0 dispatches what has already arrived. Broken: the connection is gone.
template <typename Condition> WaylandWait dispatchUntil(wl_display* display, int timeoutMs, Condition done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0)
                return WaylandWait::Broken;
        }
        if (done()) {
            wl_display_cancel_read(display);
            break;
        }
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            return WaylandWait::Broken;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd descriptor{wl_display_get_fd(display), POLLIN, 0};
        const int ready = ::poll(&descriptor, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready <= 0) {
            wl_display_cancel_read(display);
            if (ready < 0 && errno == EINTR)
                continue;
            return ready < 0 ? WaylandWait::Broken : WaylandWait::TimedOut;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
            return WaylandWait::Broken;
        if ((descriptor.revents & (POLLHUP | POLLERR)) && !done())
            return WaylandWait::Broken;
    }
    return WaylandWait::Done;
}

} // namespace platform
