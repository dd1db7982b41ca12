# SPDX-License-Identifier: GPL-3.0-or-later
"""Recording in a headless sway session through wlroots' screencopy with damage: one frame
request after another, answered only when the hole changed (desktop_recording.py), at
scale 1 and 2."""

import unittest

from desktop_recording import DesktopRecordingTests
from waylandsession import WaylandSession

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

    def streamed(self, app):
        with open(app.log_path, errors="replace") as f:
            self.assertNotIn(NO_STREAM, f.read(), "sway 1.7 offers screencopy with damage")
        return True


class SwayRecordingAtScale2(SwayRecording):
    scale = 2


if __name__ == "__main__":
    unittest.main()
