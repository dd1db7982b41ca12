# SPDX-License-Identifier: GPL-3.0-or-later
"""The after-capture dialog and the options dialog on a real X server: each action of the
dialog after a capture (open, folder and mail reach stand-in xdg-open / xdg-email that
record their arguments), delete with its confirmation, "No volver a mostrar este mensaje"
against the menu item, "Ultima captura..." after the file was deleted, a palette changed
while the options dialog is open ("Alta calidad" among them), and a chosen capture folder
kept for the next run."""

import os
import stat
import time
import unittest
import urllib.parse

from PIL import Image

from xsession import XSession, menu_downs, wait_until

DIALOG_SIZE = (308, 270)
OPTIONS_SIZE = (296, 364)  # the design's 312 and the row of the recording's frame rate
# Client coordinates of the after-capture dialog's controls (their middles).
LABEL_OPEN = (56 + 40, 108 + 6)
LABEL_FOLDER = (56 + 40, 134 + 6)
LABEL_MAIL = (56 + 40, 161 + 6)
LABEL_DELETE = (56 + 40, 188 + 6)
BTN_DELETE = (24 + 11, 182 + 11)
CHECK_BOX = (14 + 8, 238 + 8)
BTN_CLOSE = (216 + 37, 232 + 12)
# Options dialog: controls on its panel (at 8,56).
COMBO_PALETTE = (8 + 8 + 54, 56 + 24 + 10)
EDIT_PATTERN = (8 + 8 + 90, 56 + 122 + 10)
BTN_FOLDER = (8 + 198 + 17, 56 + 176 + 10)
# Popup menu: Down presses from the top (disabled items are skipped).
MENU_OPTIONS = menu_downs("Opciones")
MENU_LAST_CAPTURE = menu_downs("Ultima captura...", last_capture=True)
MENU_SHOW_AFTER_CAPTURE = menu_downs("Mostrar opciones despues de capturar", last_capture=True)

STUB = """#!/bin/sh
# Records its arguments, NUL-separated, one file per call.
out="$FM_STUB_LOG/%s-$$"
for a in "$@"; do printf '%%s\\0' "$a"; done > "$out.tmp"
/bin/mv "$out.tmp" "$out"
"""


class Stubs:
    """A folder of stand-in desktop programs that record how they were started."""

    def __init__(self, root, names=("xdg-open", "xdg-email")):
        self.bin = os.path.join(root, "stub-bin")
        self.log = os.path.join(root, "stub-log")
        os.makedirs(self.bin)
        os.makedirs(self.log)
        for name in names:
            path = os.path.join(self.bin, name)
            with open(path, "w") as f:
                f.write(STUB % name)
            os.chmod(path, stat.S_IRWXU)

    def calls(self, name):
        """Argument lists of the finished calls of name, oldest first."""
        found = []
        for entry in os.listdir(self.log):
            if entry.startswith(name + "-") and not entry.endswith(".tmp"):
                path = os.path.join(self.log, entry)
                with open(path, "rb") as f:
                    args = f.read().decode("utf-8").split("\0")[:-1]
                found.append((os.path.getmtime(path), args))
        return [args for _, args in sorted(found)]

    def wait_calls(self, name, count, timeout=10):
        return wait_until(lambda: (lambda c: c if len(c) >= count else None)(self.calls(name)),
                          timeout, what="%d call(s) of %s" % (count, name))


def file_url_path(arg):
    url = urllib.parse.urlsplit(arg)
    assert url.scheme == "file", arg
    return urllib.parse.unquote(url.path)


