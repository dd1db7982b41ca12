# SPDX-License-Identifier: GPL-3.0-or-later
"""Fotomarco in a real KWin 5.27 session (virtual, Xwayland, xdg-desktop-portal-kde):
the capture tests every Wayland desktop passes (desktop_capture.py), the hole copied by
KWin's own ScreenShot2 (the portal of this headless session cancels every request)."""

import unittest

from desktop_capture import DesktopCaptureTests, TwoOutputCaptureTests
from waylandsession import KWinSession
from xsession import wait_until

CTRL_F12 = 0x0400_0000 | 0x0100_003B  # Qt's key codes: Ctrl + F12
SHIFT = 0x0200_0000


class KWinCapture(DesktopCaptureTests, unittest.TestCase):
    session_class = KWinSession

    def test_both_keys_are_bound_through_the_desktop_portal_without_a_warning(self):
        app, ws = self.app, self.ws
        # Plasma's shortcuts portal took both keys: no "Hot-key no activada" box came.
        self.assertIsNone(app.key_warning)
        self.assertEqual([w for w in ws.search(pid=app.proc.pid) if w != app.wid], [])
        self.hole_on_screen()
        before = app.files()
        self.assertEqual(ws.tool("kwin-shortcut", "capturar").split(), [b"%d" % CTRL_F12])
        app.wait_new_file(before, timeout=20)

        self.assertEqual(ws.tool("kwin-shortcut", "grabar").split(), [b"%d" % (CTRL_F12 | SHIFT)])
        app.wait_title(lambda t: t.startswith("Grabando GIF animado"))
        before = app.files()
        ws.tool("kwin-shortcut", "grabar")
        path = app.wait_new_file(before, timeout=20)
        self.assertTrue(path.endswith(".gif"), path)
        wait_until(lambda: "px por" in app.title(), what="the frame's caption back")


class KWinCaptureAtScale2(DesktopCaptureTests, unittest.TestCase):
    """The output at scale 2: X11 programs drawn scaled by KWin, captures in the output's
    own pixels."""

    session_class = KWinSession
    scale = 2



class KWinCaptureOnTwoOutputs(TwoOutputCaptureTests, unittest.TestCase):
    session_class = KWinSession

if __name__ == "__main__":
    unittest.main()
