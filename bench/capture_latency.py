# SPDX-License-Identifier: GPL-3.0-or-later
"""Capture latency: from the hot key (or the tool's start) to the closed JPG or PNG file.

On a private Xvfb larger than the picture, Fotomarco's frame is sized to a hole over the
measured rectangle; each run presses CTRL+F12 with xdotool and waits for close_write in
the capture folder (inotifywait). The same rectangle is taken by the tools users would
pick instead, timed the same way (from starting the command to close_write):
- JPG quality 80, 1920x1080, on a photo-like plasma root: scrot, maim and ImageMagick's
  import;
- PNG at their defaults, on the pictures of bench/make_test_images.sh placed under the
  rectangle (a screenshot and a photo, at 1920x1080 and at 3840x2160): scrot, maim,
  ImageMagick's import and Pillow's ImageGrab.
Runs are interleaved; medians, ratios to scrot and file sizes are printed.

Usage: /usr/bin/python3 bench/capture_latency.py [RUNS] [IMAGES_DIR]
       (FOTOMARCO_BIN_DIR = build/bin; without IMAGES_DIR the PNG rounds use the plasma
       root at 1920x1080 only)
"""

import os
import select
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

from xsession import MARGINS, XSession  # noqa: E402

SCREEN = "2560x1440x24"
SCREEN_2160 = "4480x2560x24"
W, H = 1920, 1080
X, Y = 300, 200  # top-left of the captured rectangle


