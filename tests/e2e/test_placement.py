# SPDX-License-Identifier: GPL-3.0-or-later
"""Window placement on a real X server: "Siempre arriba" in frame and full-screen mode
(window kept, shape kept, CTRL+F12 still captures), following another window that moves
and then closes, and the selection that finds no other window."""

import os
import re
import time
import unittest

from xsession import XSession, count_differences, menu_downs, wait_until

# Popup menu items by the number of Down presses that reach them (disabled items are
# skipped; "Ultima captura..." is disabled until the first capture).
MENU_FOLLOW = menu_downs("Seguir posición con otra ventana")
MENU_ON_TOP = menu_downs("Siempre arriba")


def shape_extents(xs, wid):
    """(x, y, w, h) of the window's bounding shape (its whole rectangle when unshaped)."""
    out = xs.run(["xwininfo", "-shape", "-id", str(wid)]).decode("utf-8", "replace")
    m = re.search(r"Window shape extents:\s+(\d+)x(\d+)([+-]\d+)([+-]\d+)", out)
    if not m:
        _, _, w, h = xs.window_rect(wid)
        return (0, 0, w, h)
    w, h, x, y = (int(v) for v in m.groups())
    return (x, y, w, h)


def stays_above(xs, wid):
    out = xs.run(["xprop", "-id", str(wid), "_NET_WM_STATE"], check=False).decode()
    return "_NET_WM_STATE_ABOVE" in out


def choose(app, downs):
    """Opens the popup menu and picks an item. The pointer leaves the toolbar first:
    `xdotool mousemove --sync` waits forever for a move to where the pointer already is."""
    app.s.run(["xdotool", "mousemove", "0", "0"])
    app.choose_menu_item(downs)


class AlwaysOnTopTest(unittest.TestCase):
    def setUp(self):
        self.xs = XSession.start(self)
        self.pat = self.xs.pattern(200, 150, 800, 600, title="Debajo")
        px, py, _, _ = self.pat.rect
        self.app = self.xs.fotomarco(settings={"left": px + 40, "top": py + 30,
                                               "UltimoFormato": "BMP"}).start()

    def check_on_top_over_pattern(self, above):
        """Activating the window beneath raises it: only a window kept above stays over it."""
        xs, app = self.xs, self.app
        xs.activate(self.pat.wid)
        ax, ay, aw, _ = app.rect()
        band = (ax + 10, ay + 30, 200, 20)  # toolbar, inside the shape in every mode
        shows_pattern = lambda: count_differences(
            xs.screenshot().crop((band[0], band[1], band[0] + band[2], band[1] + band[3])),
            self.pat.expected(band)) == 0
        if above:
            time.sleep(0.3)
            self.assertFalse(shows_pattern(), "Fotomarco stays over the activated window")
        else:
            wait_until(shows_pattern, what="the activated window over Fotomarco")

    def full_screen_capture(self):
        """CTRL+F12 in full-screen mode; returns the new file once Fotomarco is back.
        The window shown again may have a new id: look it up afterwards."""
        app = self.app
        before = app.files()
        self.xs.key("ctrl+F12")
        path = wait_until(lambda: [n for n in app.files() if n not in before],
                          what="a new capture file")[0]
        app.wait_main_window()
        return os.path.join(app.capture_dir, path)

    def test_frame_mode(self):
        xs, app = self.xs, self.app
        frame_shape = shape_extents(xs, app.wid)
        w, h = app.rect()[2:]
        self.assertEqual(frame_shape, (0, 0, w, h))

        app.click_button("onTopButton")
        wait_until(lambda: stays_above(xs, app.wid), what="_NET_WM_STATE_ABOVE")
        self.assertIn(app.wid, xs.search(), "the window stays mapped under the same id")
        self.assertEqual(shape_extents(xs, app.wid), frame_shape)
        self.assertTrue(app.title().endswith(" (350px por 250px)"), app.title())
        self.check_on_top_over_pattern(True)
        # The hole still passes the pattern, and CTRL+F12 still captures it.
        path = app.capture_by_hotkey()
        self.assertTrue(path.endswith(" 1.bmp"), path)

        # Off again from the menu ("Siempre arriba" toggles the button).
        choose(app, MENU_ON_TOP + 1)  # "Ultima captura..." now enabled
        wait_until(lambda: not stays_above(xs, app.wid), what="no _NET_WM_STATE_ABOVE")
        self.assertEqual(shape_extents(xs, app.wid), frame_shape)
        self.check_on_top_over_pattern(False)
        path = app.capture_by_hotkey()
        self.assertTrue(path.endswith(" 2.bmp"), path)

    def test_full_screen_mode(self):
        xs, app = self.xs, self.app
        app.click_button("fullScreenButton")
        app.wait_title(lambda t: "px por" not in t)
        w = app.rect()[2]
        strip = (4, 4, w - 8, 55)
        wait_until(lambda: shape_extents(xs, app.wid) == strip, what="the strip shape")

        choose(app, MENU_ON_TOP)
        wait_until(lambda: stays_above(xs, app.wid), what="_NET_WM_STATE_ABOVE")
        self.assertEqual(shape_extents(xs, app.wid), strip, "the strip shape stays")
        self.check_on_top_over_pattern(True)
        xs.focus(self.pat.wid)
        path = self.full_screen_capture()
        self.assertTrue(path.endswith(" 1.bmp"), path)
        self.assertTrue(stays_above(xs, app.wid), "still on top after hiding for the capture")
        self.assertEqual(shape_extents(xs, app.wid), strip)

        app.click_button("onTopButton")
        wait_until(lambda: not stays_above(xs, app.wid), what="no _NET_WM_STATE_ABOVE")
        self.assertEqual(shape_extents(xs, app.wid), strip)
        path = self.full_screen_capture()
        self.assertTrue(path.endswith(" 2.bmp"), path)


