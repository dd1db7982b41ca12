# SPDX-License-Identifier: GPL-3.0-or-later
"""Fotomarco in English (LANG=en_US.UTF-8) and in Spanish as a screen reader reads it.

A private Xvfb session with its own session bus and accessibility bus (at-spi-bus-launcher);
the program runs with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 and atspi_tree.py reads its
windows through AT-SPI (pyatspi), as Orca would. Every window is reached from the keyboard:
the menu key opens the popup menu, its items are chosen with Down and Return, F1 gives the
quick help, Return and Escape close the dialogs. In both languages every push button,
tool button (check box when it toggles) and menu item of the five windows has a name, the
nine buttons of the main window have nine different names, and the texts are those of the
language.
"""
import json
import os
import re
import subprocess
import time
import unittest

from xsession import XSession, menu_downs, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
BUTTON_ROLES = {"push button", "toggle button", "check box", "radio button"}
MENU_ROLES = {"menu item", "check menu item", "radio menu item"}

TEXTS = {
    "en": {
        "LANG": "en_US.UTF-8",
        "caption": r"^Fotomarco - by fotomarco\.example\.org \(\d+px by \d+px\)$",
        "toolbar": {"Close", "Capture!", "Open capture folder", "Keep always on top",
                    "Capture the whole screen", "Capture the active window",
                    "Capture through the see-through frame", "More options...",
                    "Record animated GIF (CTRL+SHIFT+F12)"},
        "menu": {"JPG (for photos)", "GIF (for pictures)", "Copy to clipboard", "Options",
                 "Record animated GIF", "Open capture folder", "Follow another window",
                 "Always on top", "Show options after capturing", "With sound",
                 "96 x 96 (MSN avatar size)", "Enter size...", "Quick help", "About...",
                 "I like this program! I want to donate", "More programs..."},
        "quick help": "Quick help",
        "box button": "OK",
        "options": ("Options", {"OK", "See what the file name would be", "Browse..."}),
        "size": ("Size", {"OK"}),
        "about": ("About Fotomarco ", {"Close window"}),
        "after capture": ("Fotomarco", {"Close", "Open file", "Delete", "Send by e-mail",
                                        "Open folder and show file", "Don't show this message again"}),
    },
    "es": {
        "LANG": "C.UTF-8",
        "caption": r"^Fotomarco - por fotomarco\.example\.org \(\d+px por \d+px\)$",
        "toolbar": {"Cerrar", "Capturar!", "Abrir carpeta capturas", "Mantener siempre arriba",
                    "Capturar la pantalla completa", "Capturar la ventana activa",
                    "Capturar con el marco transparente", "Más opciones...",
                    "Grabar GIF animado (CTRL+SHIFT+F12)"},
        "menu": {"JPG (para fotos)", "GIF (para imágenes)", "Copiar al portapapeles", "Opciones",
                 "Grabar GIF animado", "Abrir carpeta capturas", "Seguir posición con otra ventana",
                 "Siempre arriba", "Mostrar opciones despues de capturar", "Con sonido",
                 "96 x 96 (tamaño avatar de MSN)", "Ingresar tamaño manualmente...", "Ayuda rápida",
                 "Acerca de...", "Me gusta este programa! Quiero donar", "Más programas..."},
        "quick help": "Ayuda rápida",
        "box button": "Aceptar",
        "options": ("Opciones", {"Aceptar", "Ver como quedaria el nombre del archivo", "Examinar..."}),
        "size": ("Tamaño", {"Aceptar"}),
        "about": ("Acerca de Fotomarco ", {"Cerrar ventana"}),
        "after capture": ("Fotomarco", {"Cerrar", "Abrir archivo", "Eliminar", "Enviar por email",
                                        "Abrir carpeta y localizar archivo",
                                        "No volver a mostrar este mensaje"}),
    },
}


