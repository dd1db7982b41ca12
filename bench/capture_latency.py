"""Capture latency: from the hot key (or the tool's start) to the closed JPG file.

On a private 2560x1440 Xvfb whose root shows a photo-like plasma picture, Fotomarco's
frame is sized to a 1920x1080 hole; each run presses CTRL+F12 with xdotool and waits for
close_write in the capture folder (inotifywait). The same 1920x1080 rectangle is taken as a
quality-80 JPG by scrot, maim and ImageMagick's import, timed the same way (from starting
the command to close_write). Runs are interleaved; medians and ratios are printed.

Usage: /usr/bin/python3 bench/capture_latency.py [RUNS]   (FOTOMARCO_BIN_DIR = build/bin)
"""

import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

from xsession import MARGINS, XSession  # noqa: E402

SCREEN = "2560x1440x24"
W, H = 1920, 1080
X, Y = 300, 200  # top-left of the captured rectangle


def timed_until_close_write(xs, folder, command):
    """Starts inotifywait on folder, runs command, returns (seconds, file name)."""
    watch = subprocess.Popen(["inotifywait", "-q", "-e", "close_write", "--format", "%f",
                              folder], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             start_new_session=True)
    try:
        # inotifywait -q still prints nothing before watching; give it a moment to set up.
        time.sleep(0.15)
        t0 = time.perf_counter()
        subprocess.run(command, env=xs.env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        out, _ = watch.communicate(timeout=30)
        t1 = time.perf_counter()
        return t1 - t0, out.decode().strip()
    finally:
        if watch.poll() is None:
            watch.kill()
            watch.wait()


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 9
    for tool in ("inotifywait", "scrot", "maim", "import", "convert", "display", "xdotool"):
        if not shutil.which(tool):
            sys.exit("missing tool: %s (bash scripts/install-deps.sh bench)" % tool)
    with XSession(SCREEN) as xs:
        plasma = os.path.join(xs.tmp, "plasma.png")
        subprocess.run(["convert", "-seed", "7", "-size", "2560x1440", "plasma:fractal",
                        plasma], check=True)
        # display sets the root background and exits with 1 all the same.
        xs.run(["display", "-window", "root", plasma], timeout=60, check=False)

        app = xs.fotomarco(settings={
            "left": X - MARGINS["left"], "top": Y - MARGINS["top"],
            "width": W + MARGINS["left"] + MARGINS["right"],
            "height": H + MARGINS["top"] + MARGINS["bottom"],
            "UltimoFormato": "JPG"})
        app.start()
        title = app.title()
        if not title.endswith("(%dpx por %dpx)" % (W, H)):
            sys.exit("frame not at %dx%d: %r" % (W, H, title))
        out = os.path.join(xs.tmp, "others")
        os.makedirs(out)
        jpg = os.path.join(out, "shot.jpg")
        geometry = "%dx%d+%d+%d" % (W, H, X, Y)
        tools = {
            "fotomarco (CTRL+F12)": (app.capture_dir, ["xdotool", "key", "ctrl+F12"]),
            "scrot -q 80": (out, ["scrot", "-o", "-q", "80", "-a", "%d,%d,%d,%d" % (X, Y, W, H),
                                  jpg]),
            "maim -m 8": (out, ["maim", "-u", "-m", "8", "-g", geometry, jpg]),
            "import -quality 80": (out, ["import", "-window", "root", "-crop", geometry,
                                         "-quality", "80", jpg]),
        }
        times = {name: [] for name in tools}
        for r in range(runs + 1):  # the first round warms caches and is dropped
            for name, (folder, command) in tools.items():
                seconds, written = timed_until_close_write(xs, folder, command)
                if name.startswith("fotomarco"):
                    app.wait_title(lambda t: t != "Capturando...")
                    for f in app.files():
                        os.remove(os.path.join(app.capture_dir, f))
                else:
                    os.remove(jpg)
                if r > 0:
                    times[name].append(seconds)
        app.close()

    base = statistics.median(times["scrot -q 80"])
    base_min = min(times["scrot -q 80"])
    print("capture latency, %dx%d JPG quality 80 on a %s screen, %d runs each"
          % (W, H, SCREEN, runs))
    print("%-22s %10s %10s %10s %13s %10s" % ("tool", "median ms", "min ms", "max ms",
                                              "median/scrot", "min/scrot"))
    for name, values in times.items():
        med = statistics.median(values)
        print("%-22s %10.1f %10.1f %10.1f %12.2fx %9.2fx" % (
            name, med * 1000, min(values) * 1000, max(values) * 1000, med / base,
            min(values) / base_min))


if __name__ == "__main__":
    main()
