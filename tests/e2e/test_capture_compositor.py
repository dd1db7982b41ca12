# SPDX-License-Identifier: GPL-3.0-or-later
"""The frame under a compositing window manager (openbox with xcompmgr): the 32-bit
window's hole is see-through on the composited screen, clicks still pass through it to
the window beneath, and a frame capture holds exactly the pixels beneath the hole."""

import os
import shutil
import subprocess
import unittest

import imagecheck
from xsession import XSession, assert_same_pixels, bin_dir, wait_until


@unittest.skipUnless(shutil.which("xcompmgr"), "xcompmgr is not installed")
class CompositorFrameTest(unittest.TestCase):
    def test_hole_clicks_and_capture_with_a_compositor(self):
        xs = XSession.start(self)
        xs.spawn(["xcompmgr"], log_name="xcompmgr.log")
        helper = os.path.join(bin_dir(), "fm_e2e_xhelper")
        wait_until(lambda: subprocess.run([helper, "composited"], env=xs.env()).returncode == 0,
                   what="xcompmgr to take the screen")
        pat = xs.pattern(200, 150, 800, 600, title="Patrón de prueba")
        px, py, _, _ = pat.rect
        app = xs.fotomarco(settings={"left": px + 40, "top": py + 30,
                                     "UltimoFormato": "BMP"}).start()
        hole = app.hole_rect()
        hx, hy, hw, hh = hole

        # What the compositor puts on the screen: the pattern through the hole.
        shot = wait_until(lambda: (lambda s: s if s.crop((hx, hy, hx + hw, hy + hh)).tobytes()
                                   == pat.expected(hole).tobytes() else None)(xs.screenshot()),
                          what="the composited hole showing the pattern")
        assert_same_pixels(self, shot.crop((hx, hy, hx + hw, hy + hh)), pat.expected(hole),
                           "the hole on the composited screen")

        # A click in the hole reaches the pattern window.
        xs.click(hx + 20, hy + 30)
        wait_until(lambda: pat.presses(), what="the click through the hole")
        self.assertEqual(pat.presses()[0][:2], (hx + 20 - px, hy + 30 - py))

        xs.focus(pat.wid)
        path = app.capture_by_hotkey()
        _, img = imagecheck.read_bmp(path)
        assert_same_pixels(self, img, pat.expected(hole), "the capture")


if __name__ == "__main__":
    unittest.main()
