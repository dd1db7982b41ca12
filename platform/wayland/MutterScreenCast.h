// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// GNOME Shell's screen cast of a rectangle: Mutter's org.gnome.Mutter.ScreenCast session
// records the area (RecordArea, cut by the compositor, no dialog, as GNOME Shell's own
// recorder does) and sends its frames through PipeWire.

#include "platform/ScreenStream.h"
#include "platform/wayland/CastRequest.h"

#include "graphics/Bitmap.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class FrameMemory;
class PipeWireConnection;

// Receives the session's signals (on the GUI thread).
class MutterCastSignals final : public QObject {
    Q_OBJECT
public:
    std::optional<std::uint32_t> node;
    bool closed = false;

public slots:
    void streamAdded(uint node);
    void sessionClosed();
};

class MutterScreenStreams final : public ScreenStreams {
public:
    // Recordings queue their frames in memory.
    MutterScreenStreams(QDBusConnection bus, std::shared_ptr<FrameMemory> memory);
    // Null when Mutter's screen cast is not on the bus.
    std::unique_ptr<ScreenStream> open(const QRect& area) override;

private:
    QDBusConnection bus_;
    std::shared_ptr<PipeWireConnection> pipewire_;
    std::shared_ptr<FrameMemory> memory_;
};

// One frame of an area through a cast of its own, started and stopped for it: no dialog, no
// file, and Mutter copies only the area. The frame memory is kept for the next grab.
class MutterFrameGrab final {
public:
    explicit MutterFrameGrab(QDBusConnection bus);
    // The frame in device pixels. Raises ServiceUnavailable when the cast fails.
    void operator()(const CastRequest& request, graphics::Bitmap& frame);

private:
    QDBusConnection bus_;
    std::shared_ptr<PipeWireConnection> pipewire_;
    std::vector<std::uint8_t> storage_;
};

// Whether Mutter's screen cast is on the bus.
bool mutterScreenCastOffered(QDBusConnection bus);

} // namespace platform
