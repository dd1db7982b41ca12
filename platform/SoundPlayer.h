// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// Plays short wave sounds asynchronously: play() returns at once, and a sound started
// while another still plays cuts it. A session without audio plays nothing and reports
// nothing.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // source: a Qt resource path (":/sounds/camara.wav") or a file path.
    virtual void play(const QString& source) = 0;
};

class NullSoundPlayer final : public SoundPlayer {
public:
    void play(const QString&) override {}
};

} // namespace platform
