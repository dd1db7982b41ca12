# SPDX-License-Identifier: GPL-3.0-or-later
"""The see-through frame and frame-mode captures: the hole shows and passes clicks to the
window beneath, the title gives the hole's size, and CTRL+F12 pressed in another window
writes exactly the pixels beneath the hole as JPG, BMP, GIF, PNG or to the clipboard."""

import os
import unittest

from PIL import Image

import imagecheck
from xsession import XSession, assert_same_pixels, count_differences, wait_until

# Default pattern "%d-%m-%a %h.%m.%s %n" (no leading zeros).
NAME_RE = r"\d{1,2}-\d{1,2}-\d{4} \d{1,2}\.\d{1,2}\.\d{1,2} %d\.%s$"


class FrameCaptureTest(unittest.TestCase):
    def start(self, **settings):
        """Pattern window, Fotomarco placed so that its hole lies inside it."""
        self.xs = XSession.start(self)
        self.pat = self.xs.pattern(200, 150, 800, 600, title="Patrón de prueba")
        px, py, _, _ = self.pat.rect
        self.left, self.top = px + 40, py + 30
        values = {"left": self.left, "top": self.top}
        values.update(settings)
        self.app = self.xs.fotomarco(settings=values).start()
        return self.app

    def hotkey_in_pattern(self):
        """CTRL+F12 while the pattern window has the focus; returns the new file."""
        self.xs.focus(self.pat.wid)
        return self.app.capture_by_hotkey()

    def expected_hole(self):
        return self.pat.expected(self.app.hole_rect())

    def assert_hole(self, img, what):
        hole = self.app.hole_rect()
        assert_same_pixels(self, img.convert("RGB"), self.pat.expected(hole), what,
                           shot=self.xs.screenshot(), near=hole[:2])

    def test_hole_title_click_and_jpg(self):
        app = self.start()
        self.assertEqual(app.rect(), (self.left, self.top, 358, 313))
        title = app.title()
        self.assertTrue(title.startswith("Fotomarco - por "), title)
        self.assertTrue(title.endswith(" (350px por 250px)"), title)

        hole = app.hole_rect()
        self.assertEqual(hole, (self.left + 4, self.top + 59, 350, 250))
        hx, hy, hw, hh = hole
        shot = self.xs.screenshot()
        self.assertEqual(count_differences(shot.crop((hx, hy, hx + hw, hy + hh)),
                                           self.expected_hole()), 0,
                         "the pattern shows through the hole")
        # The toolbar is the window's own: it hides the pattern.
        toolbar = (self.left + 4, self.top + 22, self.left + 354, self.top + 59)
        self.assertGreater(count_differences(shot.crop(toolbar), self.pat.expected(
            (toolbar[0], toolbar[1], toolbar[2] - toolbar[0], toolbar[3] - toolbar[1]))), 1000)

        path = self.hotkey_in_pattern()
        self.assertRegex(os.path.basename(path), NAME_RE % (1, "jpg"))
        imagecheck.check_baseline_jfif(self, path)
        imagecheck.check_jpeg_pixels(self, path, self.expected_hole())
        self.assertTrue(app.title().endswith(" (350px por 250px)"))
        self.assertEqual(app.files(), [os.path.basename(path)], "one file per capture")

        # A click in the hole lands in the window beneath (last: it raises that window).
        px, py, _, _ = self.pat.rect
        self.xs.click(hx + 100, hy + 50)
        wait_until(lambda: (hx + 100 - px, hy + 50 - py, 1) in self.pat.presses(),
                   what="the click to reach the pattern window")

    def test_bmp_and_gif_chosen_in_popup_menu(self):
        app = self.start()
        app.choose_menu_item(3)  # JPG, GIF, BMP
        path = self.hotkey_in_pattern()
        self.assertTrue(path.endswith(" 1.bmp"), path)
        info, img = imagecheck.read_bmp(path)
        self.assertEqual((info["width"], info["height"]), (350, 250), "bottom-up, 350x250")
        self.assertEqual((info["bits"], info["compression"], info["planes"]), (32, 0, 1))
        self.assertEqual(info["offset"], 54)
        self.assertEqual(info["length"], 54 + 350 * 250 * 4)
        self.assertEqual(info["file_size"], info["length"])
        self.assertEqual(info["colours_used"], 0)
        self.assert_hole(img, "BMP")

        app.choose_menu_item(2)
        path = self.hotkey_in_pattern()
        self.assertTrue(path.endswith(" 2.gif"), path)
        with open(path, "rb") as f:
            self.assertEqual(f.read(6), b"GIF87a")
        with Image.open(path) as gif:
            self.assertEqual(gif.size, (350, 250))
            # The hole holds fewer than 64 colours: the optimised palette keeps them all.
            self.assert_hole(gif, "GIF by Pillow")
        self.assert_hole(imagecheck.giflib_decode(path, (350, 250)), "GIF by giflib")

        self.assertEqual(app.close(), 0)
        self.assertEqual(app.read_settings().get("ultimoformato"), "GIF")

    def test_png_chosen_in_popup_menu_and_kept_for_the_next_start(self):
        app = self.start()
        app.choose_menu_item(4)  # JPG, GIF, BMP, PNG
        path = self.hotkey_in_pattern()
        self.assertTrue(path.endswith(" 1.png"), path)
        self.assert_hole(imagecheck.read_png(self, path, (350, 250)), "PNG")

        self.assertEqual(app.close(), 0)
        self.assertEqual(app.read_settings().get("ultimoformato"), "PNG")
        app.start()
        path = self.hotkey_in_pattern()
        self.assertTrue(path.endswith(".png"), path + ": PNG is still the format")
        self.assert_hole(imagecheck.read_png(self, path, (350, 250)), "PNG after restart")
        self.assertEqual(app.close(), 0)

    def test_clipboard(self):
        app = self.start(UltimoFormato="CLI")
        self.xs.focus(self.pat.wid)
        self.xs.key("ctrl+F12")
        box = app.message_box("Captura realizada")
        img = self.xs.clipboard_image()
        self.assertEqual(img.size, (350, 250))
        self.assert_hole(img, "clipboard")
        box.answer("Return")
        self.assertEqual(app.files(), [], "no file for a clipboard capture")
        self.assertTrue(app.title().endswith(" (350px por 250px)"))


if __name__ == "__main__":
    unittest.main()
