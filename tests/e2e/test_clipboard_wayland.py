# SPDX-License-Identifier: GPL-3.0-or-later
"""The clipboard outlives the program on Wayland desktops too: a capture copied with
"Copiar al portapapeles" is still pasted, pixel for pixel, by a native Wayland program
(wl-paste) after Fotomarco has ended. Fotomarco is an X11 client there, and so must be the
holder that keeps the picture; the compositor hands the X11 clipboard to Wayland programs.

Each kind of session is one entry of SESSIONS: how to start it and how a native program
pastes in it. sway runs here; GNOME and KWin sessions join with entries of their own."""

import io
import os
import shutil
import subprocess
import time
import unittest

from PIL import Image

from test_clipboard_holder import holders
from waylandsession import WaylandSession
from xsession import assert_same_pixels, wait_until


def sway_paste(ws, mime):
    """The clipboard's bytes of type mime as wl-paste gives them in a sway session (the
    wlr data-control protocol: no keyboard or focus needed); None when it has none."""
    r = subprocess.run(ws.as_user(["wl-paste", "--no-newline", "--type", mime], ws.env()),
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
    return r.stdout if r.returncode == 0 else None


# name: (start(testcase) -> session, paste(session, mime) -> bytes or None)
SESSIONS = {
    "sway": (lambda testcase: WaylandSession.start(testcase), sway_paste),
}


class ClipboardAfterExitOnWayland(unittest.TestCase):
    def check_session(self, name):
        start, paste = SESSIONS[name]
        if not shutil.which("wl-paste"):
            self.skipTest("wl-paste (wl-clipboard) is not installed")
        ws = start(self)
        self.addCleanup(self.end_holders, ws)
        app = ws.fotomarco(settings={"UltimoFormato": "CLI"}).start()
        ws.activate(app.wid)
        hole = app.hole_rect()
        app.click_button("captureButton")
        app.message_box("Captura realizada").answer("Return")
        expected = ws.pattern_beneath(hole)
        # While the program runs, the compositor already offers its picture.
        wait_until(lambda: paste(ws, "image/png"), timeout=10, what="the picture for Wayland programs")

        self.assertEqual(app.close(), 0)
        wait_until(lambda: holders(ws.display, ws.program), what="the clipboard holder")
        data = wait_until(lambda: paste(ws, "image/png"), timeout=10,
                          what="the picture after Fotomarco ended")
        img = Image.open(io.BytesIO(data))
        self.assertEqual(img.size, expected.size)
        assert_same_pixels(self, img.convert("RGB"), expected, "wl-paste after exit (%s)" % name)

        # A native program takes the clipboard: the holder ends, the new text is pasted.
        ws.spawn(["wl-copy", "--foreground", "texto nuevo"], log_name="wl-copy.log")
        wait_until(lambda: not holders(ws.display, ws.program), timeout=10, what="the holder to end")
        self.assertEqual(paste(ws, "text/plain"), b"texto nuevo")

    def test_sway(self):
        self.check_session("sway")

    @staticmethod
    def end_holders(ws):
        for pid in holders(ws.display, ws.program):
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass
        time.sleep(0.1)


if __name__ == "__main__":
    unittest.main()
