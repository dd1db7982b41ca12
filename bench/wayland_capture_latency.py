# SPDX-License-Identifier: GPL-3.0-or-later
"""Capture latency on Wayland: from the hot key to the closed 1920x1080 JPG, beside the
desktop's own tool.

A headless session (tests/e2e/waylandsession.py) with a 2560x1440 output at scale 1 shows
the test pattern. Fotomarco's frame is sized to a 1920x1080 hole, and each run waits for
the file in the capture folder (inotifywait: close_write, or the rename of the complete
file). Per desktop:
- sway: CTRL+F12 typed with wtype, bound to `fotomarco --capturar` as the README tells sway
  users; beside `grim -g` of the same region, written as JPG quality 80 by cjpeg (Debian's
  grim is built without JPG).
- kwin (KDE Plasma 5.27): `fotomarco --capturar`, as a custom shortcut runs it; beside
  `spectacle -b -n -f -o` (the whole screen: Spectacle takes no region without the user).
- gnome (GNOME Shell 43): `fotomarco --capturar`; beside `gnome-screenshot -f` (the whole
  screen).
Every tool runs as the session's user, from its start to close_write. Runs are interleaved,
the first round is dropped; medians and the ratio to the desktop's tool are printed.

Usage: /usr/bin/python3 bench/wayland_capture_latency.py [RUNS] [sway|kwin|gnome]
       (FOTOMARCO_BIN_DIR = build/bin)
"""

import os
import shutil
import subprocess
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

from waylandsession import GnomeSession, KWinSession, WaylandSession  # noqa: E402
from xsession import MARGINS  # noqa: E402
from capture_latency import timed_until_close_write  # noqa: E402

OUTPUT = (2560, 1440)
W, H = 1920, 1080


SESSIONS = {"sway": WaylandSession, "kwin": KWinSession, "gnome": GnomeSession}


def peer_tool(desktop, ws, rect, out, env):
    """The desktop's own tool: its name and a command that writes out/shot.jpg."""
    jpg = os.path.join(out, "shot.jpg")
    if desktop == "kwin":
        args = ws.as_user(["spectacle", "-b", "-n", "-f", "-o", jpg], env)
        return "spectacle -b -n -f -o", lambda: subprocess.run(
            args, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if desktop == "gnome":
        args = ws.as_user(["gnome-screenshot", "-f", jpg], env)
        return "gnome-screenshot -f", lambda: subprocess.run(
            args, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    x, y, w, h = rect
    grim = ws.as_user(["grim", "-g", "%d,%d %dx%d" % (x, y, w, h), "-t", "ppm", "-"], env)
    cjpeg = ["cjpeg", "-quality", "80", "-outfile", jpg]

    def grim_to_jpg():
        # Debian's grim is built without JPG: its picture goes through cjpeg.
        shot = subprocess.Popen(grim, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        subprocess.run(cjpeg, stdin=shot.stdout, check=False)
        shot.stdout.close()
        shot.wait()
    return "grim -g | cjpeg -q 80", grim_to_jpg


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 9
    desktop = sys.argv[2] if len(sys.argv) > 2 else "sway"
    if desktop not in SESSIONS:
        sys.exit("desktop: one of " + ", ".join(SESSIONS))
    needed = {"sway": "cjpeg", "kwin": "spectacle", "gnome": "gnome-screenshot"}[desktop]
    for tool in ("inotifywait", needed):
        if not shutil.which(tool):
            sys.exit("missing tool: %s (bash scripts/install-deps.sh bench)" % tool)
    ws = SESSIONS[desktop].start(None, scale=1, size=OUTPUT)
    try:
        ws.allow_screenshots()
        settings = {"width": W + MARGINS["left"] + MARGINS["right"],
                    "height": H + MARGINS["top"] + MARGINS["bottom"], "UltimoFormato": "JPG"}
        app = ws.fotomarco(settings=settings).start()
        title = app.title()
        if not title.endswith("(%dpx por %dpx)" % (W, H)):
            sys.exit("frame not at %dx%d: %r" % (W, H, title))
        out = os.path.join(ws.tmp, "others")
        os.makedirs(out)
        ws.give(out)
        env = ws.env()
        peer, peer_command = peer_tool(desktop, ws, app.hole_rect(), out, env)
        if desktop == "sway":
            # CTRL+F12 as a sway user has it: bound to fotomarco --capturar (sway offers no
            # GlobalShortcuts portal), typed into the compositor by wtype.
            ws.swaymsg("bindsym", "ctrl+F12", "exec", ws.program + " --capturar")
            ours = "fotomarco (CTRL+F12)"
            press = ws.as_user(["wtype", "-M", "ctrl", "-k", "F12", "-m", "ctrl"], env)
        else:
            ours = "fotomarco --capturar"
            press = ws.as_user([ws.program, "--capturar"], app.env())
        tools = {
            ours: (app.capture_dir, lambda: subprocess.run(press, check=False)),
            peer: (out, peer_command),
        }
        times = {name: [] for name in tools}
        sizes = {name: [] for name in tools}
        for r in range(runs + 1):
            for name, (folder, command) in tools.items():
                seconds, written = timed_until_close_write(folder, command)
                path = os.path.join(folder, written)
                if name.startswith("fotomarco"):
                    app.wait_title(lambda t: t != "Capturando...")
                if r > 0:
                    times[name].append(seconds)
                    sizes[name].append(os.path.getsize(path))
                for f in os.listdir(folder):
                    if f != "Fotomarco.ini":
                        os.remove(os.path.join(folder, f))
        base = statistics.median(times[peer])
        print("Wayland capture latency, %dx%d JPG quality 80, %s %dx%d scale 1, %d runs each" % (
            W, H, desktop, OUTPUT[0], OUTPUT[1], runs))
        print("%-24s %10s %10s %10s %12s %10s" % ("tool", "median ms", "min ms", "max ms",
                                                 "median/peer", "KiB"))
        for name, values in times.items():
            med = statistics.median(values)
            print("%-24s %10.1f %10.1f %10.1f %11.2fx %10.1f" % (
                name, med * 1000, min(values) * 1000, max(values) * 1000, med / base,
                statistics.median(sizes[name]) / 1024))
        app.close()
    finally:
        ws.close()


if __name__ == "__main__":
    main()
