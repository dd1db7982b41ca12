# SPDX-License-Identifier: GPL-3.0-or-later
"""The keyboard and the caption under a window manager: quick arrow presses each step by
exactly one pixel; Ctrl alone keeps full-screen mode, so CTRL+F12 pressed while Fotomarco
has the focus takes the whole screen; the drawn caption turns inactive when another window
is in front."""

import time
import unittest

import imagecheck
from xsession import XSession, wait_until


def quick_keys(xs, *keys):
    """Presses keys one millisecond apart, faster than the window manager answers."""
    xs.run(["xdotool", "key", "--delay", "1"] + list(keys))


class KeysAndCaptionTest(unittest.TestCase):
    def setUp(self):
        self.xs = XSession.start(self)
        self.pat = self.xs.pattern(100, 100, 900, 700)
        px, py, _, _ = self.pat.rect
        self.left, self.top = px + 200, py + 150
        self.app = self.xs.fotomarco(settings={"left": self.left, "top": self.top,
                                               "UltimoFormato": "BMP"}).start()

    def test_quick_arrow_presses_each_step_one_pixel(self):
        app, xs = self.app, self.xs
        app.activate()
        steps = [
            ("Right", 40, (0, 0, 40, 0)),
            ("Down", 40, (0, 0, 0, 40)),
            ("Left", 25, (0, 0, -25, 0)),
            ("ctrl+Right", 40, (40, 0, 0, 0)),
            ("ctrl+Down", 30, (0, 30, 0, 0)),
            ("ctrl+Left", 102, (-102, 0, 0, 0)),
            ("Up", 17, (0, 0, 0, -17)),
        ]
        expected = list(app.rect())
        for key, count, delta in steps:
            with self.subTest(key=key, count=count):
                expected = [a + b for a, b in zip(expected, delta)]
                quick_keys(xs, *([key] * count))
                want = tuple(expected)
                try:
                    wait_until(lambda: app.rect() == want, timeout=5,
                               what="%d x %s to give %r" % (count, key, want))
                except AssertionError:
                    self.fail("%d quick presses of %s: at %r, expected %r"
                              % (count, key, app.rect(), want))
                time.sleep(0.3)
                self.assertEqual(app.rect(), want, "no late step changed it")
        w, h = expected[2] - 8, expected[3] - 63
        self.assertTrue(app.title().endswith(" (%dpx por %dpx)" % (w, h)), app.title())

    def test_ctrl_alone_keeps_full_screen_mode_for_the_hot_key(self):
        app, xs = self.app, self.xs
        app.click_button("fullScreenButton")
        app.wait_title(lambda t: "px por" not in t)
        app.activate()
        xs.key("ctrl")
        time.sleep(0.3)
        self.assertNotIn("px por", app.title(), "Ctrl alone switched to frame mode")
        # As the quick help says: click the mode, then CTRL+F12 with Fotomarco in front.
        app.activate()
        path = app.capture_by_hotkey()
        info, img = imagecheck.read_bmp(path)
        self.assertEqual(img.size, (1920, 1080), "a full-screen capture")
        self.assertNotIn("px por", app.title())
        # Another key still brings frame mode back.
        app.activate()
        xs.key("a")
        app.wait_title(lambda t: t.endswith(" (350px por 250px)"))

    def test_caption_shows_when_the_window_is_not_active(self):
        app, xs = self.app, self.xs
        spot = (self.left + 60, self.top + 5)  # on the caption, above the title text

        def caption_colour():
            return xs.screenshot().getpixel(spot)

        app.activate()
        time.sleep(0.3)
        active = caption_colour()
        xs.focus(self.pat.wid)
        wait_until(lambda: xs.active_window() == self.pat.wid, what="pattern active")
        inactive = wait_until(lambda: caption_colour() != active and caption_colour(), timeout=5,
                              what="the caption to look inactive")
        # The inactive look is a grey, not the active blue.
        r, g, b = inactive
        self.assertLess(max(r, g, b) - min(r, g, b), 24, "inactive caption %r is grey" % (inactive,))
        app.activate()
        wait_until(lambda: caption_colour() == active, timeout=5, what="the active look back")


if __name__ == "__main__":
    unittest.main()