def timed_until_close_write(folder, action):
    """Starts inotifywait on folder, calls action(), returns (seconds, file name).

    A file is done when it is closed under its own name, or renamed to it: Fotomarco
    writes a file without a name (O_TMPFILE, which inotify calls "#<inode>") or under a
    hidden temporary name, and renames the complete file."""
    watch = subprocess.Popen(["stdbuf", "-oL", "inotifywait", "-q", "-m", "-e", "close_write",
                              "-e", "moved_to", "--format", "%f", folder],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    try:
        # inotifywait -q still prints nothing before watching; give it a moment to set up.
        time.sleep(0.15)
        t0 = time.perf_counter()
        action()
        deadline = time.monotonic() + 30
        pending = b""
        while True:
            ready, _, _ = select.select([watch.stdout], [], [], max(0, deadline - time.monotonic()))
            if not ready:
                raise TimeoutError("no file in %s" % folder)
            pending += os.read(watch.stdout.fileno(), 4096)
            *names, pending = pending.split(b"\n")
            for name in names:
                if name and not name.startswith((b".", b"#")):
                    return time.perf_counter() - t0, name.decode()
    finally:
        if watch.poll() is None:
            watch.kill()
            watch.wait()


def run_rounds(xs, app, tools, runs):
    """Interleaved runs of every tool; returns {name: [seconds]} and {name: [bytes]}."""
    times = {name: [] for name in tools}
    sizes = {name: [] for name in tools}
    for r in range(runs + 1):  # the first round warms caches and is dropped
        for name, (folder, command, output) in tools.items():
            seconds, written = timed_until_close_write(
                folder, lambda: subprocess.run(command, env=xs.env(), stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL, check=False))
            if name.startswith("fotomarco"):
                app.wait_title(lambda t: t != "Capturando...")
                files = app.files()
                if r > 0 and files:
                    sizes[name].append(os.path.getsize(os.path.join(app.capture_dir, files[0])))
                for f in files:
                    os.remove(os.path.join(app.capture_dir, f))
            else:
                if r > 0:
                    sizes[name].append(os.path.getsize(output))
                os.remove(output)
            if r > 0:
                times[name].append(seconds)
    return times, sizes


def report(title, times, sizes, base_name):
    base = statistics.median(times[base_name])
    base_min = min(times[base_name])
    base_size = statistics.median(sizes[base_name])
    print(title)
    print("%-22s %10s %10s %10s %13s %10s %10s %11s" % (
        "tool", "median ms", "min ms", "max ms", "median/scrot", "min/scrot", "KiB",
        "size/scrot"))
    for name, values in times.items():
        med = statistics.median(values)
        size = statistics.median(sizes[name])
        print("%-22s %10.1f %10.1f %10.1f %12.2fx %9.2fx %10.1f %10.3fx" % (
            name, med * 1000, min(values) * 1000, max(values) * 1000, med / base,
            min(values) / base_min, size / 1024, size / base_size))
    print()
    sys.stdout.flush()


def set_root(xs, picture):
    # display sets the root background and exits with 1 all the same.
    xs.run(["display", "-window", "root", picture], timeout=60, check=False)


def require_tools(*tools):
    for tool in tools:
        if not shutil.which(tool):
            sys.exit("missing tool: %s (bash scripts/install-deps.sh bench)" % tool)


def plasma_root(xs):
    """A photo-like root background (same seed every run); returns its file."""
    plasma = os.path.join(xs.tmp, "plasma.png")
    subprocess.run(["convert", "-seed", "7", "-size", "2560x1440", "plasma:fractal", plasma],
                   check=True)
    set_root(xs, plasma)
    return plasma


def frame_settings(w=W, h=H, fmt="JPG"):
    """Settings that put the hole exactly over the measured rectangle."""
    return {"left": X - MARGINS["left"], "top": Y - MARGINS["top"],
            "width": w + MARGINS["left"] + MARGINS["right"],
            "height": h + MARGINS["top"] + MARGINS["bottom"],
            "UltimoFormato": fmt, "FirstRun": 0, "CheckNoMostrarMsgGuardada": 1}


def png_tools(app, out, w, h):
    png = os.path.join(out, "shot.png")
    geometry = "%dx%d+%d+%d" % (w, h, X, Y)
    grab = ("from PIL import ImageGrab; import sys; "
            "ImageGrab.grab(bbox=(%d, %d, %d, %d)).save(sys.argv[1])" % (X, Y, X + w, Y + h))
    return {
        "fotomarco (CTRL+F12)": (app.capture_dir, ["xdotool", "key", "ctrl+F12"], None),
        "scrot": (out, ["scrot", "-o", "-a", "%d,%d,%d,%d" % (X, Y, w, h), png], png),
        "maim": (out, ["maim", "-u", "-g", geometry, png], png),
        "import": (out, ["import", "-window", "root", "-crop", geometry, png], png),
        "Pillow ImageGrab": (out, ["/usr/bin/python3", "-c", grab, png], png),
    }


def png_rounds(screen, w, h, images, names, runs):
    """PNG rounds with each picture of names (from images) under a w x h rectangle."""
    with XSession(screen) as xs:
        app = xs.fotomarco(settings=frame_settings(w, h, "PNG"))
        app.start()
        title = app.title()
        if not title.endswith("(%dpx por %dpx)" % (w, h)):
            sys.exit("frame not at %dx%d: %r" % (w, h, title))
        out = os.path.join(xs.tmp, "others")
        os.makedirs(out)
        size = screen.rsplit("x", 1)[0]
        for name in names:
            desk = os.path.join(xs.tmp, "desk.png")
            subprocess.run(["convert", "-size", size, "xc:#3a6186",
                            os.path.join(images, name + ".png"),
                            "-geometry", "+%d+%d" % (X, Y), "-composite", desk], check=True)
            set_root(xs, desk)
            times, sizes = run_rounds(xs, app, png_tools(app, out, w, h), runs)
            report("capture latency, %dx%d PNG, %s under the rectangle, %d runs each"
                   % (w, h, name, runs), times, sizes, "scrot")
        app.close()


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 9
    images = sys.argv[2] if len(sys.argv) > 2 else None
    require_tools("inotifywait", "scrot", "maim", "import", "convert", "display", "xdotool")
    with XSession(SCREEN) as xs:
        plasma_root(xs)
        app = xs.fotomarco(settings=frame_settings())
        app.start()
        title = app.title()
        if not title.endswith("(%dpx por %dpx)" % (W, H)):
            sys.exit("frame not at %dx%d: %r" % (W, H, title))
        out = os.path.join(xs.tmp, "others")
        os.makedirs(out)
        jpg = os.path.join(out, "shot.jpg")
        geometry = "%dx%d+%d+%d" % (W, H, X, Y)
        area = "%d,%d,%d,%d" % (X, Y, W, H)
        hotkey = ["xdotool", "key", "ctrl+F12"]
        tools = {
            "fotomarco (CTRL+F12)": (app.capture_dir, hotkey, None),
            "scrot -q 80": (out, ["scrot", "-o", "-q", "80", "-a", area, jpg], jpg),
            "maim -m 8": (out, ["maim", "-u", "-m", "8", "-g", geometry, jpg], jpg),
            "import -quality 80": (out, ["import", "-window", "root", "-crop", geometry,
                                         "-quality", "80", jpg], jpg),
        }
        times, sizes = run_rounds(xs, app, tools, runs)
        report("capture latency, %dx%d JPG quality 80, plasma root on a %s screen, %d runs each"
               % (W, H, SCREEN, runs), times, sizes, "scrot -q 80")

        if not images:
            # PNG: Fotomarco restarted with PNG as its stored format.
            app.close()
            app.write_settings(frame_settings(fmt="PNG"))
            app.start()
            times, sizes = run_rounds(xs, app, png_tools(app, out, W, H), runs)
            report("capture latency, %dx%d PNG, plasma root, %d runs each" % (W, H, runs),
                   times, sizes, "scrot")
        app.close()
    if images:
        png_rounds(SCREEN, W, H, images, ["screenshot-1080", "photo-1080"], runs)
        png_rounds(SCREEN_2160, 3840, 2160, images, ["screenshot-2160", "photo-2160"], runs)


if __name__ == "__main__":
    main()
