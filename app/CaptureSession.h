// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the captures and recordings of one run share: where they go, how many have
// started, and what the program is doing now.

#include <QString>

#include <cstdint>

// One state in place of a flag for each kind of work: a capture and a recording never
// overlap, and the hot keys and buttons ask this state what a press may do.
enum class Activity {
    Idle,
    Capturing,         // a capture is grabbing; a CTRL+F12 press waits for its end
    StartingRecording, // the first frame of a recording is being grabbed
    Recording,
    StoppingRecording, // the recording's file is being completed
};

struct CaptureSession {
    QString folder;            // absolute path of the capture folder
    std::int32_t captures = 0; // captures and recordings started in this run
    Activity activity = Activity::Idle;
};
