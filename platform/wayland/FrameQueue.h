// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The frames a screen stream has sent and the recorder has not taken yet, each with the
// moment the desktop showed it. The stream's thread queues a copy of each new frame at
// once, so a frame that comes while the window's thread is busy (starting the recording,
// painting) waits instead of being replaced by the next. Its buffers are taken at the
// first frame, within a memory budget, and reused; they go back to the session's
// FrameMemory for the next recording. Not locked: the stream guards it with its own
// mutex. Internal to platform/wayland and its tests.

#include "graphics/Bitmap.h"
#include "platform/ScreenStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// Now on the steady clock, in milliseconds (the recorder's clock).
std::int64_t steadyNowMs();
// A desktop's presentation time (CLOCK_MONOTONIC, nanoseconds) as the moment a frame was
// shown, or arrivedMs when the desktop gave none or one on another clock.
std::int64_t presentedAtMs(std::uint64_t presentedNs, std::int64_t arrivedMs);
// Packed four-byte pixels (width * 4 a row) into a 32-bit Device bitmap, its memory reused
// at the same size.
void copyPacked(const std::uint8_t* pixels, int width, int height, graphics::Bitmap& target);

// Frame buffers kept from one recording's queue for the next: fresh pages cost more than
// the copies. One for a session's streams; any thread.
class FrameMemory {
public:
    std::vector<std::vector<std::uint8_t>> take();
    void keep(std::vector<std::vector<std::uint8_t>> buffers);

private:
    std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> buffers_;
};

class FrameQueue {
public:
    static constexpr std::size_t kMaxFrames = 8;
    static constexpr std::size_t kByteBudget = 48u << 20;

    // At most maxFrames waiting, fewer where frames are large: their buffers stay within
    // byteBudget, but at least two. Buffers come from memory (null: fresh ones) and go
    // back to it.
    explicit FrameQueue(std::shared_ptr<FrameMemory> memory, std::size_t maxFrames = kMaxFrames,
                        std::size_t byteBudget = kByteBudget);
    ~FrameQueue();
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    // Queues a copy of a frame of four-byte blue-first pixels, shown at shownAtMs. A frame
    // shown within kMinFrameSpacingMs of the newest one waiting takes its place; when the queue
    // is full the oldest waiting frame gives way (counted in dropped()).
    void push(const std::uint8_t* pixels, int width, int height, std::size_t stride, std::int64_t shownAtMs);
    // The oldest waiting frame into target (a 32-bit Device bitmap, its memory reused at the
    // same size) and when it was shown; false when none waits.
    bool take(graphics::Bitmap& target, std::int64_t& shownAtMs);

    std::size_t waiting() const noexcept { return count_; }
    std::size_t capacity() const noexcept { return frames_.size(); }
    std::uint64_t dropped() const noexcept { return dropped_; }

private:
    struct Frame {
        std::vector<std::uint8_t> pixels; // width * 4 a row
        int width = 0;
        int height = 0;
        std::int64_t shownAtMs = 0;
    };

    std::shared_ptr<FrameMemory> memory_;
    std::size_t maxFrames_;
    std::size_t byteBudget_;
    std::vector<Frame> frames_; // a ring, oldest waiting at head_
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::uint64_t dropped_ = 0;
};

} // namespace platform
