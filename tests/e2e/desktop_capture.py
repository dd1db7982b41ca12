# SPDX-License-Identifier: GPL-3.0-or-later
"""The capture tests every Wayland desktop passes (sway, GNOME Shell, KWin): each desktop's
module subclasses DesktopCaptureTests with its session class, so CI runs them in parallel.
The pattern beneath the window is native Wayland content an X11 grab cannot see; the
compositor's own picture of the screen is the reference."""

import os

import imagecheck
from xsession import assert_same_pixels, count_differences, pattern_image, wait_until

IMAGE_SUFFIXES = (".png", ".jpg", ".jpeg", ".bmp")


def pictures_outside(folders, skip):
    """Image files under folders, leaving out the folder skip (Fotomarco's own captures)."""
    found = set()
    for top in folders:
        for root, dirs, files in os.walk(top):
            dirs[:] = [d for d in dirs if os.path.join(root, d) != skip]
            found.update(os.path.join(root, f) for f in files if f.lower().endswith(IMAGE_SUFFIXES))
    return found


class _SessionWithFotomarco:
    """One session of `session_class` (`scale`, `outputs` of `size` side by side) and one
    Fotomarco saving BMP, for the class."""

    session_class = None
    scale = 1
    size = (1280, 720)
    outputs = 1

    @classmethod
    def setUpClass(cls):
        cls.ws = cls.session_class.start(None, scale=cls.scale, size=cls.size, outputs=cls.outputs)
        try:
            # As a user who has allowed screenshots once (the first time is tested apart).
            cls.ws.allow_screenshots()
            cls.app = cls.ws.fotomarco(settings={"UltimoFormato": "BMP"}).start()
        except BaseException:
            cls.ws.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.ws.close()

    def setUp(self):
        # Every test starts in frame mode with the window shown and in front.
        if "px por" not in self.app.title():
            self.app.click_button("frameButton")
            self.app.wait_title(lambda t: "px por" in t)
        if self.ws.active_window() != self.app.wid:
            self.ws.activate(self.app.wid)

    def device(self, rect):
        s = self.ws.scale  # X11 coordinates to the output's pixels
        return tuple(v * s for v in rect)

    def hole_on_screen(self):
        """The hole's rectangle (X11) once the compositor shows the pattern through it."""
        hole = self.app.hole_rect()
        x, y, w, h = self.device(hole)
        want = self.ws.pattern_beneath(hole)
        wait_until(lambda: count_differences(self.ws.shot().crop((x, y, x + w, y + h)), want) == 0,
                   timeout=20, interval=0.3, what="the pattern through the hole")
        return hole


