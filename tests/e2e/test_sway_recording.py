# SPDX-License-Identifier: GPL-3.0-or-later
"""Recording in a headless sway session through wlroots' screencopy with damage: one frame
request after another, answered only when the hole changed (desktop_recording.py), at
scale 1, 2 and 1.5."""

import unittest

from desktop_recording import DesktopRecordingTests
from waylandsession import WaylandSession
from xsession import wait_until

NO_STREAM = "screen copy sent no first frame"


class SwaySession(WaylandSession):
    def activate(self, wid, *args, **kwargs):
        # sway 1.7 draws no floating window over a full-screen one: the native animation
        # tiles beneath the frame instead, filling the borderless workspace just as it
        # filled the output.
        for view in self.views():
            if view.get("name") == "fm_e2e_native" and view.get("fullscreen_mode"):
                self.swaymsg("[con_id=%d]" % view["id"], "fullscreen", "disable")
        super().activate(wid, *args, **kwargs)


class SwayRecording(DesktopRecordingTests, unittest.TestCase):
    session_class = SwaySession

    def start_placed(self, ws, settings):
        # sway centres a new floating window, whatever place it asks for: moved there, as a
        # user would drag it.
        app = super().start_placed(ws, settings)
        if "left" in settings:
            place = (settings["left"], settings["top"])
            ws.swaymsg("[id=%d]" % app.wid, "move", "position", *map(str, place))
            wait_until(lambda: app.rect()[:2] == place, what="the frame at %r" % (place,))
        return app

    def streamed(self, app):
        with open(app.log_path, errors="replace") as f:
            self.assertNotIn(NO_STREAM, f.read(), "sway 1.7 offers screencopy with damage")
        return True


class SwayRecordingAtScale2(SwayRecording):
    scale = 2


class SwayRecordingAtScale1_5(SwayRecording):
    """At output scale 1.5 sway draws X11 windows scaled by 1.5, and screen copy gives the
    box's device pixels truncated one by one: the 351 x 251 hole, on even X11 pixels, is a
    526 x 376 GIF (its last half pixel across and down left out). sway 1.7 and Qt 6.4 know
    no fractional scale protocol: the native animation draws at buffer scale 2 and sway
    scales it by 0.75, bilinear. Its cells lie on 4 buffer pixels, 3 device ones, so they
    stay exact; the square's edges, 5 buffer pixels a frame apart down, fall between and
    blend: there a pixel may be any mix of its neighbours."""

    scale = 1.5
    hole = (351, 251)


if __name__ == "__main__":
    unittest.main()
