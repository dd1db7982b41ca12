# SPDX-License-Identifier: GPL-3.0-or-later
"""The clipboard outlives the program on Wayland desktops too: a capture copied with
"Copiar al portapapeles" is still pasted, pixel for pixel, by a native Wayland program
(wl-paste) after Fotomarco has ended. Fotomarco is an X11 client there, and so must be the
holder that keeps the picture; the compositor hands the X11 clipboard to Wayland programs.

Each kind of session is one entry of SESSIONS: how to start it and how a native program
pastes and copies in it. sway and KWin keep nothing themselves; GNOME Shell keeps a copy,
so there the holder is checked as well."""

import io
import os
import shutil
import subprocess
import time
import unittest

from PIL import Image

from test_clipboard_holder import holders
from waylandsession import GnomeSession, KWinSession, WaylandSession
from xsession import assert_same_pixels, wait_until


def data_control_paste(ws, mime):
    """The clipboard's bytes of type mime as wl-paste gives them where the compositor offers
    the data-control protocol (sway, KWin: no keyboard or focus needed); None when it has
    none."""
    r = subprocess.run(ws.as_user(["wl-paste", "--no-newline", "--type", mime], ws.env()),
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
    return r.stdout if r.returncode == 0 else None


def data_control_copy(ws, text):
    ws.spawn(["wl-copy", "--foreground", text], log_name="wl-copy.log")


def with_keyboard(ws, args):
    """args as GNOME Shell's user, while its seat has a keyboard (wl-paste and wl-copy take
    the focus there, which needs one)."""
    return ws.as_user(["/usr/bin/python3", os.path.join(ws.tmp, "harness", "desktoptool.py"),
                       "with-gnome-keyboard"] + args, ws.env())


def gnome_paste(ws, mime):
    r = subprocess.run(with_keyboard(ws, ["wl-paste", "--no-newline", "--type", mime]),
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=40)
    return r.stdout if r.returncode == 0 else None


def gnome_copy(ws, text):
    # wl-copy serves from the background once the clipboard is its.
    subprocess.run(with_keyboard(ws, ["wl-copy", text]), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=40, check=True)


def focus_an_x11_window(ws):
    """KWin tells X11 programs of a Wayland program's clipboard once an X11 window has the
    focus."""
    ws.activate(ws.pattern(10, 10, 60, 40).wid)


# name: (start(testcase) -> session, paste(session, mime) -> bytes or None, copy(session, text),
#        what makes X11 programs see a Wayland copy)
SESSIONS = {
    "sway": (lambda testcase: WaylandSession.start(testcase), data_control_paste, data_control_copy,
             lambda ws: None),
    "kwin": (lambda testcase: KWinSession.start(testcase), data_control_paste, data_control_copy,
             focus_an_x11_window),
    "gnome": (lambda testcase: GnomeSession.start(testcase), gnome_paste, gnome_copy, lambda ws: None),
}


class ClipboardAfterExitOnWayland(unittest.TestCase):
    def check_session(self, name):
        start, paste, copy, show_copy_to_x11 = SESSIONS[name]
        if not shutil.which("wl-paste"):
            self.skipTest("wl-paste (wl-clipboard) is not installed")
        ws = start(self)
        self.addCleanup(self.end_holders, ws)
        ws.allow_screenshots()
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
        copy(ws, "texto nuevo")
        show_copy_to_x11(ws)
        wait_until(lambda: not holders(ws.display, ws.program), timeout=10, what="the holder to end")
        self.assertEqual(paste(ws, "text/plain"), b"texto nuevo")

    def test_sway(self):
        self.check_session("sway")

    def test_kwin(self):
        self.check_session("kwin")

    def test_gnome(self):
        self.check_session("gnome")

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
