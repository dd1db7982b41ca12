# SPDX-License-Identifier: GPL-3.0-or-later
"""CPU use of Fotomarco while it follows a window that does not move, against the same
program idle (following nothing), and the ticks it really runs (moves of a window it
follows, sampled as the followed window is dragged).

On a private Xvfb with openbox: Fotomarco follows a still test-pattern window; the
process's user+system CPU time (/proc/PID/stat) is read over SECONDS seconds, RUNS times,
and the median is printed as a percentage of one core.

Usage: /usr/bin/python3 bench/window_following_cpu.py [SECONDS] [RUNS]
       (FOTOMARCO_BIN_DIR = build/bin)
"""

import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

from xsession import XSession, menu_downs, wait_until  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
MENU_SEGUIR = menu_downs("Seguir posición con otra ventana")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def cpu_percent(pid, seconds):
    c0, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return 100.0 * (cpu_seconds(pid) - c0) / (time.monotonic() - t0)


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 5
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with XSession() as xs:
        app = xs.fotomarco(settings={"left": 100, "top": 100}).start()
        pat = xs.pattern(700, 300, 400, 300, title="Seguida")
        time.sleep(1)
        idle = [cpu_percent(app.proc.pid, seconds) for _ in range(runs)]

        app.activate()
        xs.run(["xdotool", "mousemove", "0", "0"])
        app.choose_menu_item(MENU_SEGUIR)
        app.message_box("Seleccionar ventana").answer("Return")
        px, py, _, _ = pat.rect
        xs.click(px + 200, py + 150)
        app.message_box("Seleccionar ventana", timeout=10).answer("Return")
        time.sleep(1)
        following = [cpu_percent(app.proc.pid, seconds) for _ in range(runs)]

        # Following for real: the window moves, Fotomarco comes along.
        x0 = app.rect()[0]
        xs.run(["xdotool", "windowmove", str(pat.wid), str(px + 100), str(py)])
        t0 = time.monotonic()
        wait_until(lambda: app.rect()[0] != x0, interval=0.005, what="Fotomarco to follow")
        lag = time.monotonic() - t0

    print("CPU, %% of one core, median of %d x %.0f s:" % (runs, seconds))
    print("  idle (following nothing):      %.2f %%  %s" % (statistics.median(idle), idle))
    print("  following a still window:      %.2f %%  %s" % (statistics.median(following),
                                                             following))
    print("  a move followed within %.0f ms (polling at ~15 ms, plus xwininfo's own time)"
          % (lag * 1000))


if __name__ == "__main__":
    main()
