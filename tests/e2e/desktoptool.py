# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs inside a GNOME Shell or KWin test session, as its user, on its session bus:
    desktoptool.py gnome-shot PATH     GNOME Shell's own picture of the screen (PNG at PATH)
    desktoptool.py gnome-keys SYM...   types X keysyms (e.g. 0xff1b, Escape) through Mutter's
                                       remote-desktop interface, as a keyboard would
    desktoptool.py with-gnome-keyboard CMD...
                                       runs CMD while the seat has a keyboard (Mutter's remote
                                       desktop): wl-paste needs one
    desktoptool.py kwin-shot           KWin's own picture of the screen, PNG on stdout
    desktoptool.py kwin-shortcut NAME  the keys (Qt codes) KWin holds for a global shortcut,
                                       which it then triggers as those keys would
    desktoptool.py screenshot-permission yes|no|unset|get
                                       what the portal's permission store holds for programs
                                       outside a sandbox taking screenshots
GNOME Shell answers its screenshot interface only to the owners of a few names (its own
screenshot tool's among them); KWin only to programs whose desktop entry declares the
interface, found by their executable: the session runs this script with a copy of the
interpreter that such an entry names."""

import io
import json
import os
import sys

from gi.repository import Gio, GLib

TIMEOUT_MS = 30000


def call(bus, dest, path, iface, method, args=None, fds=None):
    if fds is None:
        return bus.call_sync(dest, path, iface, method, args, None, Gio.DBusCallFlags.NONE,
                             TIMEOUT_MS, None).unpack()
    reply, _ = bus.call_with_unix_fd_list_sync(dest, path, iface, method, args, None,
                                               Gio.DBusCallFlags.NONE, TIMEOUT_MS, fds, None)
    return reply.unpack()


def gnome_shot(bus, path):
    # The name GNOME's screenshot tool owns: the shell lets its owner take pictures.
    call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
         "RequestName", GLib.Variant("(su)", ("org.gnome.Screenshot", 4)))
    ok, _ = call(bus, "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                 "org.gnome.Shell.Screenshot", "Screenshot",
                 GLib.Variant("(bbs)", (False, False, path)))
    if not ok:
        sys.exit("GNOME Shell took no picture")


def gnome_keys(bus, syms, chord=False):
    """Types the keysyms one after another, or (chord) holds each down until the last is
    pressed, as a user presses Ctrl+F12."""
    dest, iface = "org.gnome.Mutter.RemoteDesktop", "org.gnome.Mutter.RemoteDesktop.Session"
    (session,) = call(bus, dest, "/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                      "CreateSession")
    call(bus, dest, session, iface, "Start")
    steps = ([(s, True) for s in syms] + [(s, False) for s in reversed(syms)] if chord
             else [(s, p) for s in syms for p in (True, False)])
    try:
        for sym, pressed in steps:
            call(bus, dest, session, iface, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (sym, pressed)))
    finally:
        call(bus, dest, session, iface, "Stop")


def with_gnome_keyboard(bus, args):
    """Runs args while Mutter's remote desktop gives the seat a keyboard (a headless
    shell has none, and wl-paste needs one for the focus it takes); exits with its status."""
    import subprocess
    dest, iface = "org.gnome.Mutter.RemoteDesktop", "org.gnome.Mutter.RemoteDesktop.Session"
    (session,) = call(bus, dest, "/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                      "CreateSession")
    call(bus, dest, session, iface, "Start")
    try:
        for pressed in (True, False):  # the device comes with its first key
            call(bus, dest, session, iface, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (0xffe1, pressed)))
        r = subprocess.run(args, stdout=subprocess.PIPE, timeout=20)
    finally:
        call(bus, dest, session, iface, "Stop")
    sys.stdout.buffer.write(r.stdout)
    sys.exit(r.returncode)


def kwin_shot(bus):
    from PIL import Image
    read_end, write_end = os.pipe()
    fds = Gio.UnixFDList.new()
    index = fds.append(write_end)
    os.close(write_end)
    (meta,) = call(bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
                   "CaptureWorkspace", GLib.Variant("(a{sv}h)", ({
                       "include-cursor": GLib.Variant("b", False),
                       "native-resolution": GLib.Variant("b", True)}, index)), fds)
    for fd in fds.steal_fds():  # our copies: the pipe ends when KWin closes its own
        os.close(fd)
    chunks = []
    with os.fdopen(read_end, "rb") as f:
        while True:
            chunk = f.read(1 << 20)
            if not chunk:
                break
            chunks.append(chunk)
    data = b"".join(chunks)
    width, height, stride = meta["width"], meta["height"], meta["stride"]
    # QImage's 32-bit formats (RGB32, ARGB32, premultiplied): BGRA bytes in memory.
    img = Image.frombuffer("RGBA", (width, height), data, "raw", "BGRA", stride, 1).convert("RGB")
    out = io.BytesIO()
    img.save(out, "PNG", compress_level=1)
    sys.stdout.buffer.write(out.getvalue())


def kwin_script(bus, script):
    """Runs a KWin script (what a native Wayland window cannot be asked from Xwayland)."""
    import tempfile
    with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as f:
        f.write(script)
    try:
        name = "fm-e2e-%d" % os.getpid()
        (number,) = call(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                         GLib.Variant("(ss)", (f.name, name)))
        # KWin 5 puts each loaded script at /NUMBER (KWin 6 at /Scripting/ScriptNUMBER).
        call(bus, "org.kde.KWin", "/%d" % number, "org.kde.kwin.Script", "run")
        call(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
             GLib.Variant("(s)", (name,)))
    finally:
        os.unlink(f.name)


def kwin_place(bus, caption, x, y, width, height):
    """Gives KWin's window of that caption no frame and that geometry, and activates it.
    Twice: the first geometry is taken while the frame is still counted."""
    script = ("workspace.clientList().forEach(function (c) { if (c.caption == %s) {"
              " c.noBorder = true; var g = c.frameGeometry; g.x = %d; g.y = %d; g.width = %d;"
              " g.height = %d; c.frameGeometry = g; workspace.activeClient = c; } });"
              % (json.dumps(caption), x, y, width, height))
    for _ in range(2):
        kwin_script(bus, script)


def kwin_shortcut(bus, name):
    """Prints the keys KWin's global shortcuts service holds for the shortcut name (Qt key
    codes), then triggers it as its keys would."""
    dest, accel = "org.kde.kglobalaccel", "org.kde.kglobalaccel.Component"
    (components,) = call(bus, dest, "/kglobalaccel", "org.kde.KGlobalAccel", "allComponents")
    for path in components:
        (names,) = call(bus, dest, path, accel, "shortcutNames", GLib.Variant("(s)", ("default",)))
        if name in names:
            (unique,) = call(bus, dest, path, "org.freedesktop.DBus.Properties", "Get",
                             GLib.Variant("(ss)", (accel, "uniqueName")))
            (keys,) = call(bus, dest, "/kglobalaccel", "org.kde.KGlobalAccel", "shortcut",
                           GLib.Variant("(as)", ([unique, name, "", ""],)))
            print(" ".join(str(k) for k in keys), flush=True)
            call(bus, dest, path, accel, "invokeShortcut", GLib.Variant("(ss)", (name, "default")))
            return
    sys.exit("no global shortcut named " + name)


def screenshot_permission(bus, value):
    dest, path = "org.freedesktop.impl.portal.PermissionStore", "/org/freedesktop/impl/portal/PermissionStore"
    iface = "org.freedesktop.impl.portal.PermissionStore"
    if value == "get":
        try:
            entries, _ = call(bus, dest, path, iface, "Lookup", GLib.Variant("(ss)", ("screenshot", "screenshot")))
        except GLib.Error:
            entries = {}  # no table: nobody answered yet
        print(" ".join(entries.get("", [])) or "unset")
        return
    if value == "unset":
        try:
            call(bus, dest, path, iface, "DeletePermission",
                 GLib.Variant("(sss)", ("screenshot", "screenshot", "")))
        except GLib.Error:
            pass  # nothing stored
        return
    call(bus, dest, path, iface, "SetPermission",
         GLib.Variant("(sbssas)", ("screenshot", True, "screenshot", "", [value])))


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    cmd = sys.argv[1]
    if cmd == "gnome-shot":
        gnome_shot(bus, sys.argv[2])
    elif cmd == "gnome-keys":
        gnome_keys(bus, [int(s, 0) for s in sys.argv[2:]])
    elif cmd == "gnome-chord":
        gnome_keys(bus, [int(s, 0) for s in sys.argv[2:]], chord=True)
    elif cmd == "screenshot-permission":
        screenshot_permission(bus, sys.argv[2])
    elif cmd == "kwin-shot":
        kwin_shot(bus)
    elif cmd == "with-gnome-keyboard":
        with_gnome_keyboard(bus, sys.argv[2:])
    elif cmd == "kwin-place":
        kwin_place(bus, sys.argv[2], *[int(v) for v in sys.argv[3:7]])
    elif cmd == "kwin-shortcut":
        kwin_shortcut(bus, sys.argv[2])
    else:
        sys.exit("unknown command " + cmd)


if __name__ == "__main__":
    main()
