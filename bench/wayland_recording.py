# SPDX-License-Identifier: GPL-3.0-or-later
"""Animated GIF recording on a real Wayland desktop session (tests/e2e/waylandsession.py):
the scripted animation plays in an X11 window beneath Fotomarco's hole (800x600) and
`fotomarco --grabar` records it, RUNS times at each frame rate.

Figures per run, medians printed per frame rate:
- frames: distinct animation frames in the file against those shown from the first
  recorded to the last, and the dropped share;
- CPU: Fotomarco's user + system time, and the compositor's, from the start to the
  complete file, as shares of one core over the recording time (on Wayland the compositor
  does the copying);
- stop to file: from the second `--grabar` to the complete file;
- source: "stream" when the desktop's screen cast fed the recording, else "per frame".

On sway, wf-recorder (Debian: wf-recorder) records the same hole right after each run, over
the same animation, to an MP4 of its defaults (libx264, a frame whenever the screen
changes): the frames in its file (ffprobe) against those the animation drew meanwhile, its
CPU (user + system of the whole process, encoding included, from its start to its end) and
stop to file (from its SIGINT to its exit, when the file is complete).

Usage: /usr/bin/python3 bench/wayland_recording.py DESKTOP [SECONDS] [RUNS] [FPS...]
       DESKTOP: kwin (KWinSession), gnome (GnomeSession) or sway (WaylandSession);
       FOTOMARCO_BIN_DIR = build/bin
"""

import glob
import os
import shutil
import signal
import subprocess
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
sys.path.insert(0, HERE)

from PIL import Image, ImageSequence  # noqa: E402

from recording import read_counter  # noqa: E402
from waylandsession import GnomeSession, KWinSession, WaylandSession  # noqa: E402
from xsession import MARGINS, wait_until  # noqa: E402

SESSIONS = {"kwin": KWinSession, "gnome": GnomeSession, "sway": WaylandSession}
WIDTH, HEIGHT = 800, 600
X, Y = 100, 60  # the hole's top left, logical
NO_FRAME = ("sent no frame", "sent no PipeWire stream", "screen copy sent no first frame")


