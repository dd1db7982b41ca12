# SPDX-License-Identifier: GPL-3.0-or-later
"""One Fotomarco per display session: `fotomarco --capturar` captures in the running program
as CTRL+F12 does, fails cleanly with no program running, a second start brings the first
to the front and ends, and programs on two different buses, or on two displays sharing
one bus (two logins of one user), know nothing of each other. Each test runs the programs
on its own private session bus."""

import os
import time
import unittest

import imagecheck
from xsession import XSession, assert_same_pixels, wait_until


class InstanceTest(unittest.TestCase):
    def setUp(self):
        self.xs = XSession.start(self)
        self.pat = self.xs.pattern(100, 100, 900, 500)
        self.bus = self.xs.session_bus()

    def start_app(self, bus, dx=20, dy=20):
        px, py, _, _ = self.pat.rect
        return self.xs.fotomarco(bus=bus, settings={"left": px + dx, "top": py + dy,
                                                    "UltimoFormato": "BMP"}).start()

    def test_capture_request_gives_the_file_ctrl_f12_gives(self):
        app = self.start_app(self.bus)
        hole = app.hole_rect()
        before = app.files()
        # No display needed for the request: it only talks to the bus.
        r = app.command("--capturar", DISPLAY=None)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "", ""))
        by_request = app.wait_new_file(before)
        self.assertTrue(by_request.endswith(" 1.bmp"), by_request)
        by_key = app.capture_by_hotkey()
        self.assertTrue(by_key.endswith(" 2.bmp"), by_key)

        _, img1 = imagecheck.read_bmp(by_request)
        _, img2 = imagecheck.read_bmp(by_key)
        self.assertEqual(img1.size, (hole[2], hole[3]))
        assert_same_pixels(self, img1, self.pat.expected(hole), "capture by request",
                           shot=self.xs.screenshot(), near=hole[:2])
        assert_same_pixels(self, img1, img2, "request and CTRL+F12")
        self.assertEqual(app.close(), 0)

    def test_capture_request_without_a_running_program_fails_in_one_line(self):
        app = self.xs.fotomarco(bus=self.bus)
        for what, env in (("no program on the bus", {}),
                          ("no bus at all", {"DBUS_SESSION_BUS_ADDRESS":
                                             "unix:path=%s/none" % app.runtime})):
            r = app.command("--capturar", **env)
            self.assertNotEqual(r.returncode, 0, what)
            self.assertEqual(r.stdout, "", what)
            lines = r.stderr.splitlines()
            self.assertEqual(len(lines), 1, "%s: %r" % (what, r.stderr))
            self.assertTrue(lines[0].startswith("fotomarco: "), lines[0])
        self.assertIn("no hay ninguna ventana de Fotomarco abierta", app.command("--capturar").stderr)
        self.assertEqual(app.files(), [])
        # Nothing was left running and no window was opened.
        self.assertEqual(self.xs.search(name="^Fotomarco"), [])

    def test_second_start_brings_the_first_to_the_front_and_ends(self):
        app = self.start_app(self.bus)
        self.xs.activate(self.pat.wid)
        self.assertNotEqual(self.xs.active_window(), app.wid)

        r = app.command(timeout=15)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        wait_until(lambda: self.xs.active_window() == app.wid, what="the first window active")
        mains = self.xs.search(name="^Fotomarco - por ")
        self.assertEqual(mains, [app.wid], "one frame only")
        # Minimised, it comes back too.
        self.xs.run(["xdotool", "windowminimize", "--sync", str(app.wid)])
        wait_until(lambda: app.wid not in self.xs.search(), what="minimised")
        self.assertEqual(app.command(timeout=15).returncode, 0)
        wait_until(lambda: app.wid in self.xs.search(), what="shown again")
        # Still the same program, still capturing.
        before = app.files()
        self.assertEqual(app.command("--capturar").returncode, 0)
        app.wait_new_file(before)
        self.assertTrue(app.proc.running())
        self.assertEqual(app.close(), 0)

    def test_programs_on_two_buses_are_independent(self):
        a = self.start_app(self.bus)
        b = self.start_app(self.xs.session_bus(), dx=420, dy=150)  # beside a
        self.assertNotEqual(a.wid, b.wid)
        # One X display: the first program holds CTRL+F12, as any other program would.
        b.message_box("Hot-key no activada").answer("Return")
        wait_until(lambda: not b.windows_titled("Hot-key no activada"), what="warning closed")
        before_a, before_b = a.files(), b.files()
        self.assertEqual(b.command("--capturar").returncode, 0)
        path = b.wait_new_file(before_b)
        _, img = imagecheck.read_bmp(path)
        hole = b.hole_rect()
        assert_same_pixels(self, img, self.pat.expected(hole), "capture of the second program")
        time.sleep(0.5)
        self.assertEqual(a.files(), before_a)
        self.assertTrue(a.proc.running() and b.proc.running())
        self.assertEqual(a.close(), 0)
        self.assertEqual(b.close(), 0)

    def test_programs_on_two_displays_sharing_one_bus_are_independent(self):
        other = XSession.start(self)
        other_pat = other.pattern(100, 100, 900, 500)
        a = self.start_app(self.bus)
        ox, oy, _, _ = other_pat.rect
        b = other.fotomarco(bus=self.bus, settings={"left": ox + 20, "top": oy + 20,
                                                   "UltimoFormato": "BMP"}).start()
        self.assertTrue(a.proc.running() and b.proc.running())
        self.assertEqual(self.xs.search(name="^Fotomarco - por "), [a.wid])
        self.assertEqual(other.search(name="^Fotomarco - por "), [b.wid])

        # --capturar, as each display's desktop shortcut runs it, reaches that display's
        # program only.
        for app, quiet, pat in ((b, a, other_pat), (a, b, self.pat)):
            before, quiet_before = app.files(), quiet.files()
            r = app.command("--capturar")
            self.assertEqual((r.returncode, r.stderr), (0, ""))
            _, img = imagecheck.read_bmp(app.wait_new_file(before))
            assert_same_pixels(self, img, pat.expected(app.hole_rect()),
                               "capture on display %s" % app.s.display)
            time.sleep(0.5)
            self.assertEqual(quiet.files(), quiet_before, "the other display's program captured")
        # A second start on a display brings that display's program to the front.
        r = b.command(timeout=15)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertEqual(other.search(name="^Fotomarco - por "), [b.wid])
        self.assertEqual(a.close(), 0)
        self.assertEqual(b.close(), 0)


if __name__ == "__main__":
    unittest.main()
