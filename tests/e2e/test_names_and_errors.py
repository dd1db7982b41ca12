# SPDX-License-Identifier: GPL-3.0-or-later
"""File names already taken get " [2]", then " [2] [3]"; a capture folder that cannot be
written shows the save error and the program goes on; closing with the capture folder gone
shows the settings error and still ends."""

import datetime
import os
import shutil
import unittest

from xsession import XSession, wait_until


def default_name(t, n):
    """The default pattern "%d-%m-%a %h.%m.%s %n" for time t and capture number n."""
    return "%d-%d-%d %d.%d.%d %d" % (t.day, t.month, t.year, t.hour, t.minute, t.second, n)


class NamesAndErrorsTest(unittest.TestCase):
    def setUp(self):
        self.xs = XSession.start(self)
        self.app = self.xs.fotomarco(settings={"UltimoFormato": "BMP"})

    def touch(self, name):
        with open(os.path.join(self.app.capture_dir, name), "wb") as f:
            f.write(b"taken")

    def test_free_name_search(self):
        app = self.app
        now = datetime.datetime.now(datetime.timezone.utc)
        firsts, seconds = set(), set()
        # Take the names of every second the two captures may fall in.
        for k in range(-2, 30):
            t = now + datetime.timedelta(seconds=k)
            self.touch(default_name(t, 1) + ".bmp")
            self.touch(default_name(t, 1) + " [2].bmp")
            self.touch(default_name(t, 2) + ".bmp")
            firsts.add(default_name(t, 1) + " [2] [3].bmp")
            seconds.add(default_name(t, 2) + " [2].bmp")
        app.start()
        first = os.path.basename(app.capture_by_hotkey())
        self.assertIn(first, firsts)
        second = os.path.basename(app.capture_by_hotkey())
        self.assertIn(second, seconds)
        for name in (first, second):
            with open(os.path.join(app.capture_dir, name), "rb") as f:
                self.assertEqual(f.read(2), b"BM")

    def test_unwritable_folder_then_folder_gone_at_close(self):
        app = self.app.start()
        folder = app.capture_dir
        if os.geteuid() == 0:
            # Permissions do not stop root: put a file where the folder was, so the folder
            # can be neither written nor created.
            saved = folder + ".saved"
            os.rename(folder, saved)
            with open(folder, "wb") as f:
                f.write(b"not a folder")
        else:
            os.chmod(folder, 0o555)
        self.xs.key("ctrl+F12")
        box = app.message_box("Error")
        box.answer("Return")
        wait_until(lambda: app.title().endswith("(350px por 250px)"), what="title back")

        # The program goes on: with the folder writable again the next capture is saved.
        if os.geteuid() == 0:
            os.remove(folder)
            os.rename(saved, folder)
        else:
            os.chmod(folder, 0o755)
        path = app.capture_by_hotkey()
        self.assertTrue(path.endswith(" 2.bmp"), path + ": the failed capture counted")

        # A folder deleted while the program runs is made again by the next capture.
        shutil.rmtree(folder)
        path = app.capture_by_hotkey()
        self.assertTrue(path.endswith(" 3.bmp"), path)

        shutil.rmtree(folder)
        self.xs.close_window(app.wid)
        box = app.message_box("Error guardando configuración")
        box.answer("Return")
        self.assertEqual(app.proc.wait(), 0)


if __name__ == "__main__":
    unittest.main()