class DesktopCaptureTests(_SessionWithFotomarco):
    """Mixed into a unittest.TestCase with `session_class`, `scale` and `size`."""

    def test_program_runs_on_xwayland_and_its_hole_shows_the_native_pattern(self):
        app, ws = self.app, self.ws
        # Started without QT_QPA_PLATFORM, it is an X11 window of Xwayland's display.
        self.assertIn(app.wid, ws.search(pid=app.proc.pid))
        hole = app.hole_rect()
        x, y, w, h = self.device(hole)
        shot = ws.shot()
        self.assertEqual(shot.size, self.size)
        assert_same_pixels(self, shot.crop((x, y, x + w, y + h)), ws.pattern_beneath(hole),
                           "the hole on the output")
        # The toolbar is drawn: the window is there, only its hole is see-through.
        ax, ay, aw, _ = self.device(app.rect())
        band = shot.crop((ax, ay, ax + aw, ay + 40 * self.ws.scale))
        self.assertGreater(count_differences(band, pattern_image(*self.size).crop(
            (ax, ay, ax + aw, ay + 40 * self.ws.scale))), 0)

    def test_button_capture_is_the_compositors_picture_beneath_the_hole(self):
        app, ws = self.app, self.ws
        hole = self.hole_on_screen()
        x, y, w, h = self.device(hole)
        before = app.files()
        app.click_button("captureButton")
        path = app.wait_new_file(before, timeout=20)
        info, img = imagecheck.read_bmp(path)
        self.assertEqual(img.size, (w, h))
        assert_same_pixels(self, img, ws.pattern_beneath(hole), "the capture")
        assert_same_pixels(self, img, ws.shot().crop((x, y, x + w, y + h)),
                           "the capture against the compositor's picture")
        self.assertFalse(os.path.exists("/tmp/out.png"), "the portal's picture was left in /tmp")

    def test_the_capture_command_captures_as_the_button_does(self):
        app, ws = self.app, self.ws
        hole = self.hole_on_screen()
        # fotomarco --capturar, as a desktop shortcut runs it: over the session bus.
        before = app.files()
        ws.run([ws.program, "--capturar"], env=app.env(), timeout=30)
        _, img = imagecheck.read_bmp(app.wait_new_file(before, timeout=20))
        assert_same_pixels(self, img, ws.pattern_beneath(hole), "the --capturar capture")

    def test_full_screen_capture_is_the_screen_without_the_main_window(self):
        app, ws = self.app, self.ws
        app.click_button("fullScreenButton")
        app.wait_title(lambda t: "px por" not in t)
        shown = ws.shot()
        screen = pattern_image(*self.size)
        self.assertGreater(count_differences(shown, screen), 0, "the window is on the screen")
        before = app.files()
        app.click_button("captureButton")
        path = app.wait_new_file(before, timeout=20)
        info, img = imagecheck.read_bmp(path)
        self.assertEqual(img.size, self.size)
        # Nothing but the native pattern is on this screen once the window is hidden.
        assert_same_pixels(self, img, screen, "the full-screen capture")
        wait_until(lambda: app.wid in ws.search(), what="Fotomarco shown again")

    def test_twenty_captures_leave_no_picture_but_their_own(self):
        app, ws = self.app, self.ws
        self.hole_on_screen()
        # The session's home is the portal's; Fotomarco's own home holds its captures.
        homes = [os.path.join(ws.tmp, "home"), app.home]
        before = pictures_outside(homes, app.capture_dir)
        for _ in range(20):
            files = app.files()
            ws.run([ws.program, "--capturar"], env=app.env(), timeout=30)
            app.wait_new_file(files, timeout=20)
        self.assertEqual(pictures_outside(homes, app.capture_dir) - before, set())
        self.assertFalse(os.path.exists("/tmp/out.png"), "the portal's picture was left in /tmp")


class TwoOutputCaptureTests(_SessionWithFotomarco):
    """Mixed into a unittest.TestCase with `session_class`: two outputs of `size` side by
    side at scale 1, the native pattern on each; Fotomarco (saving BMP) moved over them."""

    outputs = 2

    def place_hole(self, left):
        """Moves the window so that its hole starts at X11 column left."""
        app, ws = self.app, self.ws
        window, hole = app.rect(), app.hole_rect()
        x = left - (hole[0] - window[0])
        ws.run(["xdotool", "windowmove", str(app.wid), str(x), str(window[1])])
        wait_until(lambda: app.hole_rect()[0] == left, what="the window moved")
        if ws.active_window() != app.wid:
            ws.activate(app.wid)
        return self.hole_on_screen()

    def capture(self):
        before = self.app.files()
        self.app.click_button("captureButton")
        _, img = imagecheck.read_bmp(self.app.wait_new_file(before, timeout=20))
        return img

    def test_a_frame_on_the_second_output_or_across_both_captures_what_lies_beneath(self):
        width = self.size[0]
        for left, where in ((width + 150, "on the second output"), (width - 100, "across the outputs")):
            with self.subTest(where):
                hole = self.place_hole(left)
                x, y, w, h = hole
                self.assertEqual(x < width < x + w, where == "across the outputs")
                img = self.capture()
                self.assertEqual(img.size, (w, h))
                assert_same_pixels(self, img, self.ws.pattern_beneath(hole), "the capture " + where)
                assert_same_pixels(self, img, self.ws.shot().crop((x, y, x + w, y + h)),
                                   "the capture %s against the compositor's picture" % where)

    def test_full_screen_takes_the_primary_output(self):
        app, ws = self.app, self.ws
        self.place_hole(self.size[0] + 150)
        app.click_button("fullScreenButton")
        app.wait_title(lambda t: "px por" not in t)
        img = self.capture()
        self.assertEqual(img.size, self.size)
        assert_same_pixels(self, img, pattern_image(*self.size), "the full-screen capture")
        wait_until(lambda: app.wid in ws.search(), what="Fotomarco shown again")
