# SPDX-License-Identifier: GPL-3.0-or-later
"""Recording in a real GNOME Shell 43 session through Mutter's screen cast and PipeWire
(desktop_recording.py), at scale 1 and 2."""

import unittest

from desktop_recording import DesktopRecordingTests
from waylandsession import GnomeSession


class GnomeRecording(DesktopRecordingTests, unittest.TestCase):
    session_class = GnomeSession


class GnomeRecordingAtScale2(GnomeRecording):
    scale = 2


if __name__ == "__main__":
    unittest.main()
