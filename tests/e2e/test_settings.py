# SPDX-License-Identifier: GPL-3.0-or-later
"""The settings file across runs: the first run shows the quick help once and writes the
file at close; the next run restores position, size, format and the after-capture choice;
odd values are read as the profile functions read them."""

import os
import time
import unittest

from xsession import XSession, wait_until


class SettingsTest(unittest.TestCase):
    def setUp(self):
        self.xs = XSession.start(self)

    def test_first_run_then_second_run(self):
        xs = self.xs
        app = xs.fotomarco(quiet=False)  # no settings file at all
        self.assertFalse(os.path.exists(app.ini_path))
        app.start()
        box = app.message_box("Ayuda rápida")
        box.answer("Return")
        time.sleep(1.0)
        self.assertEqual(app.windows_titled("Ayuda rápida"), [], "quick help shown once")
        with self.subTest("design size at the centre of the screen"):
            self.assertEqual(app.rect(), ((1920 - 358) // 2, (1080 - 313) // 2, 358, 313))
        left, top, _, _ = app.rect()

        # The after-capture dialog is on by default; "Cerrar" is its default button.
        before = app.files()
        xs.key("ctrl+F12")
        dialog = app.message_box("Fotomarco")
        path = app.wait_new_file(before)
        self.assertTrue(path.endswith(" 1.jpg"), path)
        dialog.answer("Return")

        self.assertEqual(app.close(), 0)
        ini = app.read_settings()
        self.assertEqual(ini.get("firstrun"), "0")
        self.assertEqual(ini.get("ultimoformato"), "JPG")
        self.assertEqual(ini.get("checknomostrarmsgguardada"), "0")
        self.assertEqual((ini.get("left"), ini.get("top"), ini.get("width"),
                          ini.get("height")),
                         (str(left), str(top), "358", "313"))
        self.assertTrue(ini.get("web", "").startswith("http"), ini.get("web"))

        # Second run in the same home: no quick help.
        app.start()
        time.sleep(1.5)
        self.assertEqual(app.windows_titled("Ayuda rápida"), [])
        self.assertEqual(app.close(), 0)

    def test_restart_restores_what_was_stored(self):
        xs = self.xs
        app = xs.fotomarco(settings={"left": 300, "top": 200, "width": 500, "height": 400,
                                     "UltimoFormato": "GIF", "CheckNoMostrarMsgGuardada": 1,
                                     "FirstRun": 0})
        app.start()
        self.assertEqual(app.rect(), (300, 200, 500, 400))
        self.assertTrue(app.title().endswith(" (492px por 337px)"), app.title())
        path = app.capture_by_hotkey()
        self.assertTrue(path.endswith(" 1.gif"), path)
        time.sleep(0.5)
        self.assertEqual(app.windows_titled("Fotomarco"), [], "no after-capture dialog")

        # Move by one pixel and widen by one from the keyboard, then close and restart.
        app.activate()
        xs.key("ctrl+Right", "Right")
        wait_until(lambda: app.rect() == (301, 200, 501, 400), what="moved and widened")
        self.assertEqual(app.close(), 0)
        ini = app.read_settings()
        self.assertEqual((ini.get("left"), ini.get("top"), ini.get("width"),
                          ini.get("height")), ("301", "200", "501", "400"))
        self.assertEqual(ini.get("ultimoformato"), "GIF")
        self.assertEqual(ini.get("checknomostrarmsgguardada"), "1")
        self.assertEqual(ini.get("firstrun"), "0")

        app.start()
        self.assertEqual(app.rect(), (301, 200, 501, 400))
        path = app.capture_by_hotkey()
        self.assertTrue(path.endswith(".gif"), path)
        time.sleep(0.5)
        self.assertEqual(app.windows_titled("Fotomarco"), [])
        self.assertEqual(app.close(), 0)

    def test_values_read_like_profile_functions(self):
        # top beyond the screen comes back to half its height; 0x190 is hexadecimal;
        # a format in lower case is not a format; FirstRun 0x0 is false.
        app = self.xs.fotomarco(quiet=False, settings={
            "left": 100, "top": 5000, "width": "0x190", "height": 313,
            "UltimoFormato": "bmp", "FirstRun": "0x0", "CheckNoMostrarMsgGuardada": 1})
        app.start()
        self.assertEqual(app.rect(), (100, 540, 400, 313))
        path = app.capture_by_hotkey()
        self.assertTrue(path.endswith(".jpg"), path)
        self.assertEqual(app.windows_titled("Ayuda rápida"), [])
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
