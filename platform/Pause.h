// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

// Waits the given time in a local event loop that repaints windows and runs timers
// but takes no user input (keys and clicks wait in the queue until afterwards).
// Used while the main window is hidden before a grab, so the windows beneath repaint.
void waitWithoutUserInput(int milliseconds);

// The waits before a grab and while the user picks a window.
class Pause {
public:
    virtual ~Pause() = default;
    virtual void wait(int milliseconds) = 0;
};

// waitWithoutUserInput.
class EventLoopPause final : public Pause {
public:
    void wait(int milliseconds) override { waitWithoutUserInput(milliseconds); }
};

// Returns at once: tests do not wait for windows to repaint.
class NullPause final : public Pause {
public:
    void wait(int) override {}
};

} // namespace platform
