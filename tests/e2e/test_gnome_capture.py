# SPDX-License-Identifier: GPL-3.0-or-later
"""Fotomarco in a real GNOME Shell 43 session (headless, Xwayland, xdg-desktop-portal-gnome):
the capture tests every Wayland desktop passes (desktop_capture.py)."""

import unittest

from desktop_capture import DesktopCaptureTests
from waylandsession import GnomeSession


class GnomeCapture(DesktopCaptureTests, unittest.TestCase):
    session_class = GnomeSession


if __name__ == "__main__":
    unittest.main()
