# SPDX-License-Identifier: GPL-3.0-or-later
"""Moving and sizing the frame: dragging the toolbar, arrow keys (with Ctrl to move), the
minimum height, preset sizes from the popup menu, and how the mode buttons and a resize
give the frame shape back."""

import unittest

import imagecheck
from xsession import (TOOLBAR_EMPTY, XSession, assert_same_pixels, count_differences, menu_downs,
                      wait_until)

# Presses of Down in the popup menu before any capture ("Ultima captura..." and the
# headings are disabled and skipped).
MENU_80X60 = menu_downs("80 x 60")
MENU_160X120 = menu_downs("160 x 120")


class FrameKeysTest(unittest.TestCase):
    def test_drag_keys_modes_and_presets(self):
        xs = XSession.start(self)
        pat = xs.pattern(200, 150, 900, 700)
        px, py, _, _ = pat.rect
        left, top = px + 40, py + 30
        app = xs.fotomarco(settings={"left": left, "top": top, "UltimoFormato": "BMP"}).start()

        def hole_shows_pattern():
            hx, hy, hw, hh = app.hole_rect()
            shot = xs.screenshot().crop((hx, hy, hx + hw, hy + hh))
            return count_differences(shot, pat.expected(app.hole_rect())) == 0

        with self.subTest("dragging the toolbar's empty part moves the window"):
            x0, y0 = left + TOOLBAR_EMPTY[0], top + TOOLBAR_EMPTY[1]
            xs.drag(x0, y0, x0 + 50, y0 + 30)
            wait_until(lambda: app.rect()[:2] == (left + 50, top + 30),
                       what="window moved by the drag (at %r)" % (app.rect(),))
        left, top, _, _ = app.rect()

        with self.subTest("Ctrl+Up moves up one pixel, size unchanged"):
            app.activate()
            xs.key("ctrl+Up")
            wait_until(lambda: app.rect() == (left, top - 1, 358, 313),
                       what="moved up (at %r)" % (app.rect(),))
        left, top, _, _ = app.rect()

        with self.subTest("an arrow in full-screen mode brings frame mode back, then sizes"):
            app.click_button("fullScreenButton")
            app.wait_title(lambda t: "px por" not in t)
            app.activate()
            xs.key("Right")
            app.wait_title(lambda t: t.endswith(" (351px por 250px)"))
            self.assertEqual(app.rect(), (left, top, 359, 313))
            self.assertTrue(hole_shows_pattern())

        with self.subTest("a preset in active-window mode: frame shape, mode kept"):
            app.click_button("activeWindowButton")
            app.wait_title(lambda t: "px por" not in t)
            app.choose_menu_item(MENU_160X120)
            wait_until(lambda: app.rect()[2:] == (168, 183), what="160 x 120 preset")
            self.assertNotIn("(", app.title())
            self.assertTrue(hole_shows_pattern())

        with self.subTest("any key brings frame mode back; preset 80 x 60 captures 80 x 60"):
            # (frameButton lies beyond the right edge of a 168-pixel window)
            app.activate()
            xs.key("a")
            app.wait_title(lambda t: t.endswith(" (160px por 120px)"))
            app.choose_menu_item(MENU_80X60)
            wait_until(lambda: app.rect()[2:] == (88, 123), what="80 x 60 preset")
            self.assertTrue(app.title().endswith(" (80px por 60px)"), app.title())
            xs.focus(pat.wid)
            path = app.capture_by_hotkey()
            info, img = imagecheck.read_bmp(path)
            self.assertEqual(img.size, (80, 60))
            hole = app.hole_rect()
            assert_same_pixels(self, img, pat.expected(hole), "80 x 60 capture",
                               shot=xs.screenshot(), near=hole[:2])

        with self.subTest("the window is never lower than 65 pixels"):
            app.activate()
            xs.key(*(["Up"] * 62))
            wait_until(lambda: app.rect()[3] == 65, what="height 65 (at %r)" % (app.rect(),))
            self.assertTrue(app.title().endswith(" (80px por 2px)"), app.title())


if __name__ == "__main__":
    unittest.main()
