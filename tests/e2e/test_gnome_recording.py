# SPDX-License-Identifier: GPL-3.0-or-later
"""Recording in a real GNOME Shell 43 session through Mutter's screen cast and PipeWire
(desktop_recording.py), at scale 1 and 2."""

import unittest

from desktop_recording import DesktopRecordingTests
from waylandsession import GnomeSession


class GnomeRecording(DesktopRecordingTests, unittest.TestCase):
    session_class = GnomeSession

    def streamed(self, app):
        # Mutter streams in these sessions: a recording that fell back to a grab a frame
        # is a fault here, not a skip.
        with open(app.log_path, errors="replace") as f:
            self.assertNotIn("Mutter's screen cast", f.read(), "the recording came from Mutter's cast")
        return True


class GnomeRecordingAtScale2(GnomeRecording):
    scale = 2


if __name__ == "__main__":
    unittest.main()
