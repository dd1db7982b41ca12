# SPDX-License-Identifier: GPL-3.0-or-later
"""A program killed in the middle of a recording leaves nothing in the capture folder: the
file being written has no name until it is complete. Temporary files that an earlier
crash left behind (on a file system without unnamed files) are removed at the next start
once a day old; nothing else in the folder is touched."""

import os
import re
import signal
import time
import unittest

from xsession import XSession, wait_until

TEMPORARY = re.compile(r"^\.fotomarco-[0-9a-z]{10}\.tmp$")


class CrashLeavesNoTemporaryFile(unittest.TestCase):
    def test_a_recording_killed_with_sigkill_leaves_nothing(self):
        xs = XSession.start(self, screen="1024x768x24")
        app = xs.fotomarco(settings={"left": 100, "top": 100, "width": 408, "height": 363}).start()
        before = sorted(os.listdir(app.capture_dir))
        app.click_button("recordButton")
        app.wait_title(lambda t: t.startswith("Grabando GIF animado"))
        # Frames are being written: the file grows while the recording runs.
        time.sleep(2)
        os.kill(app.proc.pid, signal.SIGKILL)
        app.proc.wait()
        left = sorted(os.listdir(app.capture_dir))
        self.assertEqual([n for n in left if TEMPORARY.match(n)], [], "a temporary file stayed")
        self.assertEqual(left, before)

    def test_stale_temporary_files_of_an_earlier_crash_go_at_the_next_start(self):
        xs = XSession.start(self)
        app = xs.fotomarco(settings={"UltimoFormato": "BMP"})
        folder = app.capture_dir
        day = 24 * 3600
        files = {
            ".fotomarco-0a1b2c3d4e.tmp": 2 * day,  # an earlier crash's: removed
            ".fotomarco-zzzzzzzzzz.tmp": 60,       # another instance writing now: kept
            ".otro-0a1b2c3d4e.tmp": 3 * day,       # not ours: kept
            "captura vieja.jpg": 3 * day,          # a capture: kept
        }
        now = time.time()
        for name, age in files.items():
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(b"x" * 100)
            os.utime(path, (now - age, now - age))
        app.start()
        wait_until(lambda: not os.path.exists(os.path.join(folder, ".fotomarco-0a1b2c3d4e.tmp")),
                   what="the stale temporary file removed")
        for name in files:
            if name != ".fotomarco-0a1b2c3d4e.tmp":
                self.assertTrue(os.path.exists(os.path.join(folder, name)), name)
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
