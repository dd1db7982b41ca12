# SPDX-License-Identifier: GPL-3.0-or-later
"""Starting while another program holds CTRL+F12: one warning, the window still opens,
"Capturar!" still captures and the key stays with the other program."""

import time
import unittest

import imagecheck
from xsession import XSession, assert_same_pixels


class HotKeyTakenTest(unittest.TestCase):
    def test_warns_once_and_captures_by_button(self):
        xs = XSession.start(self)
        pat = xs.pattern(100, 100, 700, 500)
        px, py, _, _ = pat.rect
        other = xs.grab_hotkey()
        app = xs.fotomarco(settings={"left": px + 20, "top": py + 20,
                                     "UltimoFormato": "BMP"})
        app.start(wait=False)
        box = app.message_box("Hot-key no activada")
        box.answer("Return")
        app.wait_main_window()
        time.sleep(1.0)
        self.assertEqual(app.windows_titled("Hot-key no activada"), [], "warned only once")

        # The key still belongs to the other program: no capture.
        xs.focus(pat.wid)
        before_keys = other.lines.count("key")
        xs.key("ctrl+F12")
        time.sleep(1.0)
        self.assertEqual(app.files(), [])
        self.assertEqual(other.lines.count("key"), before_keys + 1)

        before = app.files()
        app.click_button("captureButton")
        path = app.wait_new_file(before)
        self.assertTrue(path.endswith(" 1.bmp"), path)
        info, img = imagecheck.read_bmp(path)
        self.assertEqual(img.size, (350, 250))
        hole = app.hole_rect()
        assert_same_pixels(self, img, pat.expected(hole), "capture by the button",
                           shot=xs.screenshot(), near=hole[:2])
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
