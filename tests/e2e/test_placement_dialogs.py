# SPDX-License-Identifier: GPL-3.0-or-later
"""The size dialog and the about box on a real X server: a typed-in size sets the main
window, bad values change nothing, the dialog keeps its values; the about box's hidden
effect paints the screen with x*x*y and then congratulates."""

import ctypes
import ctypes.util
import time
import unittest

from xsession import XSession, menu_downs, wait_until

MENU_320X240 = menu_downs("320 x 240")
MENU_SIZE = menu_downs("Ingresar tamaño manualmente...")
MENU_ABOUT = menu_downs("Acerca de...")


def effect_colour(x, y):
    c = (x * x * y) & 0xFFFFFFFF
    return (c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)


def choose(app, downs):
    """Opens the popup menu and picks an item. The pointer leaves the toolbar first:
    `xdotool mousemove --sync` waits forever for a move to where the pointer already is."""
    app.s.run(["xdotool", "mousemove", "0", "0"])
    app.choose_menu_item(downs)


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class RootPixels:
    """Reads pixels of the root window straight from the X server (a few ms, where
    `import` takes most of a second): fast enough to catch a picture shown briefly."""

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise AssertionError("cannot open display %s" % display)
        self.root = self.x.XDefaultRootWindow(self.dpy)

    def grab(self, width, height):
        """{(x, y): (r, g, b)} reader over the rectangle (0, 0, width, height)."""
        img = self.x.XGetImage(self.dpy, self.root, 0, 0, width, height, 0xFFFFFFFF, 2)
        if not img:
            raise AssertionError("XGetImage failed")
        i = img.contents
        if i.bits_per_pixel != 32:
            raise AssertionError("expected 32 bits per pixel, got %d" % i.bits_per_pixel)
        bpl = i.bytes_per_line
        raw = ctypes.string_at(i.data, bpl * height)
        self.x.XFree(ctypes.cast(i.data, ctypes.c_void_p))
        self.x.XFree(ctypes.cast(img, ctypes.c_void_p))
        return lambda x, y: (raw[y * bpl + x * 4 + 2], raw[y * bpl + x * 4 + 1], raw[y * bpl + x * 4])

    def close(self):
        self.x.XCloseDisplay(self.dpy)


class SizeDialogTest(unittest.TestCase):
    def setUp(self):
        self.xs = XSession.start(self)
        self.app = self.xs.fotomarco(settings={"left": 100, "top": 100}).start()

    def open_dialog(self):
        choose(self.app, MENU_SIZE)
        return self.app.message_box("Tamaño")

    def type_size(self, width, height):
        """Opens the dialog, types both values (each field clicked first: the dialog keeps
        the focus where it was left) and presses Enter."""
        xs = self.xs
        box = self.open_dialog()
        xs.activate(box.wid)
        x, y, _, _ = xs.window_rect(box.wid)
        for (fx, fy), text in (((56, 28), width), ((56, 56), height)):
            # panel at 7,6; the field's text area left of its arrows.
            xs.click(x + 7 + fx + 25, y + 6 + fy + 11)
            xs.key("ctrl+a", "BackSpace")
            if text:
                xs.run(["xdotool", "type", "--delay", "20", "--", text])
        xs.key("Return")
        wait_until(lambda: box.wid not in xs.search(), what="the size dialog to close")

    def test_typed_size_and_bad_values(self):
        app = self.app
        x0, y0, _, _ = app.rect()
        self.type_size("320", "240")
        wait_until(lambda: app.rect()[2:] == (328, 303), what="a 328x303 window")
        self.assertTrue(app.wait_title(lambda t: t.endswith(" (320px por 240px)")))
        time.sleep(0.3)
        self.assertEqual(app.rect(), (x0, y0, 328, 303), "the top-left corner stays")

        for width, height in (("0", "240"), ("320", "0"), ("-5", "240"), ("320", "-1"),
                              ("abc", "240"), ("320", "1x"), ("", "")):
            with self.subTest(width=width, height=height):
                self.type_size(width, height)
                time.sleep(0.2)
                self.assertEqual(app.rect(), (x0, y0, 328, 303))
                self.assertTrue(app.title().endswith(" (320px por 240px)"))

        # The dialog shows what was typed last: Enter alone sets that size again.
        # (Wide enough for the popup menu's right click on the toolbar.)
        self.type_size("300", "100")
        wait_until(lambda: app.rect()[2:] == (308, 163), what="a 308x163 window")
        choose(app, MENU_320X240)
        wait_until(lambda: app.rect()[2:] == (328, 303), what="the 320 x 240 preset")
        box = self.open_dialog()
        self.xs.activate(box.wid)
        self.xs.key("Return")
        wait_until(lambda: app.rect()[2:] == (308, 163), what="the kept values applied again")


class AboutBoxTest(unittest.TestCase):
    def test_hidden_effect_then_message(self):
        xs = XSession.start(self)
        app = xs.fotomarco(settings={"left": 100, "top": 100}).start()
        choose(app, MENU_ABOUT)
        about = app.message_box("Acerca de Fotomarco 1.0.4")
        xs.activate(about.wid)
        x, y, _, _ = xs.window_rect(about.wid)
        # icon: 64x64 at 3,3 in iconFrame (16,16 in panel, at 8,8).
        ix, iy = x + 8 + 16 + 3 + 32, y + 8 + 16 + 3 + 32
        xs.run(["xdotool", "mousemove", "--sync", str(ix), str(iy), "click", "--repeat", "2",
                "--delay", "80", "1"])
        # The picture covers the whole screen for a moment.
        pixels = RootPixels(xs.display)
        self.addCleanup(pixels.close)
        pixel = wait_until(lambda: (lambda p: p if p(1, 1) == (1, 0, 0) else None)(
            pixels.grab(1920, 1080)), timeout=5, interval=0.01, what="the hidden effect on screen")
        points = [(px, py) for px in (0, 1, 5, 16, 255, 256, 1000, 1919)
                  for py in (0, 1, 3, 200, 777, 1079)]
        wrong = [(p, pixel(*p), effect_colour(*p)) for p in points if pixel(*p) != effect_colour(*p)]
        self.assertEqual(wrong, [])

        # The effect goes (the desktop is back), and then the message shows. (The wait
        # also keeps the window search below from meeting the effect's window half gone.)
        wait_until(lambda: pixels.grab(8, 8)(1, 1) != (1, 0, 0), what="the effect to end")
        box = app.message_box("Easter Egg", timeout=10)
        self.assertNotEqual(pixels.grab(8, 8)(1, 1), (1, 0, 0))
        box.answer("Return")
        xs.activate(about.wid)
        xs.key("Return")  # "Cerrar ventana" is the default button
        wait_until(lambda: about.wid not in xs.search(), what="the about box to close")
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
