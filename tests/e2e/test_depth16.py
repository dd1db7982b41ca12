# SPDX-License-Identifier: GPL-3.0-or-later
"""On a 16-bit display a BMP capture is a 16-bit 5-5-5 BMP holding the screen's colours,
a PNG capture is 24-bit RGB holding them exactly, and a JPG capture is the usual baseline
file."""

import unittest

import imagecheck
from xsession import XSession


class Depth16Test(unittest.TestCase):
    def test_bmp_555_jpg_and_png(self):
        xs = XSession.start(self, screen="1920x1080x16")
        pat = xs.pattern(200, 150, 700, 500)
        px, py, _, _ = pat.rect
        app = xs.fotomarco(settings={"left": px + 30, "top": py + 20,
                                     "UltimoFormato": "BMP"}).start()
        hx, hy, hw, hh = app.hole_rect()
        screen = xs.screenshot().crop((hx, hy, hx + hw, hy + hh))

        xs.focus(pat.wid)
        path = app.capture_by_hotkey()
        info, img = imagecheck.read_bmp(path)
        self.assertEqual((info["width"], info["height"]), (350, 250))
        self.assertEqual((info["bits"], info["compression"], info["colours_used"]), (16, 0, 0))
        self.assertEqual(info["offset"], 54)
        self.assertEqual(info["length"], 54 + 350 * 2 * 250)
        self.assertEqual(info["file_size"], info["length"])
        # The screen is 5-6-5; the file keeps the top 5 bits of every channel.
        px_screen = screen.load()
        wrong = 0
        for y in range(hh):
            row = info["rgb555"][y]
            for x in range(hw):
                r, g, b = px_screen[x, y]
                if row[x] != (r >> 3, g >> 3, b >> 3):
                    wrong += 1
        self.assertEqual(wrong, 0, "pixels differing from the screen")

        self.assertEqual(app.close(), 0)
        app.write_settings({"left": px + 30, "top": py + 20, "UltimoFormato": "JPG",
                            "FirstRun": 0, "CheckNoMostrarMsgGuardada": 1})
        app.start()
        path = app.capture_by_hotkey()
        imagecheck.check_baseline_jfif(self, path)
        imagecheck.check_jpeg_pixels(self, path, screen)

        app.choose_menu_item(4)  # PNG
        xs.focus(pat.wid)
        path = app.capture_by_hotkey()
        self.assertTrue(path.endswith(".png"), path)
        img = imagecheck.read_png(self, path, (hw, hh)).load()
        # Every 5-6-5 value of the screen, widened to 8 bits by repeating its top bits.
        wrong = 0
        for y in range(hh):
            for x in range(hw):
                r, g, b = px_screen[x, y]
                want = ((r >> 3 << 3) | (r >> 5), (g >> 2 << 2) | (g >> 6), (b >> 3 << 3) | (b >> 5))
                if img[x, y] != want:
                    wrong += 1
        self.assertEqual(wrong, 0, "PNG pixels differing from the screen")


if __name__ == "__main__":
    unittest.main()
