# SPDX-License-Identifier: GPL-3.0-or-later
"""The Debian package: `cpack -G DEB` on the build directory gives fotomarco_VERSION_ARCH.deb
that lintian accepts, whose files land where the desktop looks for them, whose metadata
passes appstreamcli and desktop-file-validate, whose manual pages render without warnings
and whose program answers --version without a display. Every version shown is the project's."""

import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

BUILD_DIR = os.environ.get("FOTOMARCO_BUILD_DIR", "")
if not BUILD_DIR and os.environ.get("FOTOMARCO_BIN_DIR"):
    BUILD_DIR = os.path.dirname(os.path.abspath(os.environ["FOTOMARCO_BIN_DIR"]))
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"

# Lintian warnings that stay, each with the reason: none today. (Information tags are not
# checked: hardening-no-bindnow and hardening-no-fortify-functions come from the test's build
# flags, which scripts/package.sh replaces with Debian's; binary-has-unneeded-section .comment
# from cmake's plain strip.)
KNOWN_WARNINGS = {}


def read_cache(build_dir):
    """Values of the build's CMakeCache.txt, the one source of version and desktop id."""
    values = {}
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^([A-Za-z0-9_]+):[A-Z]+=(.*)$", line.rstrip("\n"))
            if m:
                values[m.group(1)] = m.group(2)
    return values


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=300, **kw)


def env_without_display():
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["LC_ALL"] = "C.UTF-8"
    return env


@unittest.skipUnless(BUILD_DIR and os.path.exists(os.path.join(BUILD_DIR, "CPackConfig.cmake")),
                     "no configured build directory (FOTOMARCO_BUILD_DIR)")
