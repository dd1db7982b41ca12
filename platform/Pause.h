#pragma once

namespace platform {

// Waits the given time in a local event loop that repaints windows and runs timers
// but takes no user input (keys and clicks wait in the queue until afterwards).
// Used while the main window is hidden before a grab, so the windows beneath repaint.
void waitWithoutUserInput(int milliseconds);

} // namespace platform
