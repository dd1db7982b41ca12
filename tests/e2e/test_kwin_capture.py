# SPDX-License-Identifier: GPL-3.0-or-later
"""Fotomarco in a real KWin 5.27 session (virtual, Xwayland, xdg-desktop-portal-kde):
the capture tests every Wayland desktop passes (desktop_capture.py), the hole copied by
KWin's own ScreenShot2 (the portal of this headless session cancels every request)."""

import unittest

from desktop_capture import DesktopCaptureTests
from waylandsession import KWinSession


class KWinCapture(DesktopCaptureTests, unittest.TestCase):
    session_class = KWinSession


if __name__ == "__main__":
    unittest.main()
