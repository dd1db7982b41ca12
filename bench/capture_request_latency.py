# SPDX-License-Identifier: GPL-3.0-or-later
"""Capture by request: `fotomarco --capturar` (over the session D-Bus) against CTRL+F12 and
scrot, from starting the command to the closed 1920x1080 JPG (quality 80), on a private
2560x1440 Xvfb with a private session bus; also how long the --capturar process and a
second plain start (which brings the first window to the front) take until they end.

Usage: /usr/bin/python3 bench/capture_request_latency.py [RUNS]   (FOTOMARCO_BIN_DIR = build/bin)
"""

import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

from capture_latency import (SCREEN, H, W, X, Y, frame_settings, plasma_root,  # noqa: E402
                             report, require_tools, run_rounds)
from xsession import XSession, bin_dir  # noqa: E402


def process_times(app, args, runs):
    """Seconds from start to exit of fotomarco ARGS, runs times after one warm-up."""
    times = []
    for r in range(runs + 1):
        t0 = time.perf_counter()
        result = app.command(*args, timeout=30)
        elapsed = time.perf_counter() - t0
        if result.returncode != 0:
            sys.exit("fotomarco %s failed: %s" % (" ".join(args), result.stderr))
        app.wait_title(lambda t: t != "Capturando...")
        if r > 0:
            times.append(elapsed)
    for f in app.files():
        os.remove(os.path.join(app.capture_dir, f))
    return times


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 9
    require_tools("inotifywait", "scrot", "convert", "display", "xdotool", "dbus-daemon")
    with XSession(SCREEN) as xs:
        plasma_root(xs)
        bus = xs.session_bus()
        app = xs.fotomarco(bus=bus, settings=frame_settings()).start()
        out = os.path.join(xs.tmp, "others")
        os.makedirs(out)
        jpg = os.path.join(out, "shot.jpg")
        request = ["env", "DBUS_SESSION_BUS_ADDRESS=" + bus,
                   os.path.join(bin_dir(), "fotomarco"), "--capturar"]
        tools = {
            "fotomarco --capturar": (app.capture_dir, request, None),
            "fotomarco (CTRL+F12)": (app.capture_dir, ["xdotool", "key", "ctrl+F12"], None),
            "scrot -q 80": (out, ["scrot", "-o", "-q", "80", "-a",
                                  "%d,%d,%d,%d" % (X, Y, W, H), jpg], jpg),
        }
        times, sizes = run_rounds(xs, app, tools, runs)
        report("command to closed %dx%d JPG q80, plasma root on a %s screen, %d runs each"
               % (W, H, SCREEN, runs), times, sizes, "scrot -q 80")

        by_request = process_times(app, ["--capturar"], runs)
        again = process_times(app, [], runs)
        print("process start to exit, %d runs each" % runs)
        for name, values in (("fotomarco --capturar", by_request),
                             ("fotomarco (second start)", again)):
            print("%-26s median %6.1f ms  min %6.1f ms  max %6.1f ms" % (
                name, statistics.median(values) * 1000, min(values) * 1000,
                max(values) * 1000))
        app.close()


if __name__ == "__main__":
    main()
