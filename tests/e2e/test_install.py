# SPDX-License-Identifier: GPL-3.0-or-later
"""Installing as a desktop program: `cmake --install` into a temporary prefix puts the
program in bin/, a valid desktop entry named after the desktop id in share/applications/
and the icon in the hicolor theme at every size plus scalable."""

import configparser
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

from PIL import Image

BIN_DIR = os.environ.get("FOTOMARCO_BIN_DIR", "")
BUILD_DIR = os.path.dirname(os.path.abspath(BIN_DIR)) if BIN_DIR else ""
SIZES = (16, 32, 48, 64, 128, 256)


def desktop_id():
    """The desktop id the build chose (the maker's web host reversed)."""
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^FOTOMARCO_APP_ID:INTERNAL=(.+)$", line.rstrip("\n"))
            if m:
                return m.group(1)
    raise AssertionError("FOTOMARCO_APP_ID is not in the build's CMakeCache.txt")


@unittest.skipUnless(BIN_DIR and os.path.exists(os.path.join(BIN_DIR, "fotomarco")),
                     "fotomarco is not built")
class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="fm-install-")
        cls.prefix = os.path.join(cls.tmp, "prefijo con espacio")
        proc = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", cls.prefix],
                              capture_output=True, text=True, timeout=120)
        cls.output = proc.stdout + proc.stderr
        cls.returncode = proc.returncode

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_install_succeeds_and_program_runs_from_prefix(self):
        self.assertEqual(self.returncode, 0, self.output)
        exe = self.path("bin", "fotomarco")
        self.assertTrue(os.path.isfile(exe) and os.access(exe, os.X_OK), exe)
        # The window program is a module found beside the executable, in any prefix.
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        proc = subprocess.run([exe, "--help"], capture_output=True, text=True, timeout=60, env=env)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertTrue(proc.stdout.startswith("Uso: fotomarco"), proc.stdout)

    def test_desktop_entry(self):
        app_id = desktop_id()
        self.assertRegex(app_id, r"^[A-Za-z][\w-]*(\.[A-Za-z][\w-]*)+$")
        self.assertEqual(os.listdir(self.path("share", "applications")), [f"{app_id}.desktop"])
        entry = self.path("share", "applications", f"{app_id}.desktop")
        self.assertTrue(os.path.isfile(entry), self.output)
        validate = shutil.which("desktop-file-validate")
        self.assertIsNotNone(validate, "desktop-file-validate (desktop-file-utils) is needed")
        proc = subprocess.run([validate, entry], capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertNotIn("error:", proc.stdout + proc.stderr)

        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        with open(entry, encoding="utf-8") as f:
            parser.read_file(f)
        d = parser["Desktop Entry"]
        self.assertEqual(d["Type"], "Application")
        self.assertEqual(d["Name"], "Fotomarco")
        self.assertIn("pantalla", d["Comment"])
        self.assertEqual(d["Categories"], "Graphics;Utility;")
        # The installed binary by its absolute path: KWin grants its screenshot and screen
        # cast interfaces only to the program an entry names.
        self.assertEqual(shlex.split(d["Exec"])[0], self.path("bin", "fotomarco"))
        self.assertEqual(d["X-KDE-DBUS-Restricted-Interfaces"], "org.kde.KWin.ScreenShot2")
        self.assertEqual(d["X-KDE-Wayland-Interfaces"], "zkde_screencast_unstable_v1")
        self.assertEqual(d["Icon"], "fotomarco")
        self.assertEqual(d["Terminal"], "false")

    def test_icons_in_hicolor_theme(self):
        hicolor = self.path("share", "icons", "hicolor")
        for size in SIZES:
            with self.subTest(size=size):
                png = os.path.join(hicolor, f"{size}x{size}", "apps", "fotomarco.png")
                self.assertTrue(os.path.isfile(png), png)
                with Image.open(png) as img:
                    self.assertEqual(img.format, "PNG")
                    self.assertEqual(img.size, (size, size))
                    rgba = img.convert("RGBA")
                    # A picture, not an empty square: opaque middle, transparent corner.
                    self.assertEqual(rgba.getpixel((size // 2, size // 2))[3], 255)
                    self.assertEqual(rgba.getpixel((0, 0))[3], 0)
        svg = os.path.join(hicolor, "scalable", "apps", "fotomarco.svg")
        self.assertTrue(os.path.isfile(svg), svg)
        root = ET.parse(svg).getroot()
        self.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg")
        self.assertEqual(root.get("viewBox"), "0 0 64 64")


if __name__ == "__main__":
    unittest.main()