class DialogsTest(unittest.TestCase):
    def start(self, settings=None, quiet=True, stub_names=("xdg-open", "xdg-email"), only_stubs=False):
        """Starts Fotomarco with the stand-ins first on its PATH (only_stubs: alone on it)."""
        self.xs = XSession.start(self)
        self.app = self.xs.fotomarco(settings=settings, quiet=quiet)
        self.stubs = Stubs(self.app.root, stub_names)
        base_env = self.app.env
        stubs = self.stubs

        def env():
            e = base_env()
            e["PATH"] = stubs.bin if only_stubs else stubs.bin + ":" + e["PATH"]
            e["FM_STUB_LOG"] = stubs.log
            return e

        self.app.env = env
        self.app.start()
        return self.app

    # -- windows of the program

    def windows_of_size(self, size):
        found = []
        for w in self.xs.search(pid=self.app.proc.pid):
            if w == self.app.wid:
                continue
            try:
                if tuple(self.xs.window_rect(w)[2:]) == size:
                    found.append(w)
            except AssertionError:
                pass  # gone meanwhile
        return found

    def wait_dialog(self, size=DIALOG_SIZE, title="Fotomarco"):
        wid = wait_until(lambda: [w for w in self.windows_of_size(size)
                                  if self.xs.window_title(w) == title],
                         what="dialog %r" % title)[0]
        time.sleep(0.2)
        return wid

    def wait_dialog_gone(self, wid):
        wait_until(lambda: wid not in self.xs.search(pid=self.app.proc.pid),
                   what="the dialog to close")

    def click_in(self, wid, point):
        # No --sync: xdotool waits for ever when the pointer is already there. XTEST
        # events keep their order, so the click lands where the pointer was moved.
        x, y, _, _ = self.xs.window_rect(wid)
        self.xs.run(["xdotool", "mousemove", str(x + point[0]), str(y + point[1]), "click", "1"])

    def menu(self, downs):
        self.xs.run(["xdotool", "mousemove", "1", "1"])  # see click_in
        self.app.choose_menu_item(downs)

    def open_options(self):
        self.menu(MENU_OPTIONS)
        return self.wait_dialog(OPTIONS_SIZE, "Opciones")

    def capture(self, folder=None):
        """CTRL+F12; returns the path of the new file in folder (the capture folder)."""
        folder = folder or self.app.capture_dir
        before = set(os.listdir(folder)) if os.path.isdir(folder) else set()

        def new_file():
            if not os.path.isdir(folder):
                return None
            # Files are written under a hidden temporary name and renamed when complete.
            new = [n for n in os.listdir(folder)
                   if n not in before and n != "Fotomarco.ini" and not n.startswith(".")]
            if not new:
                return None
            path = os.path.join(folder, new[0])
            size = os.path.getsize(path)
            time.sleep(0.1)
            return path if size > 0 and os.path.getsize(path) == size else None

        self.xs.key("ctrl+F12")
        path = wait_until(new_file, what="a new capture in %s" % folder)
        self.app.wait_title(lambda t: t != "Capturando...")
        return path

    # -- tests

    def test_each_action_of_the_dialog_after_a_capture(self):
        app = self.start(settings={"FirstRun": "0"}, quiet=False)
        # A name with spaces, a quote, brackets and parentheses: the pattern gives
        # "it's (1) ok" and the free-name search adds " [2]".
        options = self.open_options()
        self.click_in(options, EDIT_PATTERN)
        self.xs.key("ctrl+a")
        self.xs.type_text("it's (%n) ok")
        self.xs.key("Return")
        self.wait_dialog_gone(options)
        with open(os.path.join(app.capture_dir, "it's (1) ok.jpg"), "wb") as f:
            f.write(b"taken")

        path = self.capture()
        self.assertEqual(os.path.basename(path), "it's (1) ok [2].jpg")
        dialog = self.wait_dialog()

        # Open the file: xdg-open gets the file, the dialog stays.
        self.click_in(dialog, LABEL_OPEN)
        opened = self.stubs.wait_calls("xdg-open", 1)
        self.assertEqual(len(opened[0]), 1, opened)
        self.assertEqual(file_url_path(opened[0][0]), path)
        time.sleep(0.3)
        self.assertIn(dialog, self.xs.search(pid=app.proc.pid))

        # Mail: one call, the subject with the file name, one attachment with the full path.
        self.click_in(dialog, LABEL_MAIL)
        mail = self.stubs.wait_calls("xdg-email", 1)[0]
        self.wait_dialog_gone(dialog)
        self.assertEqual(mail[0], "--utf8", mail)
        self.assertEqual(mail.count("--attach"), 1, mail)
        self.assertEqual(mail[mail.index("--attach") + 1], path)
        self.assertEqual(mail[mail.index("--subject") + 1],
                         "Enviando por correo electrónico it's (1) ok [2].jpg")

        # "Ultima captura..." brings it back; the folder action opens the capture folder.
        self.menu(MENU_LAST_CAPTURE)
        dialog = self.wait_dialog()
        self.click_in(dialog, LABEL_FOLDER)
        self.wait_dialog_gone(dialog)
        opened = self.stubs.wait_calls("xdg-open", 2)
        self.assertEqual(os.path.normpath(file_url_path(opened[1][0])), app.capture_dir)

        # Delete answered No: file and dialog stay; answered Yes: both go.
        self.menu(MENU_LAST_CAPTURE)
        dialog = self.wait_dialog()
        self.click_in(dialog, LABEL_DELETE)
        app.message_box("Confirmar eliminar").answer("Escape")
        self.assertTrue(os.path.exists(path))
        self.assertIn(dialog, self.xs.search(pid=app.proc.pid))
        self.click_in(dialog, BTN_DELETE)
        app.message_box("Confirmar eliminar").answer("Return")
        self.wait_dialog_gone(dialog)
        self.assertFalse(os.path.exists(path))
        self.assertEqual(app.close(), 0)

    def test_check_box_with_the_close_button_and_the_menu_item(self):
        app = self.start(settings={"FirstRun": "0"}, quiet=False)
        self.capture()
        dialog = self.wait_dialog()
        self.click_in(dialog, CHECK_BOX)
        self.click_in(dialog, BTN_CLOSE)
        self.wait_dialog_gone(dialog)

        # The next capture shows no dialog.
        self.capture()
        time.sleep(1.0)
        self.assertEqual(self.windows_of_size(DIALOG_SIZE), [])

        # Checking "Mostrar opciones despues de capturar" again brings it back.
        self.menu(MENU_SHOW_AFTER_CAPTURE)
        self.capture()
        dialog = self.wait_dialog()
        self.click_in(dialog, BTN_CLOSE)
        self.wait_dialog_gone(dialog)
        self.assertEqual(app.close(), 0)
        self.assertEqual(app.read_settings().get("checknomostrarmsgguardada"), "0")

    def test_last_capture_after_the_file_was_deleted(self):
        app = self.start(stub_names=("xdg-open",))
        path = self.capture()
        os.remove(path)
        self.menu(MENU_LAST_CAPTURE)
        box = app.message_box("Fotomarco")
        self.assertNotEqual(tuple(self.xs.window_rect(box.wid)[2:]), DIALOG_SIZE)
        box.answer("Return")
        # The item is grey now: the same key presses reach "Abrir carpeta capturas".
        self.menu(MENU_LAST_CAPTURE)
        opened = self.stubs.wait_calls("xdg-open", 1)
        self.assertEqual(os.path.normpath(file_url_path(opened[0][0])), app.capture_dir)
        self.assertEqual(self.windows_of_size(DIALOG_SIZE), [])
        # The next capture enables it again.
        self.capture()
        self.menu(MENU_LAST_CAPTURE)
        dialog = self.wait_dialog()
        self.click_in(dialog, BTN_CLOSE)
        self.wait_dialog_gone(dialog)

    def test_mail_without_a_mail_program_is_silent(self):
        app = self.start(settings={"FirstRun": "0"}, quiet=False, stub_names=("xdg-open",),
                         only_stubs=True)
        self.capture()
        dialog = self.wait_dialog()
        before = set(self.xs.search(pid=app.proc.pid))
        self.click_in(dialog, LABEL_MAIL)
        self.wait_dialog_gone(dialog)
        time.sleep(0.5)
        self.assertEqual(set(self.xs.search(pid=app.proc.pid)) - before, set())
        self.assertEqual(app.close(), 0)

    def test_palette_changed_in_the_open_dialog_is_used_at_once(self):
        app = self.start(settings={"UltimoFormato": "GIF"})
        x, y, w, h = app.hole_rect()
        self.xs.pattern(x - 20, y - 20, w + 40, h + 40)
        app.activate()
        options = self.open_options()
        # "Monocromo": the fourth of the list.
        self.click_in(options, COMBO_PALETTE)
        time.sleep(0.3)
        self.xs.key("Down", "Down", "Down", "Return")
        time.sleep(0.2)
        path = self.capture()  # CTRL+F12 while the options dialog is open
        with Image.open(path) as im:
            colours = {c for _, c in im.convert("RGB").getcolors(1 << 16)}
        self.assertTrue(colours <= {(0, 0, 0), (255, 255, 255)}, colours)
        self.assertEqual(len(colours), 2)

        # "4 grises", then the dialog closed by its close box instead of "Aceptar".
        self.xs.activate(options)
        self.click_in(options, COMBO_PALETTE)
        time.sleep(0.3)
        self.xs.key("Up", "Return")
        time.sleep(0.2)
        self.xs.close_window(options)
        self.wait_dialog_gone(options)
        path = self.capture()
        with Image.open(path) as im:
            colours = {c for _, c in im.convert("RGB").getcolors(1 << 16)}
        self.assertTrue(all(r == g == b for r, g, b in colours), colours)
        self.assertLessEqual(len(colours), 4)
        self.assertGreater(len(colours), 2)

        # "Alta calidad", two below "4 grises": the pattern's few colours come out exact.
        options = self.open_options()
        self.click_in(options, COMBO_PALETTE)
        time.sleep(0.3)
        self.xs.key("Down", "Down", "Return")
        time.sleep(0.2)
        self.xs.close_window(options)
        self.wait_dialog_gone(options)
        path = self.capture()
        with Image.open(path) as im:
            self.assertEqual(im.size, (w, h))
            got = im.convert("RGB")
        screen = self.xs.screenshot().crop((x, y, x + w, y + h))
        self.assertEqual(got.tobytes(), screen.tobytes())

    def test_folder_chosen_in_one_run_is_in_force_in_the_next(self):
        app = self.start()
        chosen = os.path.join(app.home, "mis capturas 2")
        os.makedirs(chosen)
        options = self.open_options()
        before = set(self.xs.search(pid=app.proc.pid))
        self.click_in(options, BTN_FOLDER)
        chooser = wait_until(lambda: [w for w in self.xs.search(pid=app.proc.pid)
                                      if w not in before], what="the folder dialog")[0]
        time.sleep(0.5)
        self.xs.activate(chooser)
        self.xs.key("ctrl+a")
        self.xs.type_text(chosen)
        for _ in range(3):  # a completion popup may take the first Return
            self.xs.key("Return")
            time.sleep(0.5)
            if chooser not in self.xs.search(pid=app.proc.pid):
                break
        self.wait_dialog_gone(chooser)
        self.xs.close_window(options)
        self.wait_dialog_gone(options)

        self.capture(chosen)  # in force at once
        self.assertEqual(app.close(), 0)
        with open(os.path.join(app.config, "fotomarco", "Fotomarco.ini"), encoding="utf-8") as f:
            stored = f.read()
        self.assertIn("carpetaCapturas=" + chosen, stored)

        # The next run captures into the chosen folder too.
        app.start()
        count = len(os.listdir(chosen))
        self.capture(chosen)
        self.assertGreater(len(os.listdir(chosen)), count)
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
