# SPDX-License-Identifier: GPL-3.0-or-later
"""Full-screen and active-window captures: Fotomarco hides itself, takes the right
rectangle (the active window with its frame), and the button refuses active-window mode."""

import unittest

import imagecheck
from xsession import XSession, assert_same_pixels, count_differences, wait_until


class CaptureModesTest(unittest.TestCase):
    def setUp(self):
        self.xs = XSession.start(self)
        self.pat = self.xs.pattern(300, 200, 640, 480, title="Ventana activa")
        px, py, _, _ = self.pat.rect
        self.app = self.xs.fotomarco(settings={"left": px + 60, "top": py + 40,
                                               "UltimoFormato": "BMP"}).start()

    def test_full_screen(self):
        app, xs = self.app, self.xs
        app.click_button("fullScreenButton")
        title = app.wait_title(lambda t: "px por" not in t)
        self.assertTrue(title.startswith("Fotomarco - por "), title)
        ax, ay, aw, ah = app.rect()
        # Only the caption and toolbar band is left of the window; the rest shows through.
        xs.focus(self.pat.wid)  # (the focus changes the pattern's frame: before the shot)
        shot = xs.screenshot()
        below = (ax + 10, ay + 70, 300, 200)
        self.assertEqual(count_differences(
            shot.crop((below[0], below[1], below[0] + below[2], below[1] + below[3])),
            self.pat.expected(below)), 0)

        path = app.capture_by_hotkey()
        info, img = imagecheck.read_bmp(path)
        self.assertEqual(img.size, (1920, 1080))
        self.assertEqual(info["length"], 54 + 1920 * 1080 * 4)
        # Fotomarco was hidden: where it stands, the capture holds the pattern.
        mine = (ax, ay, aw, ah)
        assert_same_pixels(self, img.crop((ax, ay, ax + aw, ay + ah)), self.pat.expected(mine),
                           "where Fotomarco stands")
        # Everywhere else it is the screen as it was.
        mask_area = shot.copy()
        mask_area.paste(img.crop((ax, ay, ax + aw, ay + ah)), (ax, ay))
        assert_same_pixels(self, img, mask_area, "the rest of the screen")
        wait_until(lambda: app.wid in xs.search(), what="Fotomarco shown again")

    def test_active_window_and_guard(self):
        app, xs = self.app, self.xs
        app.click_button("activeWindowButton")
        app.wait_title(lambda t: "px por" not in t)

        # The button in active-window mode: the guard message, nothing captured.
        app.activate()
        app.click_button("captureButton")
        box = app.message_box("Error")
        box.answer("Return")
        self.assertEqual(app.files(), [])

        # Focus without raising, so Fotomarco still covers part of the window.
        xs.focus(self.pat.wid)
        wait_until(lambda: xs.active_window() == self.pat.wid, what="pattern window active")
        frame = xs.frame_rect(self.pat.wid)
        client = self.pat.rect
        path = app.capture_by_hotkey()
        self.assertTrue(path.endswith(" 1.bmp"), path + ": the refused click counted nothing")
        info, img = imagecheck.read_bmp(path)
        self.assertEqual(img.size, (frame[2], frame[3]), "window with its frame")
        self.assertGreater(frame[3], client[3], "openbox gives the window a title bar")
        ox, oy = client[0] - frame[0], client[1] - frame[1]
        assert_same_pixels(self, img.crop((ox, oy, ox + client[2], oy + client[3])),
                           self.pat.expected(client), "the window's inside")
        # Fotomarco stood over the pattern but was hidden while the window was taken.
        wait_until(lambda: app.wid in xs.search(), what="Fotomarco shown again")


if __name__ == "__main__":
    unittest.main()