def cpu_ms_of(pid):
    """User + system CPU milliseconds of a running process (from /proc)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")


def compositor_pid(ws):
    for pid in ws._session_pids():
        try:
            with open("/proc/%d/comm" % pid) as f:
                if f.read().strip() in ("kwin_wayland", "gnome-shell", "sway"):
                    return pid
        except OSError:
            pass
    return None


def count_frames(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                          "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path],
                         stdout=subprocess.PIPE, check=True).stdout
    return int(out.decode().strip() or 0)


def wf_recorder_once(ws, app, anim, fps, seconds):
    """wf-recorder over the hole Fotomarco recorded, while the animation still plays."""
    hx, hy, hw, hh = app.hole_rect()
    path = os.path.join(app.capture_dir, "wf-recorder.mp4")
    painted_before = len(anim.lines)
    wf = ws.spawn(["wf-recorder", "-g", "%d,%d %dx%d" % (hx, hy, hw, hh), "-f", path],
                  log_name="wf-recorder.log")
    time.sleep(seconds)
    stop = time.monotonic()
    os.kill(wf.pid, signal.SIGINT)
    _, status, usage = os.wait4(wf.pid, 0)
    done = time.monotonic()
    wf.popen.returncode = os.waitstatus_to_exitcode(status)
    frames = count_frames(path) if os.path.exists(path) else 0
    os.unlink(path)
    painted = len([line for line in anim.lines[painted_before:] if line.startswith("frame ")])
    shown = max(painted, int(fps * seconds))
    return {"recorded": frames, "shown": shown, "dropped": max(0.0, 1 - frames / shown),
            "core": (usage.ru_utime + usage.ru_stime) / seconds, "stop_to_file_ms": (done - stop) * 1000.0}


def record_once(ws, app, fps, seconds, compositor, peer=False):
    # Where the compositor put the hole (X11 coordinates, logical at scale 1). The animation
    # is an X11 window beneath it: KWin stacks a second native full-screen window under
    # the session's first, out of sight.
    hx, hy, hw, hh = app.hole_rect()
    anim = ws.spawn([os.path.join(ws.tmp, "bin", "fm_e2e_animation"), str(hx), str(hy), str(hw), str(hh),
                     str(fps), str(2 * int(seconds) + 30)], capture_lines=True)
    anim.wait_line("start", timeout=30)
    ws.activate(app.wid)
    time.sleep(1.0)
    before = set(glob.glob(os.path.join(app.capture_dir, "*.gif")))
    log_before = os.path.getsize(app.log_path) if os.path.exists(app.log_path) else 0
    grabar = [ws.program, "--grabar"]
    cpu0, kwin0 = cpu_ms_of(app.proc.pid), cpu_ms_of(compositor) if compositor else 0.0
    ws.run(grabar, env=app.env())
    app.wait_title(lambda t: t.startswith("Grabando GIF animado"), timeout=20)
    time.sleep(seconds)
    stop = time.monotonic()
    ws.run(grabar, env=app.env())
    deadline = stop + 60
    while True:
        new = set(glob.glob(os.path.join(app.capture_dir, "*.gif"))) - before
        if new:
            done = time.monotonic()
            break
        if time.monotonic() > deadline:
            raise TimeoutError("no GIF")
        time.sleep(0.005)
    cpu = cpu_ms_of(app.proc.pid) - cpu0
    kwin = (cpu_ms_of(compositor) - kwin0) if compositor else float("nan")
    wait_until(lambda: "px por" in app.title(), what="the caption back")
    wf = wf_recorder_once(ws, app, anim, fps, seconds) if peer else None
    anim.stop()
    with open(app.log_path, errors="replace") as f:
        f.seek(log_before)
        log = f.read()
    path = new.pop()
    numbers = set()
    with Image.open(path) as gif:
        for frame in ImageSequence.Iterator(gif):
            n = read_counter(frame.convert("RGB"))
            if n is not None:
                numbers.add(n)
    shown = max(numbers) - min(numbers) + 1 if numbers else 0
    keep = os.environ.get("FOTOMARCO_BENCH_KEEP")
    if keep:
        # The session's folder goes with it: the file is kept where asked.
        kept = os.path.join(keep, "%d-%s" % (fps, os.path.basename(path)))
        shutil.copy(path, kept)
        print("kept", kept, "hole", (hx, hy, hw, hh))
    os.unlink(path)
    missing = sorted(set(range(min(numbers), max(numbers) + 1)) - numbers) if numbers else []
    return {"recorded": len(numbers), "shown": shown, "missing": missing,
            "dropped": 1 - len(numbers) / shown if shown else 1.0,
            "core": cpu / (seconds * 1000.0), "compositor_core": kwin / (seconds * 1000.0),
            "stop_to_file_ms": (done - stop) * 1000.0,
            "source": "per frame" if any(m in log for m in NO_FRAME) else "stream", "peer": wf}


def main():
    desktop = sys.argv[1] if len(sys.argv) > 1 else "kwin"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    rates = [int(a) for a in sys.argv[4:]] or [15, 30]
    peer = desktop == "sway"
    ws = SESSIONS[desktop].start()
    try:
        compositor = compositor_pid(ws)
        print("%s, %dx%d hole, %g s, medians of %d runs" % (desktop, WIDTH, HEIGHT, seconds, runs))
        print("%4s %14s %8s %10s %12s %11s  %s" % ("fps", "frames", "dropped", "Fotomarco",
                                                   "compositor", "stop->file", "source"))
        for fps in rates:
            results = []
            for _ in range(runs):
                app = ws.fotomarco(settings={
                    "ImagenesPorSegundoGIF": fps, "left": X - MARGINS["left"], "top": Y - MARGINS["top"],
                    "width": WIDTH + MARGINS["left"] + MARGINS["right"],
                    "height": HEIGHT + MARGINS["top"] + MARGINS["bottom"]}).start()
                try:
                    results.append(record_once(ws, app, fps, seconds, compositor, peer))
                finally:
                    app.proc.stop()
            med = {k: statistics.median(r[k] for r in results)
                   for k in ("recorded", "shown", "dropped", "core", "compositor_core", "stop_to_file_ms")}
            sources = sorted({r["source"] for r in results})
            print("%4d %6d/%-7d %7.1f%% %9.1f%% %11.1f%% %8.0f ms  %s" % (
                fps, med["recorded"], med["shown"], 100 * med["dropped"], 100 * med["core"],
                100 * med["compositor_core"], med["stop_to_file_ms"], ",".join(sources)))
            print("     runs: " + "; ".join("%d/%d %.0f ms" % (r["recorded"], r["shown"], r["stop_to_file_ms"])
                                         for r in results))
            print("     missing: " + "; ".join(" ".join(str(n) for n in r["missing"][:12]) or "-" for r in results))
            if peer:
                wf = [r["peer"] for r in results]
                med = {k: statistics.median(r[k] for r in wf)
                       for k in ("recorded", "shown", "dropped", "core", "stop_to_file_ms")}
                print("     wf-recorder: %d/%d frames, %.1f%% dropped, %.1f%% of a core, %.0f ms stop->file" % (
                    med["recorded"], med["shown"], 100 * med["dropped"], 100 * med["core"],
                    med["stop_to_file_ms"]))
                print("     wf-recorder runs: " + "; ".join("%d/%d %.0f ms" % (
                    r["recorded"], r["shown"], r["stop_to_file_ms"]) for r in wf))
    finally:
        ws.close()


if __name__ == "__main__":
    main()