@unittest.skipUnless(os.access(LAUNCHER, os.X_OK), "at-spi2-core is not installed")
class ScreenReaderTest(unittest.TestCase):
    def start(self, language):
        self.t = TEXTS[language]
        self.xs = XSession.start(self)
        self.bus = self.xs.session_bus()
        self.xs.spawn([LAUNCHER, "--launch-immediately"], env=self.xs.env(DBUS_SESSION_BUS_ADDRESS=self.bus),
                      log_name="at-spi-bus-launcher.log")
        # The after-capture dialog shows; the quick help of a first run does not.
        self.app = self.xs.fotomarco(bus=self.bus, quiet=False, settings={"FirstRun": "0"})
        base_env = self.app.env
        lang = self.t["LANG"]
        self.app.env = lambda: dict(base_env(), QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG=lang, LC_ALL=lang)
        self.app.start(wait=False)
        self.app.wid = self.xs.wait_window(r"^Fotomarco - (por|by) ", pid=self.app.proc.pid)
        return self.app

    # -- what a screen reader reads

    def windows(self):
        r = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "atspi_tree.py"), "fotomarco"],
                           env=self.xs.env(DBUS_SESSION_BUS_ADDRESS=self.bus), capture_output=True,
                           text=True, timeout=30)
        if r.returncode != 0:
            raise AssertionError("atspi_tree.py failed: " + r.stderr[-2000:])
        return json.loads(r.stdout or "[]")

    def window(self, title_start, role_set=None):
        """The first accessible window whose title starts so and that shows controls."""
        def found():
            for w in self.windows():
                shown = [c for c in w["controls"] if c[3]]
                if w["title"].startswith(title_start) and shown and \
                        (role_set is None or any(c[0] in role_set for c in shown)):
                    return w
            return None
        return wait_until(found, timeout=15, what="accessible window %r" % title_start)

    def check_named(self, window, roles):
        unnamed = [c for c in window["controls"] if c[0] in roles and not c[1].strip()]
        self.assertEqual(unnamed, [], "controls without a name in %r" % window["title"])

    # -- keyboard

    def menu_key(self):
        """Opens the popup menu with the menu key; its first item is chosen."""
        before = set(self.xs.search(pid=self.app.proc.pid))
        self.app.activate()
        self.xs.key("Menu")
        wait_until(lambda: set(self.xs.search(pid=self.app.proc.pid)) - before, what="popup menu")

    def choose(self, item):
        self.menu_key()
        self.xs.key(*(["Down"] * (menu_downs(item) - 1)), "Return")

    def follow_focus(self, seconds):
        """A listener that reports what takes the focus, as a screen reader follows it."""
        listener = self.xs.spawn(["/usr/bin/python3", os.path.join(HERE, "atspi_tree.py"), "--focus",
                                  str(seconds)], env=self.xs.env(DBUS_SESSION_BUS_ADDRESS=self.bus),
                                 capture_lines=True, log_name="focus-%d.log" % time.monotonic_ns())
        listener.wait_line("ready")
        return listener

    def walk_every_window(self, language):
        self.start(language)
        t = self.t
        self.assertRegex(self.app.title(), t["caption"])

        main = self.window(self.app.title())
        self.check_named(main, BUTTON_ROLES)
        toolbar = [c[1] for c in main["controls"] if c[0] in BUTTON_ROLES]
        self.assertEqual(len(toolbar), 9, toolbar)
        self.assertEqual(len(set(toolbar)), 9, "toolbar names repeat: %r" % toolbar)
        self.assertEqual(set(toolbar), t["toolbar"])

        # The popup menu from the keyboard (the menu key): Down reaches every item, and
        # each is read with its name. (Qt keeps popups out of the application's tree: a
        # screen reader learns of them through the focus.)
        listener = self.follow_focus(10)
        self.menu_key()
        self.xs.key(*(["Down"] * 25))
        read = lambda: [json.loads(l) for l in listener.lines[1:]]
        wait_until(lambda: t["menu"] <= {name for role, name in read()}, timeout=10,
                   what="every menu item read")
        self.xs.key("Escape")
        items = [(role, name) for role, name in read() if role in MENU_ROLES]
        self.assertEqual([i for i in items if not i[1].strip()], [])

        # A message box: the quick help (F1).
        self.app.activate()
        self.xs.key("F1")
        box = self.app.message_box(t["quick help"])
        shown = self.window(t["quick help"], BUTTON_ROLES)
        self.assertIn(t["box button"], [c[1] for c in shown["controls"] if c[0] in BUTTON_ROLES])
        self.check_named(shown, BUTTON_ROLES)
        box.answer("Return")

        # The dialogs, each opened from the menu with the keyboard.
        for item, key, close in (("Opciones", "options", "Return"),
                                 ("Ingresar tamaño manualmente...", "size", "Escape"),
                                 ("Acerca de...", "about", "Return")):
            with self.subTest(dialog=key):
                title, names = t[key]
                self.choose(item)
                dialog = self.window(title, BUTTON_ROLES)
                wid = wait_until(lambda: [w for w in self.xs.search(pid=self.app.proc.pid)
                                          if w != self.app.wid and
                                          self.xs.window_title(w).startswith(title)],
                                 what="dialog window %r" % title)[0]
                self.xs.activate(wid)
                self.xs.key(close)
                wait_until(lambda: wid not in self.xs.search(pid=self.app.proc.pid),
                           what="%r to close" % title)
                self.check_named(dialog, BUTTON_ROLES | MENU_ROLES)
                self.assertLessEqual(names, {c[1] for c in dialog["controls"]})

        # The dialog after a capture (CTRL+F12).
        self.app.activate()
        self.xs.key("ctrl+F12")
        title, names = t["after capture"]
        after = wait_until(lambda: next((w for w in self.windows() if w["title"] == title and
                                         any(c[3] and c[0] in BUTTON_ROLES for c in w["controls"])),
                                        None), timeout=15, what="the dialog after a capture")
        self.check_named(after, BUTTON_ROLES)
        self.assertLessEqual(names, {c[1] for c in after["controls"]})

    def test_spanish_every_control_named_for_a_screen_reader(self):
        self.walk_every_window("es")

    def test_english_with_lang_en_us(self):
        self.walk_every_window("en")


if __name__ == "__main__":
    unittest.main()
