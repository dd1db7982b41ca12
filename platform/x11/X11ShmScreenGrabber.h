// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The screen grab of an X11 session through shared memory (MIT-SHM). Internal to
// platform/ and its tests: widgets get it only as a ScreenGrabber.

#include "platform/ScreenGrabber.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct xcb_connection_t;

namespace platform {

// Grabs the root window with xcb_shm_get_image into one shared segment kept between
// grabs (grown only when a larger area is asked for) and copies it into the target:
// no socket copy and no fresh pages per capture. Gives exactly the pixels the fallback
// gives. Every grab goes to the fallback when the server lacks MIT-SHM, the display's
// pixel layout is not one a Device bitmap keeps, or a shared-memory call fails (for
// example on a remote display); after a failure the fallback is used for good.
class X11ShmScreenGrabber final : public ScreenGrabber {
public:
    explicit X11ShmScreenGrabber(std::unique_ptr<ScreenGrabber> fallback);
    ~X11ShmScreenGrabber() override;
    X11ShmScreenGrabber(const X11ShmScreenGrabber&) = delete;
    X11ShmScreenGrabber& operator=(const X11ShmScreenGrabber&) = delete;

    bool isAvailable() const override { return fallback_->isAvailable(); }
    QRect primaryScreenRect() const override { return fallback_->primaryScreenRect(); }
    int displayDepth() const override { return fallback_->displayDepth(); }
    void grab(const QRect& rect, graphics::Bitmap& target) override;

    // True while grabs go through shared memory.
    bool usesSharedMemory() const noexcept { return connection_ != nullptr; }
    // Size of the shared segment kept for the next grab (0 before the first).
    std::size_t segmentBytes() const noexcept { return segmentBytes_; }

private:
    bool grabIntoSegment(const QRect& area);
    bool ensureSegment(std::size_t bytes);
    void releaseSegment() noexcept;
    void giveUp() noexcept;

    std::unique_ptr<ScreenGrabber> fallback_;
    xcb_connection_t* connection_ = nullptr; // null: the fallback does every grab
    std::uint32_t root_ = 0;
    int deviceDepth_ = 32;
    int bytesPerPixel_ = 4;
    int scanlinePadBytes_ = 4;
    std::uint32_t segment_ = 0; // the server's id of the attached segment; 0 when none
    int shmId_ = -1;
    std::uint8_t* memory_ = nullptr;
    std::size_t segmentBytes_ = 0;
};

} // namespace platform