class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cache = read_cache(BUILD_DIR)
        cls.version = cache["CMAKE_PROJECT_VERSION"]
        cls.app_id = cache["FOTOMARCO_APP_ID"]
        cls.web_host = cache["FOTOMARCO_MAKER_WEB_HOST_VALUE"]
        cls.arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        cls.tmp = tempfile.mkdtemp(prefix="fm-deb-")
        out = os.path.join(cls.tmp, "out")
        proc = run(["cpack", "-G", "DEB", "-B", out,
                    "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake")])
        cls.cpack_output = proc.stdout + proc.stderr
        cls.debs = sorted(f for f in os.listdir(out) if f.endswith(".deb")) if os.path.isdir(out) else []
        cls.deb = os.path.join(out, cls.debs[0]) if proc.returncode == 0 and len(cls.debs) == 1 else None
        cls.root = os.path.join(cls.tmp, "raiz")
        if cls.deb:
            subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        self.assertIsNotNone(self.deb, f"cpack made {self.debs}:\n{self.cpack_output}")

    def path(self, *parts):
        return os.path.join(self.root, "usr", *parts)

    def test_file_name_and_control_fields_carry_the_project_version(self):
        self.assertEqual(os.path.basename(self.deb), f"fotomarco_{self.version}_{self.arch}.deb")
        fields = {}
        for line in run(["dpkg-deb", "-f", self.deb]).stdout.splitlines():
            if line and not line.startswith(" "):
                key, _, value = line.partition(":")
                fields[key] = value.strip()
        self.assertEqual(fields["Package"], "fotomarco")
        self.assertEqual(fields["Version"], self.version)
        self.assertEqual(fields["Architecture"], self.arch)
        self.assertEqual(fields["Section"], "graphics")
        depends = [d.strip().split()[0] for d in fields["Depends"].split(",")]
        # dpkg-shlibdeps found the libraries; xdg-utils is ours.
        for package in ("xdg-utils", "libc6", "libqt6widgets6", "libqt6multimedia6",
                        "libjpeg62-turbo", "libxcb1"):
            self.assertIn(package, depends, fields["Depends"])

    def test_lintian_reports_no_errors_and_no_unknown_warnings(self):
        proc = run(["lintian", "--allow-root", "--tag-display-limit", "0", self.deb])
        tags = [line for line in proc.stdout.splitlines() if re.match(r"^[EW]: ", line)]
        errors = [t for t in tags if t.startswith("E: ")]
        self.assertEqual(errors, [], proc.stdout + proc.stderr)
        warnings = {t.split()[2] for t in tags if t.startswith("W: ")}
        self.assertEqual(warnings - set(KNOWN_WARNINGS), set(), proc.stdout)
        self.assertNotIn("lintian: ", proc.stderr)  # lintian itself failed

    def test_files_where_the_desktop_looks_for_them(self):
        exe = self.path("bin", "fotomarco")
        self.assertTrue(os.path.isfile(exe) and os.access(exe, os.X_OK), exe)
        expected = [
            ("share", "applications", f"{self.app_id}.desktop"),
            ("share", "metainfo", f"{self.app_id}.metainfo.xml"),
            ("share", "icons", "hicolor", "scalable", "apps", "fotomarco.svg"),
            ("share", "man", "man1", "fotomarco.1.gz"),
            ("share", "man", "en", "man1", "fotomarco.1.gz"),
            ("share", "doc", "fotomarco", "copyright"),
            ("share", "doc", "fotomarco", "changelog.gz"),
        ] + [("share", "icons", "hicolor", f"{s}x{s}", "apps", "fotomarco.png")
             for s in (16, 32, 48, 64, 128, 256)]
        for parts in expected:
            with self.subTest(path="/".join(parts)):
                self.assertTrue(os.path.isfile(self.path(*parts)))
        # Nothing of the build or the tests slips in, and nothing outside /usr.
        self.assertEqual(sorted(os.listdir(self.root)), ["usr"])
        self.assertEqual(sorted(os.listdir(self.path("bin"))), ["fotomarco"])
        self.assertEqual(sorted(os.listdir(self.path())), ["bin", "lib", "share"])
        # The window program's module, in the multiarch folder (no ldconfig for it).
        module_dir = self.path("lib", run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"]).stdout.strip(),
                               "fotomarco")
        self.assertEqual(os.listdir(module_dir), ["fotomarco-window.so"])

        # The licence of LICENSE, in Debian's machine-readable form.
        with open(self.path("share", "doc", "fotomarco", "copyright"), encoding="utf-8") as f:
            copyright_text = f.read()
        self.assertIn("\nLicense: GPL-3+\n", copyright_text)
        self.assertIn("/usr/share/common-licenses/GPL-3", copyright_text)

        entry = self.path("share", "applications", f"{self.app_id}.desktop")
        proc = run(["desktop-file-validate", entry])
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertNotIn("error:", proc.stdout + proc.stderr)
        with open(entry, encoding="utf-8") as f:
            lines = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        for key in ("Name[es]", "Name[en]", "Comment[es]", "Comment[en]", "Keywords"):
            self.assertTrue(lines.get(key), key)
        self.assertEqual(lines["Icon"], "fotomarco")
        self.assertEqual(lines["Exec"].split()[0], "/usr/bin/fotomarco")

    def test_metainfo_is_valid_and_names_this_release(self):
        metainfo = self.path("share", "metainfo", f"{self.app_id}.metainfo.xml")
        proc = run(["appstreamcli", "validate", "--no-net", metainfo])
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        proc = run(["appstreamcli", "validate-tree", "--no-net", self.root])
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)

        root = ET.parse(metainfo).getroot()
        self.assertEqual(root.get("type"), "desktop-application")
        self.assertEqual(root.findtext("id"), self.app_id)
        self.assertEqual(root.findtext("launchable"), f"{self.app_id}.desktop")
        for tag in ("name", "summary"):
            langs = {e.get(XML_LANG) for e in root.findall(tag)}
            self.assertEqual(langs, {None, "es"}, tag)  # English untranslated, and Spanish
        self.assertIn("marco transparente",
                      [e.text for e in root.findall("summary") if e.get(XML_LANG) == "es"][0])
        self.assertIsNotNone(root.find("content_rating"))
        self.assertEqual(root.findtext("project_license"), "GPL-3.0-or-later")
        releases = root.findall("releases/release")
        self.assertEqual(releases[0].get("version"), self.version)
        self.assertRegex(releases[0].get("date"), r"^\d{4}-\d{2}-\d{2}$")
        images = [e.text for e in root.findall("screenshots/screenshot/image")]
        self.assertEqual(images, [f"https://{self.web_host}/screenshots/screenshot-{n}.png"
                                  for n in ("main", "after-capture", "options")])

    def test_program_answers_version_and_help_without_a_display(self):
        exe = self.path("bin", "fotomarco")
        proc = run([exe, "--version"], env=env_without_display())
        self.assertEqual((proc.returncode, proc.stdout, proc.stderr),
                         (0, f"fotomarco {self.version}\n", ""))
        for option in ("--help", "-h"):
            with self.subTest(option=option):
                proc = run([exe, option], env=env_without_display())
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertTrue(proc.stdout.startswith("Uso: fotomarco"), proc.stdout)
                self.assertIn("--version", proc.stdout)
                self.assertIn("CTRL+F12", proc.stdout)
        # Without an option of ours the program still needs a display, and says so.
        proc = run([exe], env=env_without_display())
        self.assertEqual(proc.returncode, 1)
        self.assertIn("pantalla gráfica", proc.stderr)

    def test_manual_pages_render_without_warnings(self):
        pages = {
            "es": ("OPCIONES", "TECLAS", "ARCHIVOS"),
            "en": ("OPTIONS", "KEYS", "FILES"),
        }
        for lang, headings in pages.items():
            parts = ("man", "man1") if lang == "es" else ("man", lang, "man1")
            page = self.path("share", *parts, "fotomarco.1.gz")
            with self.subTest(lang=lang):
                with gzip.open(page, "rb") as f:  # compressed whole, as Debian wants
                    self.assertTrue(f.read().startswith(b'.\\" -*- coding: UTF-8 -*-'))
                env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
                proc = run(["man", "--warnings", "-E", "UTF-8", "-l", page], env=env)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertEqual(proc.stderr, "")
                text = re.sub(r".\x08", "", proc.stdout)  # overstriking, when a pager is not in the way
                for needed in headings + ("--help", "--version", "CTRL+F12", "Fotomarco.ini",
                                          "fotomarco/Fotomarco.ini", "carpetaCapturas",
                                          "Capturas Fotomarco", f"Fotomarco {self.version}"):
                    self.assertIn(needed, text)
                self.assertTrue(all(len(line) <= 80 for line in text.splitlines()))


if __name__ == "__main__":
    unittest.main()
