// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// KDE Plasma's screen cast of a rectangle: KWin's zkde_screencast_unstable_v1 stream_region
// over a Wayland connection of our own (beside Qt's X11 one) gives a PipeWire node with the
// rectangle already cut, in device pixels, and no dialog. KWin offers the interface only to
// a program whose installed desktop entry lists it (X-KDE-Wayland-Interfaces) with the
// running binary as its Exec. Internal to platform/ and its tests.

#include "platform/ScreenStream.h"
#include "platform/wayland/FrameQueue.h"

#include <QRect>

#include <vector>

namespace platform {

// An output as the compositor describes it: its place in the logical desktop and the size
// of its current mode (device pixels, before rotation).
struct CastOutput {
    QRect logical;
    QSize mode;
    bool rotated = false; // a quarter turn: the mode's width runs along the logical height
    int scale = 1;        // the integer scale the output announces
};

// The scale at which KWin should draw the area so that the stream holds the device pixels
// seen through it: the finest among the outputs it lies on (their mode over their logical
// size, which is fractional where the compositor scales so), 1 when it lies on none.
double castScale(const std::vector<CastOutput>& outputs, const QRect& area);

// What KWin is asked to stream for an area at a scale, and the part of its frames kept.
// KWin 5.27 measures a region's damage from the desktop's origin, not the region's, and
// sends frames only for damage that lands inside the region so measured: a region that
// starts at the origin is measured right. Such a region is asked for, and the area cut
// out of it (device pixels). An area left of or above the origin is asked for as it is.
struct RegionCast {
    QRect region; // logical
    QRect crop;   // device pixels within the region's frames; empty: all of them
};
RegionCast regionCast(const QRect& area, double scale);

class KWinScreenStreams final : public ScreenStreams {
public:
    // Recordings queue their frames in memory.
    explicit KWinScreenStreams(std::shared_ptr<FrameMemory> memory = std::make_shared<FrameMemory>())
        : memory_(std::move(memory))
    {
    }
    // Null when the session has no Wayland compositor that grants us its screen casts, or
    // once KWin has sent no frame for one; raises ServiceUnavailable when KWin refused this
    // stream or sent no frame.
    std::unique_ptr<ScreenStream> open(const QRect& area) override;

private:
    std::shared_ptr<FrameMemory> memory_;
    bool fedNothing_ = false;
};

} // namespace platform
