# SPDX-License-Identifier: GPL-3.0-or-later
"""The clipboard outlives the program: a capture copied to the clipboard is still there,
pixel for pixel, after Fotomarco has ended on a desktop without a clipboard manager; the
holder that serves it ends as soon as another program takes the clipboard."""

import os
import signal
import time
import unittest

from xsession import XSession, assert_same_pixels, bin_dir, wait_until


def holders(display, program=None):
    """Pids of clipboard holders running on the given X display (of the given program,
    by default the build's)."""
    found = []
    exe = os.path.realpath(program or os.path.join(bin_dir(), "fotomarco"))
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % name, "rb") as f:
                args = f.read().split(b"\0")
            with open("/proc/%s/environ" % name, "rb") as f:
                env = f.read().split(b"\0")
            with open("/proc/%s/stat" % name, "rb") as f:
                state = f.read().rsplit(b")", 1)[1].split()[0]
        except OSError:
            continue
        if state == b"Z":
            continue
        if (len(args) >= 2 and args[1] == b"--guardar-portapapeles"
                and os.path.realpath(args[0].decode()) == exe
                and b"DISPLAY=" + display.encode() in env):
            found.append(int(name))
    return found


class ClipboardHolderTest(unittest.TestCase):
    def test_picture_stays_after_exit_until_another_program_takes_the_clipboard(self):
        xs = XSession.start(self)
        self.addCleanup(self.end_holders, xs)
        pat = xs.pattern(100, 100, 700, 500)
        px, py, _, _ = pat.rect
        app = xs.fotomarco(settings={"left": px + 30, "top": py + 20,
                                     "UltimoFormato": "CLI"}).start()
        hole = app.hole_rect()
        xs.focus(pat.wid)
        xs.key("ctrl+F12")
        app.message_box("Captura realizada").answer("Return")
        wait_until(lambda: "image/png" in xs.clipboard_targets(), what="the picture on the clipboard")
        self.assertEqual(app.close(), 0)
        pids = wait_until(lambda: holders(xs.display), what="the clipboard holder")
        self.assertEqual(len(pids), 1, "one holder")

        # The picture, exactly, from the holder.
        targets = xs.clipboard_targets()
        self.assertIn("image/png", targets)
        img = xs.clipboard_image()
        self.assertEqual(img.size, (350, 250))
        assert_same_pixels(self, img.convert("RGB"), pat.expected(hole), "clipboard after exit")

        # Another program takes the clipboard: the holder ends.
        text_file = os.path.join(xs.tmp, "texto.txt")
        with open(text_file, "wb") as f:
            f.write(b"texto nuevo")
        xs.spawn(["xclip", "-selection", "clipboard", "-loops", "1", "-i", text_file])
        wait_until(lambda: not holders(xs.display), timeout=5, what="the holder to end")
        self.assertEqual(xs.clipboard_text(), "texto nuevo")

    def test_no_holder_when_the_clipboard_holds_no_picture_of_ours(self):
        xs = XSession.start(self)
        self.addCleanup(self.end_holders, xs)
        app = xs.fotomarco(settings={"UltimoFormato": "BMP"}).start()
        self.assertEqual(app.close(), 0)
        time.sleep(0.5)
        self.assertEqual(holders(xs.display), [])

    @staticmethod
    def end_holders(xs):
        for pid in holders(xs.display):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


if __name__ == "__main__":
    unittest.main()
