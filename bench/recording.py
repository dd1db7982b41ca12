# SPDX-License-Identifier: GPL-3.0-or-later
"""Animated GIF recording of the scripted animation, recorder against recorder.

On a private Xvfb the scripted animation (tests/e2e/animation.c: a moving square and the
frame number drawn into the pixels) plays in an 800x600 window at 15 frames per second;
each recorder records that rectangle for 10 s. Figures per recorder, one run each:
- frames: distinct animation frames found in the file (read from the drawn counter)
  against the frames shown from the first of them to the last;
- CPU: the recorder's user + system time over the recording and its end, and that as a
  share of one core over the recording time;
- stop to file: from the end of the recording to the complete file;
- bytes, and PSNR of every decoded frame (as a viewer composes it) against the
  animation frame whose number it shows ("exact" when all are equal).

Recorders: byzanz-record (Debian `byzanz`); Fotomarco's recording engine without its
window (EngineRecorder: GifRecorder through recording_encoder_bench --record); any program that starts and stops through a
command against a running instance is measured by ToggleRecorder (see
fotomarco_recorder()). Ratios are against byzanz.

Usage: /usr/bin/python3 bench/recording.py [SECONDS] [FPS] [WIDTH HEIGHT]
       (FOTOMARCO_BIN_DIR = build/bin)
"""

import glob
import math
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

from PIL import Image, ImageChops, ImageSequence, ImageStat  # noqa: E402

import scripted_animation  # noqa: E402
from xsession import MARGINS, Fotomarco, XSession, bin_dir, wait_until  # noqa: E402

SCREEN = "1280x800x24"
X, Y = 100, 80  # top-left of the recorded rectangle


