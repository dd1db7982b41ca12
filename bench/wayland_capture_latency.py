# SPDX-License-Identifier: GPL-3.0-or-later
"""Capture latency on Wayland: from the hot key to the closed 1920x1080 JPG.

A headless sway session (tests/e2e/waylandsession.py) with a 2560x1440 output at scale 1
shows the test pattern through swaybg. Fotomarco's frame is sized to a 1920x1080 hole; each
run types CTRL+F12 into sway with wtype (bound to `fotomarco --capturar`, as the README
tells sway users) and waits for the file in the
capture folder (inotifywait: close_write, or the rename of the complete file). grim takes
the same region (`grim -g`), written as JPG quality 80 by cjpeg (Debian's grim is built
without JPG), timed from its start to close_write, as the session's user. Runs are interleaved, the first round is dropped; medians and the ratio to
grim are printed.

Usage: /usr/bin/python3 bench/wayland_capture_latency.py [RUNS]   (FOTOMARCO_BIN_DIR = build/bin)
"""

import os
import shutil
import subprocess
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

from waylandsession import WaylandSession  # noqa: E402
from xsession import MARGINS  # noqa: E402
from capture_latency import timed_until_close_write  # noqa: E402

OUTPUT = (2560, 1440)
W, H = 1920, 1080


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 9
    if not shutil.which("inotifywait"):
        sys.exit("missing tool: inotifywait (bash scripts/install-deps.sh bench)")
    if not shutil.which("cjpeg"):
        sys.exit("missing tool: cjpeg (libjpeg-turbo-progs)")
    with WaylandSession(scale=1, size=OUTPUT) as ws:
        settings = {"width": W + MARGINS["left"] + MARGINS["right"],
                    "height": H + MARGINS["top"] + MARGINS["bottom"], "UltimoFormato": "JPG"}
        app = ws.fotomarco(settings=settings).start()
        title = app.title()
        if not title.endswith("(%dpx por %dpx)" % (W, H)):
            sys.exit("frame not at %dx%d: %r" % (W, H, title))
        x, y, w, h = app.hole_rect()
        out = os.path.join(ws.tmp, "others")
        os.makedirs(out)
        ws.give(out)
        jpg = os.path.join(out, "shot.jpg")
        env = ws.env()
        grim = ws.as_user(["grim", "-g", "%d,%d %dx%d" % (x, y, w, h), "-t", "ppm", "-"], env)
        cjpeg = ["cjpeg", "-quality", "80", "-outfile", jpg]

        def grim_to_jpg():
            # Debian's grim is built without JPG: its picture goes through cjpeg.
            shot = subprocess.Popen(grim, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            subprocess.run(cjpeg, stdin=shot.stdout, check=False)
            shot.stdout.close()
            shot.wait()

        # CTRL+F12 as a sway user has it: bound to fotomarco --capturar (sway offers no
        # GlobalShortcuts portal), typed into the compositor by wtype.
        ws.swaymsg("bindsym", "ctrl+F12", "exec", ws.program + " --capturar")
        tools = {
            "fotomarco (CTRL+F12)": (app.capture_dir, lambda: subprocess.run(
                ws.as_user(["wtype", "-M", "ctrl", "-k", "F12", "-m", "ctrl"], env), check=False)),
            "grim -g | cjpeg -q 80": (out, grim_to_jpg),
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
        base = statistics.median(times["grim -g | cjpeg -q 80"])
        print("Wayland capture latency, %dx%d JPG quality 80, sway %dx%d scale 1 (pixman), "
              "%d runs each" % (W, H, OUTPUT[0], OUTPUT[1], runs))
        print("%-24s %10s %10s %10s %12s %10s" % ("tool", "median ms", "min ms", "max ms",
                                                 "median/grim", "KiB"))
        for name, values in times.items():
            med = statistics.median(values)
            print("%-24s %10.1f %10.1f %10.1f %11.2fx %10.1f" % (
                name, med * 1000, min(values) * 1000, max(values) * 1000, med / base,
                statistics.median(sizes[name]) / 1024))
        app.close()


if __name__ == "__main__":
    main()
