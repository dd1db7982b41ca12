# SPDX-License-Identifier: GPL-3.0-or-later
"""Every text the user sees has its English translation.

lupdate reads app/ and platform/ into a copy of i18n/fotomarco_en.ts: a text added or
changed in the sources arrives there unfinished and fails the test (the fix:
`cmake --build build --target fotomarco_update_translations`, then translate the new
entries in i18n/fotomarco_en.ts). A Spanish text with accents written outside tr() fails
too, and so does a translation that loses a placeholder (%1) of its source.
"""
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

SOURCE_DIR = os.environ.get("FOTOMARCO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
TS_FILE = os.path.join(SOURCE_DIR, "i18n", "fotomarco_en.ts")
LUPDATE = os.environ.get("FOTOMARCO_LUPDATE", "/usr/lib/qt6/bin/lupdate")
SCANNED = ("app", "platform")
# Accented literals the user sees in Spanish only by design: file and folder names on
# disk, settings keys. (None today.)
NOT_TRANSLATED = set()


def messages(path):
    """(context, source, translation, type) of every entry of a .ts file."""
    out = []
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for m in context.iter("message"):
            t = m.find("translation")
            out.append((name, m.findtext("source") or "", (t.text or "") if t is not None else "",
                        t.get("type") if t is not None else "missing"))
    return out


def source_files():
    for folder in SCANNED:
        for root, _, files in os.walk(os.path.join(SOURCE_DIR, folder)):
            for f in files:
                if f.endswith((".cpp", ".h")):
                    yield os.path.join(root, f)


def string_literals(text):
    """The contents of the C++ string literals of a source, comments left out."""
    text = re.sub(r"//[^\n]*", "", re.sub(r"/\*.*?\*/", "", text, flags=re.S))
    return [m.group(1) for m in re.finditer(r'"((?:[^"\\\n]|\\.)*)"', text)]


class TranslationsTest(unittest.TestCase):
    def test_every_source_text_has_an_english_translation(self):
        with tempfile.TemporaryDirectory(prefix="fotomarco-ts-") as tmp:
            copy = os.path.join(tmp, "fotomarco_en.ts")
            shutil.copyfile(TS_FILE, copy)
            subprocess.run([LUPDATE, "-silent", "-I", SOURCE_DIR, "-no-obsolete", "-locations", "none",
                            "-source-language", "es", "-target-language", "en"]
                           + [os.path.join(SOURCE_DIR, f) for f in SCANNED] + ["-ts", copy],
                           check=True, capture_output=True)
            found = messages(copy)
        self.assertGreater(len(found), 100)
        untranslated = [f"{c}: {s!r}" for c, s, t, kind in found if kind is not None or not t.strip()]
        self.assertEqual(untranslated, [], "texts without an English translation in i18n/fotomarco_en.ts "
                         "(build the target fotomarco_update_translations, then translate them)")
        committed = {(c, s) for c, s, _, _ in messages(TS_FILE)}
        self.assertEqual(sorted({(c, s) for c, s, _, _ in found} - committed), [])

    def test_translations_keep_their_placeholders(self):
        for context, source, translation, _ in messages(TS_FILE):
            with self.subTest(context=context, source=source[:40]):
                self.assertEqual(sorted(re.findall(r"%\d", source)), sorted(re.findall(r"%\d", translation)))
                self.assertEqual(source.endswith("\n"), translation.endswith("\n"))

    def test_no_accented_spanish_text_is_left_outside_the_translation(self):
        sources = "\n".join(s for _, s, _, _ in messages(TS_FILE))
        stray = []
        for path in source_files():
            with open(path, encoding="utf-8") as f:
                for literal in string_literals(f.read()):
                    if re.search("[áéíóúñÁÉÍÓÚÑ¿¡]", literal) and literal not in NOT_TRANSLATED:
                        text = literal.encode("utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")
                        if text not in sources:
                            stray.append(f"{os.path.relpath(path, SOURCE_DIR)}: {literal}")
        self.assertEqual(stray, [], "Spanish texts that do not go through tr()")


if __name__ == "__main__":
    unittest.main()
