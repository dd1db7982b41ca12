# SPDX-License-Identifier: GPL-3.0-or-later
"""%titulo in the name pattern: the title of the window in front when CTRL+F12 is pressed
(UTF-8, characters not allowed in file names turned into spaces), and "Capturando..."
when the capture starts from the button."""

import os
import unittest

from xsession import XSession, menu_downs, wait_until

MENU_OPTIONS = menu_downs("Opciones")
EDIT_PATTERN = (8 + 8 + 90, 56 + 122 + 10)  # options dialog, client coordinates
TITLE = 'Ventana: "año" <1>/2?*|ñ\\fin'


class TitleNamesTest(unittest.TestCase):
    def test_title_placeholder_from_the_window_in_front_and_from_the_button(self):
        xs = XSession.start(self)
        pat = xs.pattern(200, 150, 700, 500, title=TITLE)
        px, py, _, _ = pat.rect
        app = xs.fotomarco(settings={"left": px + 20, "top": py + 20,
                                     "UltimoFormato": "BMP"}).start()

        app.choose_menu_item(MENU_OPTIONS)
        dialog = wait_until(lambda: app.windows_titled("Opciones"), what="options")[0]
        x, y, _, _ = xs.window_rect(dialog)
        xs.activate(dialog)
        xs.click(x + EDIT_PATTERN[0], y + EDIT_PATTERN[1])
        xs.key("ctrl+a")
        xs.type_text("%titulo %n")
        xs.key("Return")  # "Aceptar"
        wait_until(lambda: not app.windows_titled("Opciones"), what="options closed")

        xs.focus(pat.wid)
        wait_until(lambda: xs.active_window() == pat.wid, what="pattern window in front")
        name = os.path.basename(app.capture_by_hotkey())
        cleaned = TITLE
        for c in '/\\:*?"<>|':
            cleaned = cleaned.replace(c, " ")
        self.assertEqual(name, cleaned + " 1.bmp")

        before = app.files()
        app.click_button("captureButton")
        self.assertEqual(os.path.basename(app.wait_new_file(before)), "Capturando... 2.bmp")


if __name__ == "__main__":
    unittest.main()
