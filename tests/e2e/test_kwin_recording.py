# SPDX-License-Identifier: GPL-3.0-or-later
"""Recording in a real KWin 5.27 session through KWin's region screen cast and PipeWire,
offered to the program by its desktop entry (desktop_recording.py), at scale 1, 2 and 1.5.

KWin 5.27 feeds its casts from what its outputs present, which its virtual outputs (these
headless sessions) never do: there the program finds no frame coming, says so in its log
and records frame by frame, so the frame-exact checks are skipped and what such a recording
still must be is checked."""

import unittest

from desktop_recording import DesktopRecordingTests
from waylandsession import KWinSession

NO_FRAME = "KWin's screen cast sent no frame"


class KWinRecording(DesktopRecordingTests, unittest.TestCase):
    session_class = KWinSession

    def streamed(self, app):
        with open(app.log_path, errors="replace") as f:
            log = f.read()
        # The cast was offered (the desktop entry grants it) and started: only its frames
        # did not come.
        self.assertNotIn("KWin's screen cast failed", log)
        self.assertNotIn("sent no PipeWire stream", log)
        return NO_FRAME not in log


class KWinRecordingAtScale2(KWinRecording):
    scale = 2


class KWinRecordingAtScale1_5(KWinRecording):
    """KWin 5.27 takes fractional scales: its copy of the 351 x 251 hole is 527 x 377, the
    size times 1.5 rounded."""

    scale = 1.5
    hole = (351, 251)


if __name__ == "__main__":
    unittest.main()
