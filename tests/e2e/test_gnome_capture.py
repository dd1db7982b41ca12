# SPDX-License-Identifier: GPL-3.0-or-later
"""Fotomarco in a real GNOME Shell 43 session (headless, Xwayland, xdg-desktop-portal-gnome):
the capture tests every Wayland desktop passes (desktop_capture.py)."""

import os
import time
import unittest

import imagecheck
from desktop_capture import DesktopCaptureTests, TwoOutputCaptureTests, pictures_outside
from waylandsession import GnomeSession
from xsession import assert_same_pixels, count_differences, pattern_image, wait_until

PERMISSION_TITLE = "Permiso para capturar la pantalla"
TAB, RETURN, ESCAPE = "0xff09", "0xff0d", "0xff1b"
CONTROL_L, SHIFT_L, F12 = 0xffe3, 0xffe1, 0xffc9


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

    def test_the_keys_bound_as_the_start_up_advice_says_capture_and_record(self):
        app, ws = self.app, self.ws
        self.hole_on_screen()
        # What the advice tells the user to do in Configuración > Teclado > Atajos personalizados.
        ws.bind_command(0, "<Control>F12", "fotomarco --capturar")
        ws.bind_command(1, "<Control><Shift>F12", "fotomarco --grabar")
        before = app.files()
        # The settings daemon takes its keys from the shell a moment after it starts.
        wait_until(lambda: ws.chord(CONTROL_L, F12) or app.files() != before, timeout=30, interval=2,
                   what="a capture from CTRL+F12")
        path = app.wait_new_file(before, timeout=20)
        self.assertTrue(path.endswith(".bmp"), path)
        ws.chord(CONTROL_L, SHIFT_L, F12)
        app.wait_title(lambda t: t.startswith("Grabando GIF animado"))
        before = app.files()
        ws.chord(CONTROL_L, SHIFT_L, F12)
        self.assertTrue(app.wait_new_file(before, timeout=20).endswith(".gif"))
        wait_until(lambda: "px por" in app.title(), what="the frame's caption back")


class GnomeCaptureAtScale2(DesktopCaptureTests, unittest.TestCase):
    """The shell's scale 2: X11 programs get the output's own pixels (no fractional
    scaling in GNOME 43 by default), the native pattern is drawn at scale 2."""

    session_class = GnomeSession
    scale = 2


class GnomeFirstStart(unittest.TestCase):
    """The first start, before the user has answered GNOME's "Allow Applications to Take
    Screenshots?". Fotomarco captures through a one-frame screen cast of Mutter's, which asks
    nothing. Where it takes the portal (FOTOMARCO_GRAB=portal here, as where Mutter's cast
    fails), it says why, then puts the portal's question while it has the focus; the user
    answers with the keyboard through Mutter's remote desktop, as a user would."""

    @classmethod
    def setUpClass(cls):
        cls.ws = GnomeSession.start(None)

    @classmethod
    def tearDownClass(cls):
        cls.ws.close()

    def test_through_mutters_cast_nothing_is_asked_and_the_capture_is_exact(self):
        ws = self.ws
        ws.allow_screenshots("unset")
        app = ws.fotomarco(settings={"UltimoFormato": "BMP"}).start()
        self.addCleanup(app.close)
        with self.assertRaises(AssertionError, msg="a question at start-up"):
            app.message_box(PERMISSION_TITLE, timeout=3)
        homes = [os.path.join(ws.tmp, "home"), app.home]
        before_pictures = pictures_outside(homes, app.capture_dir)
        hole = app.hole_rect()
        hx, hy, hw, hh = hole
        wait_until(lambda: count_differences(ws.shot().crop((hx, hy, hx + hw, hy + hh)),
                                             ws.pattern_beneath(hole)) == 0,
                   timeout=20, interval=0.3, what="the pattern through the hole")
        before = app.files()
        app.click_button("captureButton")
        _, img = imagecheck.read_bmp(app.wait_new_file(before, timeout=20))
        assert_same_pixels(self, img, ws.pattern_beneath(hole), "the capture")
        self.assertEqual(app.windows_titled(PERMISSION_TITLE), [])
        self.assertEqual(ws.tool("screenshot-permission", "get").strip(), b"unset",
                         "the portal was asked")
        self.assertEqual(pictures_outside(homes, app.capture_dir) - before_pictures, set())

    def start_and_answer(self, keys):
        ws = self.ws
        ws.allow_screenshots("unset")
        app = ws.fotomarco(settings={"UltimoFormato": "BMP"}, env_extra={"FOTOMARCO_GRAB": "portal"}).start()
        self.addCleanup(app.close)
        app.message_box(PERMISSION_TITLE, timeout=20).answer("Return")
        # The shell's question darkens the whole screen behind it.
        w, h = ws.device_size
        corner = (0, h - 40, 40, h)
        wait_until(lambda: count_differences(ws.shot().crop(corner), pattern_image(w, h).crop(corner)) > 0,
                   timeout=20, interval=0.3, what="GNOME Shell's question")
        for key in keys:
            ws.tool("gnome-keys", key)
        return app

    def test_allowed_once_the_captures_follow_without_a_question(self):
        app, ws = self.start_and_answer([TAB, RETURN]), self.ws
        wait_until(lambda: ws.tool("screenshot-permission", "get").strip() == b"yes",
                   what="the answer stored")
        time.sleep(1)
        self.assertEqual(app.windows_titled(PERMISSION_TITLE), [], "no refusal after a yes")
        homes = [os.path.join(ws.tmp, "home"), app.home]
        before_pictures = pictures_outside(homes, app.capture_dir)
        hole = app.hole_rect()
        before = app.files()
        app.click_button("captureButton")
        _, img = imagecheck.read_bmp(app.wait_new_file(before, timeout=20))
        assert_same_pixels(self, img, ws.pattern_beneath(hole), "the first capture")
        self.assertEqual(pictures_outside(homes, app.capture_dir) - before_pictures, set())

    def test_refused_the_program_says_where_to_allow_it_and_goes_on(self):
        app, ws = self.start_and_answer([ESCAPE]), self.ws
        app.message_box(PERMISSION_TITLE, timeout=20).answer("Return")
        self.assertEqual(ws.tool("screenshot-permission", "get").strip(), b"no")
        before = app.files()
        app.click_button("captureButton")
        app.message_box("Error", timeout=20).answer("Return")
        self.assertEqual(app.files(), before)
        self.assertIn("px por", app.title())



class GnomeCaptureOnTwoOutputs(TwoOutputCaptureTests, unittest.TestCase):
    session_class = GnomeSession

if __name__ == "__main__":
    unittest.main()
