// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The frames of one PipeWire video node (a desktop's screen cast), in shared memory only:
// formats without a modifier, buffers of MemFd or MemPtr. PipeWire's own thread copies
// the kept part of each frame into one reused buffer; copyNewest() hands out the newest.
// A frame whose kept part equals the last one's is not counted: a still screen adds none.
// A recording's stream also queues each new frame with its presentation time
// (takeOldest()), so none is lost while the recorder is busy.

#include "graphics/Bitmap.h"

#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class FrameMemory;

// PipeWire's thread and the connection to the session's PipeWire (its default remote),
// kept for the streams of many grabs.
class PipeWireConnection final {
public:
    // Raises ServiceUnavailable when PipeWire cannot be reached.
    PipeWireConnection();
    ~PipeWireConnection();
    PipeWireConnection(const PipeWireConnection&) = delete;
    PipeWireConnection& operator=(const PipeWireConnection&) = delete;

    // True once PipeWire has ended the connection (it restarted): a new one is needed.
    bool broken() const;

private:
    friend class PipeWireStream;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class PipeWireStream final {
public:
    // Connects to the session's PipeWire (its default remote) and to the node, keeping the
    // part crop of each frame (device pixels; empty: the whole frame; parts outside the
    // frame are black). Frames are kept in storage (its memory reused: a grab of one frame
    // hands it back with releaseStorage). With queueMemory (a recording's stream) each new
    // frame is also queued, in buffers of that memory. Raises ServiceUnavailable when
    // PipeWire cannot be reached.
    explicit PipeWireStream(std::uint32_t node, std::vector<std::uint8_t> storage = {},
                            const QRect& crop = QRect(), std::shared_ptr<FrameMemory> queueMemory = nullptr);
    // The same on a connection of the caller's.
    PipeWireStream(std::shared_ptr<PipeWireConnection> connection, std::uint32_t node,
                   std::vector<std::uint8_t> storage = {}, const QRect& crop = QRect(),
                   std::shared_ptr<FrameMemory> queueMemory = nullptr);
    ~PipeWireStream();
    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;

    // Waits up to timeoutMs for the first frame; false when none came (or the stream
    // ended first).
    bool waitFirstFrame(int timeoutMs);
    // The newest frame's kept part, cut to crop (device pixels within it; empty: all of
    // it), as a 32-bit Device bitmap. Raises StreamEnded once the stream has stopped or
    // failed.
    void copyNewest(const QRect& crop, graphics::Bitmap& target);
    // Queued streams: the oldest frame not taken yet (its kept part) and when it was shown
    // (the steady clock's milliseconds); false when none waits. Raises StreamEnded once the
    // stream has stopped or failed and none waits.
    bool takeOldest(graphics::Bitmap& target, std::int64_t& shownAtMs);
    // Called on PipeWire's thread after each frame is kept.
    void onFrame(std::function<void()> arrived);
    // Disconnects and gives back the frame memory for the next stream.
    std::vector<std::uint8_t> releaseStorage();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
