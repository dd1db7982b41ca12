# SPDX-License-Identifier: GPL-3.0-or-later
"""Fotomarco on a Wayland desktop (headless sway with Xwayland and the screenshot portal),
at output scale 1 and 2: the program picks X11 by itself, its hole shows the native
Wayland background, and captures come from the portal in the output's device pixels.
One session per scale, shared by the tests of its class; the tests every desktop passes
are in desktop_capture.py, those here are sway's own."""

import os
import time
import unittest

from PIL import Image, ImageChops, ImageSequence

import imagecheck
import scripted_animation
from desktop_capture import DesktopCaptureTests
from waylandsession import WaylandSession
from xsession import assert_same_pixels, wait_until


class WaylandCaptureAtScale1(DesktopCaptureTests, unittest.TestCase):
    session_class = WaylandSession
    scale = 1
    size = (1280, 720)

    def test_a_sway_key_binding_captures_as_the_button_does(self):
        app, ws = self.app, self.ws
        hole = app.hole_rect()
        # CTRL+F12 typed into sway, bound to fotomarco --capturar as the README tells users to.
        ws.swaymsg("bindsym", "ctrl+F12", "exec", ws.program + " --capturar")
        try:
            before = app.files()
            ws.run(["wtype", "-M", "ctrl", "-k", "F12", "-m", "ctrl"])
            _, img = imagecheck.read_bmp(app.wait_new_file(before))
            assert_same_pixels(self, img, ws.pattern_beneath(hole), "the CTRL+F12 capture")
        finally:
            ws.swaymsg("unbindsym", "ctrl+F12")

    def test_recording_through_the_portal_holds_the_animation_beneath_the_hole(self):
        app, ws = self.app, self.ws
        hx, hy, hw, hh = app.hole_rect()
        anim = ws.spawn([ws.animation, str(hx), str(hy), str(hw), str(hh), "10", "6"],
                        capture_lines=True)
        # Started by CTRL+SHIFT+F12 bound in sway as the start-up warning tells, stopped by
        # the command itself.
        ws.swaymsg("bindsym", "ctrl+shift+F12", "exec", ws.program + " --grabar")
        try:
            anim.wait_line("start", timeout=20)
            before = app.files()
            ws.run(["wtype", "-M", "ctrl", "-M", "shift", "-k", "F12", "-m", "shift", "-m", "ctrl"])
            app.wait_title(lambda t: t.startswith("Grabando GIF animado"))
            time.sleep(2)
            ws.run([ws.program, "--grabar"], env=app.env())
            path = app.wait_new_file(before, timeout=20)
            app.wait_title(lambda t: "px por" in t)
        finally:
            ws.swaymsg("unbindsym", "ctrl+shift+F12")
            anim.stop()
        self.assertTrue(path.endswith(".gif"), path)
        numbers = []
        s = self.scale
        with Image.open(path) as gif:
            # The output's device pixels, as a still capture holds them.
            self.assertEqual(gif.size, (hw * s, hh * s))
            for k, frame in enumerate(ImageSequence.Iterator(gif)):
                img = frame.convert("RGB")
                self.assertEqual(img.size, (hw * s, hh * s))
                n = scripted_animation.counter_of(img, scale=s, tolerance=0 if s == 1 else 24)
                self.assertIsNotNone(n, "frame %d shows no counter (a black grab?)" % k)
                if s == 1:
                    assert_same_pixels(self, img, scripted_animation.render(n, hw, hh),
                                       "recorded frame %d" % k)
                else:
                    # The compositor scales the X11 animation up, smoothing its edges:
                    # the frame, halved, is the animation frame away from the edges.
                    halved = img.resize((hw, hh), Image.BOX)
                    diff = ImageChops.difference(halved, scripted_animation.render(n, hw, hh))
                    close = sum(1 for p in diff.getdata() if max(p) <= 48)
                    self.assertGreaterEqual(close, 0.9 * hw * hh, "recorded frame %d" % k)
                numbers.append(n)
        # The portal is slower than an X11 grab (about a second a frame on a busy machine):
        # animation frames may be left out, but what is there moves on.
        self.assertGreaterEqual(len(numbers), 2, numbers)
        self.assertEqual(numbers, sorted(set(numbers)), "frames in order, none twice")

    def test_active_wayland_window_comes_from_sways_tree(self):
        app, ws = self.app, self.ws
        # A native Wayland window: Fotomarco itself when the user forces Qt's Wayland platform.
        # Its own (missing) session bus: it does not hand over to the running Fotomarco.
        native = ws.fotomarco(env_extra={"QT_QPA_PLATFORM": "wayland", "DBUS_SESSION_BUS_ADDRESS":
                                         "unix:path=" + os.path.join(ws.tmp, "no-bus")}).start(wait=False)
        try:
            # Its start-up warning about the key is a Wayland window too: closed.
            try:
                box = wait_until(lambda: next((v for v in ws.views() if v.get("name") ==
                                               "Hot-key no activada" and v.get("shell") == "xdg_shell"),
                                              None), timeout=5, what="the key warning")
                ws.swaymsg("[con_id=%d]" % box["id"], "kill")
            except AssertionError:
                pass
            view = wait_until(lambda: next((v for v in ws.views() if v.get("shell") == "xdg_shell"
                                            and (v.get("name") or "").startswith("Fotomarco - por")),
                                           None), what="the native window in sway's tree")
            con = "[con_id=%d]" % view["id"]
            ws.swaymsg(con, "floating", "enable")
            ws.swaymsg(con, "resize", "set", "300", "200")
            ws.swaymsg(con, "move", "position", "10", "10")
            ws.swaymsg(con, "focus")
            view = wait_until(lambda: next((v for v in ws.views() if v["id"] == view["id"]
                                            and v["focused"] and v["rect"]["x"] == 10), None),
                              what="the native window focused at 10,10")
            r = view["rect"]
            rect = (r["x"], r["y"], r["width"], r["height"])

            app.click_button("activeWindowButton")
            app.wait_title(lambda t: "px por" not in t)
            before = app.files()
            app.click_button("captureButton")  # XTEST: sway's focus stays on the native window
            path = app.wait_new_file(before, timeout=15)
            _, img = imagecheck.read_bmp(path)
            wait_until(lambda: app.wid in ws.search(), what="Fotomarco shown again")
            self.assertEqual(img.size, (rect[2] * self.scale, rect[3] * self.scale))
            # Below its caption strip, which shows the focus that has moved on since.
            below = (0, 22 * self.scale, img.size[0], img.size[1])
            assert_same_pixels(self, img.crop(below), ws.grim(rect).crop(below),
                               "the active Wayland window")
        finally:
            native.proc.stop()

    def _capture_in_the_corner(self, env_extra):
        app = self.ws.fotomarco(settings={"UltimoFormato": "BMP"}, env_extra=env_extra).start()
        # sway centres both windows: this one goes to the corner, in front.
        self.ws.swaymsg("[id=%d]" % app.wid, "move", "position", "0", "0")
        self.ws.swaymsg("[id=%d]" % app.wid, "focus")
        wait_until(lambda: app.rect()[:2] == (0, 0), what="window in the corner")
        app.click_button("captureButton")
        return app

    def test_without_a_portal_the_compositor_still_copies_the_hole(self):
        ws = self.ws
        no_bus = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(ws.tmp, "no-bus")}
        app = self._capture_in_the_corner(no_bus)
        try:
            hole = app.hole_rect()
            _, img = imagecheck.read_bmp(app.wait_new_file([]))
            self.assertEqual(img.size, (hole[2] * self.scale, hole[3] * self.scale))
            assert_same_pixels(self, img, ws.pattern_beneath(hole), "the screencopy capture")
        finally:
            app.proc.stop()

    def test_neither_screencopy_nor_portal_gives_a_message_and_no_file(self):
        ws = self.ws
        app = self._capture_in_the_corner({
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(ws.tmp, "no-bus"),
            "WAYLAND_DISPLAY": "no-such-compositor"})
        try:
            box = app.message_box("Error", timeout=30)
            box.answer("Return")
            self.assertEqual(app.files(), [])
            app.wait_title(lambda t: "px por" in t)
            self.assertTrue(app.proc.running(), "the program goes on")
        finally:
            app.proc.stop()


class WaylandCaptureAtScale2(WaylandCaptureAtScale1):
    scale = 2
    size = (1920, 1080)


if __name__ == "__main__":
    unittest.main()
