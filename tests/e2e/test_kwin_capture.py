# SPDX-License-Identifier: GPL-3.0-or-later
"""Fotomarco in a real KWin 5.27 session (virtual, Xwayland, xdg-desktop-portal-kde):
the capture tests every Wayland desktop passes (desktop_capture.py), the hole copied by
KWin's own ScreenShot2 (the portal of this headless session cancels every request)."""

import os
import unittest

import imagecheck
from desktop_capture import DesktopCaptureTests, TwoOutputCaptureTests
from waylandsession import KWinSession
from xsession import assert_same_pixels, count_differences, pattern_image, wait_until

def read_text(path):
    with open(path, errors="replace") as f:
        return f.read()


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


    def test_an_active_wayland_window_is_kwins_copy_of_it_without_a_notice(self):
        app, ws = self.app, self.ws
        rect = (120, 90, 400, 300)
        native = ws.spawn([os.path.join(ws.tmp, "bin", "fm_e2e_native"), "--windowed", "400", "300"],
                          env=ws.env(QT_QPA_PLATFORM="wayland"), log_name="native-windowed.log")
        try:
            app.click_button("activeWindowButton")
            app.wait_title(lambda t: "px por" not in t)
            log = os.path.join(ws.tmp, "native-windowed.log")
            wait_until(lambda: "shown" in read_text(log), what="the native window")
            # In front of Fotomarco, where X11 cannot see it.
            ws.tool("kwin-place", "fm_e2e_native windowed", *map(str, rect))
            wait_until(lambda: ws.active_window() != app.wid, what="the native window active")
            x, y, w, h = rect
            wait_until(lambda: count_differences(ws.shot().crop((x, y, x + w, y + h)), pattern_image(w, h)) == 0,
                       what="the native window in its place")
            before = app.files()
            ws.tool("kwin-shortcut", "capturar")  # a key press: the focus stays where it is
            _, img = imagecheck.read_bmp(app.wait_new_file(before, timeout=20))
            # The client may keep a little more height than asked: the window as it is.
            cw, ch = img.size
            self.assertEqual(cw, w)
            self.assertGreaterEqual(ch, h)
            # Its own pattern from its own corner: the window alone, not the screen there.
            assert_same_pixels(self, img, pattern_image(cw, ch), "the active Wayland window")
            wait_until(lambda: app.wid in ws.search(), what="Fotomarco shown again")
            self.assertEqual([v for v in ws.search(pid=app.proc.pid) if v != app.wid], [],
                             "a notice that the screen stood in for the window")
        finally:
            native.stop()


class KWinCaptureAtScale2(DesktopCaptureTests, unittest.TestCase):
    """The output at scale 2: X11 programs drawn scaled by KWin, captures in the output's
    own pixels."""

    session_class = KWinSession
    scale = 2



class KWinCaptureOnTwoOutputs(TwoOutputCaptureTests, unittest.TestCase):
    session_class = KWinSession

if __name__ == "__main__":
    unittest.main()
