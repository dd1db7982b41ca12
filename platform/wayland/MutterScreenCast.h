// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// GNOME Shell's screen cast of a rectangle: Mutter's org.gnome.Mutter.ScreenCast session
// records the area (RecordArea, cut by the compositor, no dialog, as GNOME Shell's own
// recorder does) and sends its frames through PipeWire.

#include "platform/ScreenStream.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace platform {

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
    explicit MutterScreenStreams(QDBusConnection bus);
    // Null when Mutter's screen cast is not on the bus.
    std::unique_ptr<ScreenStream> open(const QRect& area) override;

private:
    QDBusConnection bus_;
};

} // namespace platform
