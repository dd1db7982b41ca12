# SPDX-License-Identifier: GPL-3.0-or-later
"""CPU use of Fotomarco while it follows a window that does not move, against the same
program idle (following nothing), and the ticks it really runs (moves of a window it
follows, sampled as the followed window is dragged).

On a private Xvfb with openbox: Fotomarco follows a still test-pattern window; the
process's user+system CPU time (/proc/PID/stat) is read over SECONDS seconds, RUNS times,
and the median is printed as a percentage of one core. With --sway, on the headless sway
session of the end-to-end tests: Fotomarco (on Xwayland) follows a native Wayland window,
whose place only sway's IPC tells.

Usage: /usr/bin/python3 bench/window_following_cpu.py [--sway] [SECONDS] [RUNS]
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
MENU_FOLLOW = menu_downs("Seguir posición con otra ventana")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def cpu_percent(pid, seconds):
    c0, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return 100.0 * (cpu_seconds(pid) - c0) / (time.monotonic() - t0)


def sway(seconds, runs):
    from waylandsession import WaylandSession
    ws = WaylandSession.start(None)
    try:
        app = ws.fotomarco(settings={"left": 100, "top": 100}).start()
        time.sleep(1)
        idle = [cpu_percent(app.proc.pid, seconds) for _ in range(runs)]
        # A native Wayland window: Fotomarco itself on Qt's Wayland platform, on a bus of
        # its own so that it does not hand over to the first.
        native = ws.fotomarco(env_extra={"QT_QPA_PLATFORM": "wayland", "DBUS_SESSION_BUS_ADDRESS":
                                         "unix:path=" + os.path.join(ws.tmp, "no-bus")}).start(wait=False)
        view = wait_until(lambda: next((v for v in ws.views() if v.get("shell") == "xdg_shell"
                                        and (v.get("name") or "").startswith("Fotomarco - por")),
                                       None), what="the native window")
        for v in ws.views():
            if v.get("shell") == "xdg_shell" and v.get("name") == "Hot-key no activada":
                ws.swaymsg("[con_id=%d]" % v["id"], "kill")
        con = "[con_id=%d]" % view["id"]
        ws.swaymsg(con, "floating", "enable")
        ws.swaymsg(con, "move", "position", "700", "300")

        ws.activate(app.wid)
        app.choose_menu_item(MENU_FOLLOW)
        app.message_box("Seleccionar ventana").answer("Return")
        ws.swaymsg(con, "focus")  # the user's click on the window to follow
        app.message_box("Seleccionar ventana", timeout=10).answer("Return")
        time.sleep(1)
        following = [cpu_percent(app.proc.pid, seconds) for _ in range(runs)]

        # sway may keep an X11 window where it is: the move is asked for, not promised.
        x0 = app.rect()[0]
        ws.swaymsg(con, "move", "position", "800", "300")
        t0 = time.monotonic()
        try:
            wait_until(lambda: app.rect()[0] != x0, timeout=3, interval=0.005, what="Fotomarco to follow")
            lag = time.monotonic() - t0
        except AssertionError:
            lag = None
        native.proc.stop()
    finally:
        ws.close()
    report("sway, following a native Wayland window", seconds, runs, idle, following, lag)


def report(what, seconds, runs, idle, following, lag):
    print("%s. CPU, %% of one core, median of %d x %.0f s:" % (what, runs, seconds))
    print("  idle (following nothing):      %.2f %%  %s" % (statistics.median(idle), idle))
    print("  following a still window:      %.2f %%  %s" % (statistics.median(following),
                                                             following))
    if lag is None:
        print("  a move: the compositor kept Fotomarco's window in place")
    else:
        print("  a move followed within %.0f ms (polling at ~15 ms, plus the tool's own time)"
              % (lag * 1000))


def main():
    args = [a for a in sys.argv[1:] if a != "--sway"]
    seconds = float(args[0]) if len(args) > 0 else 5
    runs = int(args[1]) if len(args) > 1 else 3
    if "--sway" in sys.argv[1:]:
        sway(seconds, runs)
        return
    with XSession() as xs:
        app = xs.fotomarco(settings={"left": 100, "top": 100}).start()
        pat = xs.pattern(700, 300, 400, 300, title="Seguida")
        time.sleep(1)
        idle = [cpu_percent(app.proc.pid, seconds) for _ in range(runs)]

        app.activate()
        xs.run(["xdotool", "mousemove", "0", "0"])
        app.choose_menu_item(MENU_FOLLOW)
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

    report("X11 (Xvfb, openbox), following an X11 window", seconds, runs, idle, following, lag)


if __name__ == "__main__":
    main()
