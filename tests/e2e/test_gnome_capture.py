# SPDX-License-Identifier: GPL-3.0-or-later
"""Fotomarco in a real GNOME Shell 43 session (headless, Xwayland, xdg-desktop-portal-gnome):
the capture tests every Wayland desktop passes (desktop_capture.py)."""

import unittest

from desktop_capture import DesktopCaptureTests
from waylandsession import GnomeSession


def overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return max(0, min(ax + aw, bx + bw) - max(ax, bx)) * max(0, min(ay + ah, by + bh) - max(ay, by))


class GnomeCapture(DesktopCaptureTests, unittest.TestCase):
    session_class = GnomeSession

    def test_the_start_up_advice_on_binding_the_keys_leaves_the_hole_in_sight(self):
        # GNOME 43 has no shortcuts portal: the advice comes at every start. On this small
        # screen no side has room for it; it hides the least of the hole it can.
        self.assertIsNotNone(self.app.key_warning, "no advice on binding the keys")
        box, hole = self.app.key_warning
        hx, hy, hw, hh = hole
        self.assertLess(overlap(box, hole), hw * hh // 5, "the box %s over the hole %s" % (box, hole))
        bx, by, bw, bh = box
        self.assertFalse(bx <= hx + hw // 2 < bx + bw and by <= hy + hh // 2 < by + bh,
                         "the box %s covers the hole's middle" % (box,))


if __name__ == "__main__":
    unittest.main()
