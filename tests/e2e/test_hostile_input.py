# SPDX-License-Identifier: GPL-3.0-or-later
"""What a broken settings file, a held arrow key and an error inside a hot-key capture do
to the running program: the window stays on the screen within its limits and its captures
are never empty, captures stay in the capture folder, and an unexpected error asks the
user instead of ending the program."""

import os
import re
import subprocess
import time
import unittest

from xsession import XSession, wait_until


def vm_size_kib(pid):
    with open("/proc/%d/status" % pid, encoding="ascii") as f:
        return int(re.search(r"VmSize:\s+(\d+) kB", f.read()).group(1))


class HostileInputTest(unittest.TestCase):
    def setUp(self):
        self.xs = XSession.start(self)

    def assert_within_limits(self, app):
        _, _, w, h = app.rect()
        self.assertGreaterEqual(w, 9, "a see-through area at least one pixel wide")
        self.assertGreaterEqual(h, 65)
        self.assertLessEqual((w, h), (1920, 1080))
        self.assertIn(app.wid, self.xs.search(pid=app.proc.pid), "the window is mapped")
        return w, h

    def test_stored_sizes_outside_the_limits_give_way(self):
        cases = [({"width": 0}, (9, 313)),
                 ({"width": -7}, (9, 313)),
                 ({"width": "$FFFFFFFF"}, (9, 313)),
                 ({"width": 100000, "height": 100000}, (1920, 1080))]
        for values, expected in cases:
            with self.subTest(values):
                app = self.xs.fotomarco(settings=dict(values, left=0, top=0))
                app.start()
                self.assertEqual(self.assert_within_limits(app), expected)
                path = app.capture_by_hotkey()
                self.assertGreater(os.path.getsize(path), 0)
                self.assertEqual(app.close(), 0)
                ini = app.read_settings()
                self.assertEqual((int(ini["width"]), int(ini["height"])), expected)

    def test_the_keyboard_cannot_shrink_the_hole_away(self):
        app = self.xs.fotomarco(settings={"width": 30, "left": 200, "top": 200})
        app.start()
        app.activate()
        self.xs.key(*["Left"] * 40)
        wait_until(lambda: app.rect()[2] == 9, what="the narrowest frame")
        time.sleep(0.3)
        self.assertEqual(self.assert_within_limits(app)[0], 9)
        path = app.capture_by_hotkey()
        self.assertGreater(os.path.getsize(path), 0)
        self.assertEqual(app.close(), 0)
        self.assertEqual(app.read_settings()["width"], "9")

    def test_empty_or_relative_capture_folder_means_the_default_one(self):
        for value in ("", "capturas/relativas"):
            with self.subTest(repr(value)):
                app = self.xs.fotomarco(settings={"carpetaCapturas": value})
                app.start()
                path = app.capture_by_hotkey()
                self.assertEqual(os.path.dirname(path), app.capture_dir)
                self.assertEqual(app.close(), 0)
                self.assertFalse(os.path.exists(os.path.join(app.root, "capturas")))

    def test_an_error_in_a_hotkey_capture_asks_and_the_program_goes_on(self):
        xs = self.xs
        # An active window of 20000 x 20000 pixels needs a 1.6 GB picture; the program's
        # address space is held to 400 MB above what it uses, so the capture runs out of
        # memory, as it would on a smaller machine.
        big = xs.pattern(0, 0, 20000, 20000, title="Ventana enorme")
        app = xs.fotomarco(settings={"UltimoFormato": "BMP"})
        app.start()
        app.click_button("activeWindowButton")
        app.wait_title(lambda t: "px por" not in t)
        limit = (vm_size_kib(app.proc.pid) + 400 * 1024) * 1024
        subprocess.run(["prlimit", "--pid", str(app.proc.pid), "--as=%d" % limit], check=True)

        xs.focus(big.wid)
        wait_until(lambda: xs.active_window() == big.wid, what="the big window active")
        xs.key("ctrl+F12")
        box = app.message_box("Error no esperado")
        box.answer("Escape")  # "No": the program goes on
        self.assertTrue(app.proc.running(), "the program is still running")
        self.assertEqual(app.files(), [])

        # Still serving the hot key: a frame capture.
        big.proc.stop()
        app.click_button("frameButton")
        path = app.capture_by_hotkey()
        self.assertTrue(path.endswith(".bmp"), path)
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
