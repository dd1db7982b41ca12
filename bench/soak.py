# SPDX-License-Identifier: GPL-3.0-or-later
"""Soak: many hot-key captures in a row, resident memory every 100.

On a private 1920x1080 Xvfb with a test pattern under an 800x600 frame, CTRL+F12 is pressed
and the next file awaited, CAPTURES times for JPG and again for GIF ("Optimizada"); the
program's VmRSS is read from /proc every 100 captures. Prints one table per format and the
growth after the first 100 captures.

Usage: /usr/bin/python3 bench/soak.py [CAPTURES]   (FOTOMARCO_BIN_DIR = build/bin)
"""

import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

from xsession import MARGINS, XSession, wait_until  # noqa: E402


def rss_kib(pid):
    with open("/proc/%d/status" % pid, encoding="ascii") as f:
        return int(re.search(r"VmRSS:\s+(\d+) kB", f.read()).group(1))


def soak(xs, fmt, captures):
    width = 800 + MARGINS["left"] + MARGINS["right"]
    height = 600 + MARGINS["top"] + MARGINS["bottom"]
    app = xs.fotomarco(settings={"UltimoFormato": fmt, "left": 200, "top": 150,
                                 "width": width, "height": height})
    app.start()
    samples = [(0, rss_kib(app.proc.pid))]
    t0 = time.perf_counter()
    for n in range(1, captures + 1):
        in_folder = (n - 1) % 100 + 1
        xs.key("ctrl+F12")
        wait_until(lambda: len(app.files()) >= in_folder, timeout=30, interval=0.01,
                   what="capture %d" % n)
        if n % 100 == 0:
            app.wait_title(lambda t: t != "Capturando...")
            samples.append((n, rss_kib(app.proc.pid)))
            # Emptied every 100 so the folder does not grow by thousands of files.
            for f in app.files():
                os.remove(os.path.join(app.capture_dir, f))
    seconds = time.perf_counter() - t0
    alive = app.proc.running()
    app.close()
    return samples, seconds, alive


def main():
    captures = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    with XSession("1920x1080x24") as xs:
        pattern = xs.pattern(150, 100, 1000, 800, title="soak pattern")
        for fmt in ("JPG", "GIF"):
            samples, seconds, alive = soak(xs, fmt, captures)
            print("%s: %d captures in %.1f s (%.1f ms each), still running: %s"
                  % (fmt, captures, seconds, 1000 * seconds / captures, alive))
            print("  captures  RSS MiB")
            for n, kib in samples:
                print("  %8d  %7.1f" % (n, kib / 1024))
            after100 = [kib for n, kib in samples if n >= 100]
            if len(after100) > 1:
                print("  from 100 to %d: %+.1f MiB (max %+.1f)" % (
                    samples[-1][0], (after100[-1] - after100[0]) / 1024,
                    (max(after100) - after100[0]) / 1024))
        pattern.proc.stop()


if __name__ == "__main__":
    main()
