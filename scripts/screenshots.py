# SPDX-License-Identifier: GPL-3.0-or-later
"""Takes the README's pictures: Fotomarco on a private Xvfb with openbox, over a sample
desktop. Saves, under the output folder (docs/ by default):

  screenshot-main.png            the main window over the sample desktop
  screenshot-after-capture.png   the dialog after a capture
  screenshot-options.png         the options dialog

and the same three with a -12pt suffix, taken with a 12-point desktop font (through the
qt6ct platform theme); each of them in English too, with -en before the suffix
(screenshot-main-en.png, screenshot-main-en-12pt.png...), from LANG=en_US.UTF-8. With
--all, the size dialog and the about box too. Run with
/usr/bin/python3 (Pillow); see scripts/screenshots.sh."""

import argparse
import ctypes
import ctypes.util
import os
import sys
import tempfile
import time

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

from xsession import XSession, menu_downs, wait_until  # noqa: E402

SCREEN = (1280, 800)
MENU_OPTIONS = menu_downs("Opciones")
MENU_SIZE = menu_downs("Ingresar tamaño manualmente...")
MENU_ABOUT = menu_downs("Acerca de...")


def font(size, bold=False):
    name = "DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf"
    for folder in ("/usr/share/fonts/truetype/dejavu",):
        path = os.path.join(folder, name)
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    return ImageFont.load_default()


def sample_desktop(path):
    """A desktop with a wallpaper, a photo viewer and a text window: something to frame."""
    w, h = SCREEN
    img = Image.new("RGB", (w, h))
    d = ImageDraw.Draw(img)
    for y in range(h):  # a calm blue-green wallpaper
        t = y / h
        d.line([(0, y), (w, y)], fill=(int(40 + 30 * t), int(90 + 60 * t), int(140 + 40 * t)))
    # A picture window with a small landscape.
    d.rectangle([120, 110, 760, 590], fill=(250, 250, 250), outline=(90, 90, 90))
    d.rectangle([120, 110, 760, 140], fill=(225, 225, 225))
    d.text((132, 117), "vacaciones.jpg - Visor de imágenes", font=font(14), fill=(40, 40, 40))
    for y in range(150, 420):
        t = (y - 150) / 270
        d.line([(130, y), (750, y)], fill=(int(120 + 100 * t), int(170 + 60 * t), 240))
    d.ellipse([590, 180, 670, 260], fill=(255, 210, 80))
    d.polygon([(130, 420), (300, 250), (470, 420)], fill=(90, 110, 130))
    d.polygon([(360, 420), (540, 230), (750, 420)], fill=(70, 95, 115))
    d.polygon([(540, 230), (505, 268), (575, 268)], fill=(245, 245, 250))
    d.rectangle([130, 420, 750, 580], fill=(70, 140, 70))
    for x in range(150, 740, 60):
        d.rectangle([x, 470, x + 8, 520], fill=(100, 70, 40))
        d.ellipse([x - 18, 430, x + 26, 480], fill=(40, 110, 50))
    # A text window.
    d.rectangle([820, 200, 1220, 620], fill=(255, 255, 255), outline=(90, 90, 90))
    d.rectangle([820, 200, 1220, 230], fill=(225, 225, 225))
    d.text((832, 207), "notas.txt - Editor", font=font(14), fill=(40, 40, 40))
    lines = ["Lista para el viaje:", "", "- cámara y cargador", "- mapas impresos",
             "- reservas del hotel", "", "Capturar el mapa con Fotomarco", "y mandarlo por correo."]
    for i, line in enumerate(lines):
        d.text((836, 246 + 24 * i), line, font=font(15), fill=(30, 30, 30))
    img.save(path)


def set_root_picture(display, path):
    """Makes the picture the root window's background, as a desktop's wallpaper; the pixmap
    outlives this connection (RetainPermanent) until the X server ends."""
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XDefaultScreen.argtypes = [ctypes.c_void_p]
    x.XDefaultVisual.restype = ctypes.c_void_p
    x.XDefaultVisual.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XDefaultGC.restype = ctypes.c_void_p
    x.XDefaultGC.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCreatePixmap.restype = ctypes.c_ulong
    x.XCreatePixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint,
                                ctypes.c_uint]
    x.XCreateImage.restype = ctypes.c_void_p
    x.XCreateImage.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                               ctypes.c_int, ctypes.c_char_p, ctypes.c_uint, ctypes.c_uint,
                               ctypes.c_int, ctypes.c_int]
    x.XPutImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_void_p,
                            ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint]
    x.XSetWindowBackgroundPixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
    x.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XSetCloseDownMode.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    img = Image.open(path).convert("RGB")
    w, h = img.size
    data = ctypes.create_string_buffer(img.convert("RGBX").tobytes("raw", "BGRX"), w * h * 4)
    dpy = x.XOpenDisplay(display.encode())
    screen = x.XDefaultScreen(dpy)
    root = x.XDefaultRootWindow(dpy)
    pixmap = x.XCreatePixmap(dpy, root, w, h, 24)
    ximage = x.XCreateImage(dpy, x.XDefaultVisual(dpy, screen), 24, 2, 0, data, w, h, 32, w * 4)
    x.XPutImage(dpy, pixmap, x.XDefaultGC(dpy, screen), ximage, 0, 0, 0, 0, w, h)
    x.XSetWindowBackgroundPixmap(dpy, root, pixmap)
    x.XClearWindow(dpy, root)
    x.XSetCloseDownMode(dpy, 1)  # RetainPermanent
    x.XCloseDisplay(dpy)  # (the image's data belongs to Python: not destroyed through X)


