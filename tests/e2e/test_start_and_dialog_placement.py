# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up warnings and where the dialogs open: with CTRL+F12 taken on a first run, the
"Hot-key no activada" box shows centred on the main window and the quick help follows it;
the size dialog and the about box open centred on the main window; Qt's standard dialogs
speak Spanish."""

import time
import unittest

from xsession import XSession, menu_downs, wait_until

MENU_OPTIONS = menu_downs("Opciones")
MENU_SIZE = menu_downs("Ingresar tamaño manualmente...")
MENU_ABOUT = menu_downs("Acerca de...")
# "..." of the options dialog, in its client coordinates (panel at 8,56; button at 198,176).
BTN_FOLDER = (8 + 198 + 17, 56 + 176 + 10)
# How far a centre may stray: a window manager's frame around the box shifts its client
# area by half the frame at most.
TOLERANCE = 14


def centre(rect):
    x, y, w, h = rect
    return (x + w / 2.0, y + h / 2.0)


class StartAndPlacementTest(unittest.TestCase):
    def assert_centred_on(self, xs, wid, main_rect, what):
        inner = centre(xs.window_rect(wid))
        outer = centre(xs.frame_rect(wid))
        want = centre(main_rect)
        for got, kind in ((inner, "client"), (outer, "frame")):
            self.assertLessEqual(abs(got[0] - want[0]), TOLERANCE,
                                 "%s %s centre %r, main window centre %r" % (what, kind, got, want))
            self.assertLessEqual(abs(got[1] - want[1]), TOLERANCE,
                                 "%s %s centre %r, main window centre %r" % (what, kind, got, want))

    def choose(self, app, downs):
        app.s.run(["xdotool", "mousemove", "1", "1"])
        app.choose_menu_item(downs)

    def new_window(self, app, before, what):
        wid = wait_until(lambda: [w for w in app.s.search(pid=app.proc.pid)
                                  if w not in before and w != app.wid], what=what)[0]
        time.sleep(0.3)  # mapped and placed
        return wid

    def test_first_run_with_the_hot_key_taken(self):
        xs = XSession.start(self)
        xs.grab_hotkey()
        # No settings file: a first run, placed in the middle of the screen.
        app = xs.fotomarco(quiet=False)
        app.start(wait=False)
        box = app.message_box("Hot-key no activada")
        app.wait_main_window()
        time.sleep(0.3)
        self.assert_centred_on(xs, box.wid, app.rect(), "the hot-key warning")
        self.assertEqual(app.windows_titled("Ayuda rápida"), [],
                         "the quick help waits for the warning")
        box.answer("Return")
        # Then the quick help of the first run, over the main window too.
        help_box = app.message_box("Ayuda rápida")
        time.sleep(0.3)
        self.assert_centred_on(xs, help_box.wid, app.rect(), "the quick help")
        help_box.answer("Return")
        wait_until(lambda: not app.windows_titled("Ayuda rápida"), what="the help to close")
        self.assertEqual(app.close(), 0)

    def test_dialogs_open_centred_and_standard_dialogs_speak_spanish(self):
        xs = XSession.start(self)
        app = xs.fotomarco(settings={"left": 300, "top": 200}).start()
        main_rect = app.rect()
        for downs, title in ((MENU_SIZE, "Tamaño"), (MENU_ABOUT, "Acerca de Fotomarco 1.0.4")):
            with self.subTest(title):
                before = set(xs.search(pid=app.proc.pid))
                self.choose(app, downs)
                wid = self.new_window(app, before, title)
                self.assertEqual(xs.window_title(wid), title)
                self.assert_centred_on(xs, wid, main_rect, title)
                xs.key("Escape")
                wait_until(lambda: wid not in xs.search(pid=app.proc.pid), what="%s to close" % title)

        with self.subTest("the folder chooser speaks Spanish"):
            before = set(xs.search(pid=app.proc.pid))
            self.choose(app, MENU_OPTIONS)
            options = self.new_window(app, before, "Opciones")
            x, y, _, _ = xs.window_rect(options)
            before = set(xs.search(pid=app.proc.pid))
            xs.run(["xdotool", "mousemove", str(x + BTN_FOLDER[0]), str(y + BTN_FOLDER[1]),
                    "click", "1"])
            chooser = self.new_window(app, before, "the folder chooser")
            title = xs.window_title(chooser)
            self.assertNotEqual(title, "Find Directory")
            self.assertIn("directorio", title.lower())
            xs.activate(chooser)
            xs.key("Escape")
            wait_until(lambda: chooser not in xs.search(pid=app.proc.pid), what="chooser to close")
            xs.close_window(options)
            wait_until(lambda: options not in xs.search(pid=app.proc.pid), what="options to close")
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