def cpu_ms_of(pid):
    """User + system CPU milliseconds of a running process (from /proc)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) * 1000.0 / ticks


class ByzanzRecorder:
    """byzanz-record for a fixed duration: it ends by itself and then writes its file."""

    name = "byzanz-record"

    def available(self):
        return shutil.which("byzanz-record") is not None

    def record(self, xs, rect, seconds, out):
        x, y, w, h = rect
        p = subprocess.Popen(["byzanz-record", "--delay=0", "--duration=%d" % math.ceil(seconds),
                              "-x", str(x), "-y", str(y), "-w", str(w), "-h", str(h), out],
                             env=xs.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
        t0 = time.monotonic()
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = status
        ended = time.monotonic()
        stop = t0 + math.ceil(seconds)
        return {"cpu_ms": (usage.ru_utime + usage.ru_stime) * 1000.0,
                "stop_to_file_ms": max(0.0, ended - stop) * 1000.0,
                "seconds": math.ceil(seconds), "path": out}


class ToggleRecorder:
    """A recorder inside a running program that a command starts and stops (the same
    command toggles), writing a new .gif into a folder: the program's pid gives its CPU
    time, the file is done once it appears under its final (not hidden) name."""

    def __init__(self, name, pid, toggle_argv, folder):
        self.name = name
        self.pid = pid
        self.toggle_argv = list(toggle_argv)
        self.folder = folder

    def available(self):
        return True

    def record(self, xs, rect, seconds, out):
        before = set(glob.glob(os.path.join(self.folder, "*.gif")))
        cpu0 = cpu_ms_of(self.pid)
        env = getattr(self, "env", None) or xs.env()
        subprocess.run(self.toggle_argv, env=env, check=True, timeout=30)
        t0 = time.monotonic()
        time.sleep(max(0.0, t0 + seconds - time.monotonic()))
        stop = time.monotonic()
        subprocess.run(self.toggle_argv, env=env, check=True, timeout=30)
        deadline = stop + 60
        while True:
            new = set(glob.glob(os.path.join(self.folder, "*.gif"))) - before
            if new:
                ended = time.monotonic()
                break
            if time.monotonic() > deadline:
                raise TimeoutError("%s wrote no file into %s" % (self.name, self.folder))
            time.sleep(0.005)
        shutil.copyfile(new.pop(), out)
        return {"cpu_ms": cpu_ms_of(self.pid) - cpu0, "stop_to_file_ms": (ended - stop) * 1000.0,
                "seconds": seconds, "path": out}


class EngineRecorder:
    """Fotomarco's recording engine without its window: GifRecorder with the shared-memory
    screen grab, run by recording_encoder_bench --record (figures of its own process)."""

    name = "fotomarco engine"

    def __init__(self, fps):
        self.fps = fps

    def available(self):
        return os.access(os.path.join(bin_dir(), "recording_encoder_bench"), os.X_OK)

    def record(self, xs, rect, seconds, out):
        x, y, w, h = rect
        line = xs.run([os.path.join(bin_dir(), "recording_encoder_bench"), "--record", str(x), str(y),
                       str(w), str(h), str(seconds), str(self.fps), out], timeout=seconds + 60)
        fields = line.decode().split()
        if not fields or fields[0] != "recorded":
            raise RuntimeError("recording_encoder_bench --record said %r" % line)
        return {"cpu_ms": float(fields[3]), "stop_to_file_ms": float(fields[4]), "seconds": seconds,
                "path": out, "skipped": int(fields[2])}


def fotomarco_recorder(xs, rect, fps):
    """Fotomarco's recorder: `fotomarco` on the session with its hole exactly over `rect`
    and the frame rate in its per-user settings, toggled by `fotomarco --grabar` where the
    program has it, else by its hot key CTRL+SHIFT+F12."""
    x, y, w, h = rect
    # Its own session bus, so that `fotomarco --grabar` reaches this program and no other.
    app = Fotomarco(xs, bus=xs.session_bus(),
                    settings={"left": x - MARGINS["left"], "top": y - MARGINS["top"],
                              "width": w + MARGINS["left"] + MARGINS["right"],
                              "height": h + MARGINS["top"] + MARGINS["bottom"]})
    folder = os.path.join(app.config, "fotomarco")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Fotomarco.ini"), "w", encoding="utf-8") as f:
        f.write("[General]\nImagenesPorSegundoGIF=%d\n" % fps)
    app.start()
    wait_until(lambda: app.hole_rect() == tuple(rect), what="the hole over the animation")
    exe = os.path.join(bin_dir(), "fotomarco")
    helps = subprocess.run([exe, "--help"], stdout=subprocess.PIPE, check=False).stdout.decode()
    toggle = [exe, "--grabar"] if "--grabar" in helps else ["xdotool", "key", "ctrl+shift+F12"]
    recorder = ToggleRecorder("fotomarco", app.proc.pid, toggle, app.capture_dir)
    recorder.env = app.env()
    return recorder


def read_counter(image):
    """The frame number in the top-left cells, with some tolerance for lossy palettes."""
    value = 0
    for bit in range(16):
        r, g, b = image.getpixel((bit * 8 + 4, 4))[:3]
        level = (r + g + b) / 3
        if level > 200:
            value = value << 1 | 1
        elif level < 55:
            value <<= 1
        else:
            return None
    return value


def analyse(path, width, height):
    frames = 0
    numbers = set()
    unreadable = 0
    mse_sum = 0.0
    compared = 0
    durations = 0
    im = Image.open(path)
    for f in ImageSequence.Iterator(im):
        frames += 1
        durations += f.info.get("duration", 0)
        rgb = f.convert("RGB")
        n = read_counter(rgb)
        if n is None:
            unreadable += 1
            continue
        numbers.add(n)
        diff = ImageChops.difference(rgb, scripted_animation.render(n, width, height))
        mse_sum += sum(v * v for v in ImageStat.Stat(diff).rms) / 3
        compared += 1
    mse = mse_sum / compared if compared else float("nan")
    psnr = float("inf") if mse == 0 else 10 * math.log10(255 * 255 / mse) if compared else float("nan")
    return {"frames_in_file": frames, "distinct": len(numbers), "unreadable": unreadable,
            "psnr": psnr, "duration_ms": durations,
            "first": min(numbers) if numbers else None, "last": max(numbers) if numbers else None}


def run(recorder_factory, seconds, fps, width, height, work):
    rect = (X, Y, width, height)
    with XSession(screen=SCREEN) as xs:
        recorder = recorder_factory(xs, rect)
        if recorder is None or not recorder.available():
            return None
        anim = xs.spawn([os.path.join(bin_dir(), "fm_e2e_animation"), str(X), str(Y), str(width),
                         str(height), str(fps), str(seconds + 5)], capture_lines=True)
        anim.wait_line("start")
        out = os.path.join(work, recorder.name + ".gif")
        result = recorder.record(xs, rect, seconds, out)
        result.update(analyse(out, width, height))
        result["bytes"] = os.path.getsize(out)
        # The frames shown from the first one recorded to the last one.
        if result["first"] is not None:
            result["expected"] = result["last"] - result["first"] + 1
        else:
            result["expected"] = int(result["seconds"] * fps)
        result["name"] = recorder.name
        return result


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 10.0
    fps = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    width, height = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) > 4 else (800, 600)
    work = os.path.join(os.environ.get("TMPDIR", "/tmp"), "fm-recording-%d" % os.getpid())
    os.makedirs(work, exist_ok=True)
    byzanz = ByzanzRecorder()
    results = []
    try:
        engine = EngineRecorder(fps)
        for factory in (lambda xs, rect: byzanz, lambda xs, rect: engine,
                        lambda xs, rect: fotomarco_recorder(xs, rect, fps)):
            r = run(factory, seconds, fps, width, height, work)
            if r is not None:
                results.append(r)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%dx%d at %d fps for %g s (one run per recorder)" % (width, height, fps, seconds))
    print("%-16s %13s %9s %7s %11s %10s %7s %8s" % ("recorder", "frames", "CPU ms", "core",
                                                   "stop->file", "bytes", "PSNR", "bytes/bz"))
    base = results[0]["bytes"] if results and results[0]["name"] == byzanz.name else None
    for r in results:
        psnr = "exact" if math.isinf(r["psnr"]) else "%.2f" % r["psnr"]
        share = r["cpu_ms"] / (r["seconds"] * 1000.0)
        ratio = "%.2f" % (r["bytes"] / base) if base else "-"
        print("%-16s %6d/%-6d %9.0f %6.1f%% %9.0f ms %10d %7s %8s" % (
            r["name"], r["distinct"], r["expected"], r["cpu_ms"], 100 * share, r["stop_to_file_ms"],
            r["bytes"], psnr, ratio))
        if r.get("skipped"):
            print("  %s: %d grabs skipped (queue full)" % (r["name"], r["skipped"]))
        if r["unreadable"]:
            print("  %s: %d frames without a readable counter" % (r["name"], r["unreadable"]))


if __name__ == "__main__":
    main()