def crop_window(xs, wid, margin=0):
    x, y, w, h = xs.frame_rect(wid)
    shot = xs.screenshot()
    return shot.crop((max(0, x - margin), max(0, y - margin),
                      min(shot.width, x + w + margin), min(shot.height, y + h + margin)))


def new_window(xs, app, before, what):
    wid = wait_until(lambda: [w for w in xs.search(pid=app.proc.pid)
                              if w not in before and w != app.wid], what=what)[0]
    time.sleep(0.6)
    return wid


# The languages: file name part and locale.
LANGUAGES = (("", "C.UTF-8"), ("-en", "en_US.UTF-8"))


def take(out, suffix, points, extra, language=LANGUAGES[0]):
    suffix = language[0] + suffix
    with XSession(screen="%dx%dx24" % SCREEN) as xs:
        wallpaper = os.path.join(xs.tmp, "desktop.png")
        sample_desktop(wallpaper)
        set_root_picture(xs.display, wallpaper)
        # The frame over the landscape, the hole on the mountains.
        app = xs.fotomarco(settings={"left": 260, "top": 190, "CheckNoMostrarMsgGuardada": "0",
                                     "UltimoFormato": "JPG"})
        base_env = app.env
        app.env = lambda base=base_env: dict(base(), LANG=language[1], LC_ALL=language[1])
        if points:
            conf = os.path.join(app.config, "qt6ct")
            os.makedirs(conf, exist_ok=True)
            with open(os.path.join(conf, "qt6ct.conf"), "w", encoding="utf-8") as f:
                f.write("[Appearance]\nstyle=Fusion\ncustom_palette=false\nicon_theme=\n"
                        "[Fonts]\ngeneral=\"DejaVu Sans,%d,-1,5,400,0,0,0,0,0,0,0,0,0,0,1\"\n"
                        "fixed=\"DejaVu Sans Mono,%d,-1,5,400,0,0,0,0,0,0,0,0,0,0,1\"\n"
                        % (points, points))
            themed_env = app.env
            app.env = lambda: dict(themed_env(), QT_QPA_PLATFORMTHEME="qt6ct")
        app.start(wait=False)
        app.wid = xs.wait_window(r"^Fotomarco - (por|by) ", pid=app.proc.pid)
        time.sleep(0.8)
        app.activate()
        time.sleep(0.4)
        xs.run(["xdotool", "mousemove", "5", "5"])
        shot = xs.screenshot()
        x, y, w, h = app.rect()
        shot.crop((max(0, x - 120), max(0, y - 90), min(shot.width, x + w + 220),
                   min(shot.height, y + h + 110))).save(os.path.join(out, "screenshot-main%s.png" % suffix))

        before = set(xs.search(pid=app.proc.pid))
        xs.key("ctrl+F12")
        dialog = new_window(xs, app, before, "the after-capture dialog")
        crop_window(xs, dialog).save(os.path.join(out, "screenshot-after-capture%s.png" % suffix))
        xs.activate(dialog)
        xs.key("Return")
        wait_until(lambda: dialog not in xs.search(pid=app.proc.pid), what="dialog closed")

        menus = [(MENU_OPTIONS, "screenshot-options%s.png")]
        if extra:
            menus += [(MENU_SIZE, "screenshot-size%s.png"), (MENU_ABOUT, "screenshot-about%s.png")]
        for downs, name in menus:
            xs.run(["xdotool", "mousemove", "1", "1"])
            before = set(xs.search(pid=app.proc.pid))
            app.choose_menu_item(downs + (1 if downs > MENU_OPTIONS else 0))  # "Ultima captura..." is on now
            wid = new_window(xs, app, before, name)
            crop_window(xs, wid).save(os.path.join(out, name % suffix))
            xs.close_window(wid)
            wait_until(lambda: wid not in xs.search(pid=app.proc.pid), what="window closed")
        app.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", nargs="?", default=os.path.join(os.path.dirname(HERE), "docs"))
    parser.add_argument("--all", action="store_true", help="also the size dialog and the about box")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for language in LANGUAGES:
        take(args.out, "", None, args.all, language)
    if not os.path.exists("/usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/libqt6ct.so"):
        print("qt6ct is not installed: no 12-point pictures", file=sys.stderr)
        return
    for language in LANGUAGES:
        take(args.out, "-12pt", 12, args.all, language)
    print("saved in %s" % args.out)


if __name__ == "__main__":
    main()