class FollowWindowTest(unittest.TestCase):
    def setUp(self):
        self.xs = XSession.start(self)
        self.app = self.xs.fotomarco(settings={"left": 100, "top": 100}).start()

    def start_selection(self):
        choose(self.app, MENU_FOLLOW)
        self.app.message_box("Seleccionar ventana").answer("Return")

    def test_follows_moving_window_then_stops_when_it_closes(self):
        xs, app = self.xs, self.app
        pat = xs.pattern(700, 300, 400, 300, title="Seguida")
        app.activate()
        self.start_selection()
        # Within the 3 seconds: click the window to follow.
        px, py, _, _ = pat.rect
        xs.click(px + 200, py + 150)
        wait_until(lambda: xs.active_window() == pat.wid, what="the followed window active")
        box = app.message_box("Seleccionar ventana", timeout=10)
        self.assertTrue(stays_above(xs, app.wid), "following switches stay-on-top on")
        box.answer("Return")

        fx, fy, fw, fh = xs.frame_rect(pat.wid)
        ax, ay, aw, ah = app.rect()
        d_top, d_right = fy - ay, (fx + fw) - ax

        for dx, dy in ((150, 80), (-300, 200), (40, -250)):
            xs.run(["xdotool", "windowmove", str(pat.wid), str(px + dx), str(py + dy)])
            wait_until(lambda: xs.frame_rect(pat.wid)[:2] != (fx, fy), what="the window moved")
            fx, fy, fw, fh = xs.frame_rect(pat.wid)
            want = (fx + fw - d_right, fy - d_top, aw, ah)
            wait_until(lambda: app.rect() == want, timeout=5,
                       what="Fotomarco at %r (is %r)" % (want, app.rect()))

        # Minimised counts as visible: following goes on, no warning.
        title = "Seguir posición con otra ventana fue desactivado"
        xs.run(["xdotool", "windowminimize", "--sync", str(pat.wid)])
        time.sleep(0.4)
        self.assertEqual(app.windows_titled(title), [])
        self.assertEqual(app.rect(), want)
        xs.activate(pat.wid)

        # Closed: lower-right corner to the screen centre, the warning once.
        pat.proc.stop()
        box = app.message_box(title)
        self.assertEqual(app.rect(), (960 - aw, 540 - ah, aw, ah))
        time.sleep(0.3)
        self.assertEqual(len(app.windows_titled(title)), 1)
        box.answer("Return")
        time.sleep(0.3)
        self.assertEqual(app.windows_titled(title), [])
        self.assertEqual(app.rect(), (960 - aw, 540 - ah, aw, ah))

    def test_no_other_window_selected(self):
        xs, app = self.xs, self.app
        app.activate()
        self.start_selection()
        app.activate()  # Fotomarco stays in front for the 3 seconds
        box = app.message_box("Fotomarco", timeout=10)
        self.assertFalse(stays_above(xs, app.wid))
        box.answer("Return")
        # Nothing is followed: a later move of another window leaves Fotomarco alone.
        before = app.rect()
        pat = xs.pattern(600, 400, 200, 200, title="Otra")
        xs.run(["xdotool", "windowmove", str(pat.wid), "650", "450"])
        time.sleep(0.3)
        self.assertEqual(app.rect(), before)


if __name__ == "__main__":
    unittest.main()
