# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end harness: a private X server with a window manager, the real Fotomarco in a
private home, and helpers to look at and drive both. Python 3 standard library + Pillow;
run with /usr/bin/python3. See README.md in this folder.

Every process started here runs in its own process group and is ended (group-wide) by
the session's cleanup, also when a test fails or times out.
"""

import ctypes
import io
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))

# Window-coordinate layout of the main window: the caption strip is 22 pixels high and the
# side borders 4 wide, so the toolbar's client origin is (4, 22).
MARGINS = {"top": 59, "right": 4, "bottom": 4, "left": 4}
DESIGN_SIZE = (358, 313)
TOOLBAR_ORIGIN = (4, 22)
# Toolbar buttons: (left, top, width, height) in toolbar coordinates.
BUTTONS = {
    "captureButton": (8, 6, 65, 25),
    "openFolderButton": (79, 6, 24, 25),
    "onTopButton": (103, 6, 24, 25),
    "fullScreenButton": (132, 6, 24, 25),
    "activeWindowButton": (155, 6, 24, 25),
    "frameButton": (178, 6, 24, 25),
    "menuButton": (206, 6, 24, 25),
    "recordButton": (234, 6, 24, 25),
}
# An empty part of the toolbar (right of the buttons, left of the grip): right click here
# opens the popup menu, a left drag moves the window.
TOOLBAR_EMPTY = (4 + 280, 22 + 18)
# The toolbar's background between "Capturar!" and the folder button (narrow windows).
TOOLBAR_GAP = (4 + 76, 22 + 18)

MAIN_TITLE_PREFIX = "Fotomarco - por "

# The popup menu's items as the keyboard reaches them from the top: titles, separators and
# disabled items are passed over. "Ultima captura..." counts only once it is enabled (after
# the first capture): menu_downs(item, last_capture=True) then.
POPUP_MENU = ("JPG", "GIF", "BMP", "PNG", "Portapapeles", "Opciones", "Grabar GIF animado",
              "Ultima captura...", "Abrir carpeta capturas", "Seguir posición con otra ventana",
              "Siempre arriba", "Mostrar opciones despues de capturar", "Con sonido", "80 x 60",
              "96 x 96", "160 x 120", "320 x 240", "Ingresar tamaño manualmente...",
              "Ayuda rápida", "Acerca de...")


def menu_downs(item, last_capture=False):
    """Down presses that select ITEM in the popup menu (see POPUP_MENU)."""
    items = [i for i in POPUP_MENU if last_capture or i != "Ultima captura..."]
    return items.index(item) + 1

DEFAULT_TIMEOUT = 10.0


def bin_dir():
    """Folder of the built executables (CTest sets FOTOMARCO_BIN_DIR)."""
    d = os.environ.get("FOTOMARCO_BIN_DIR")
    if d:
        return d
    return os.path.join(os.path.dirname(os.path.dirname(HERE)), "build", "bin")


def wait_until(predicate, timeout=DEFAULT_TIMEOUT, interval=0.05, what="condition"):
    """Polls predicate() until it returns something true; returns that value or raises
    AssertionError after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


# ---------------------------------------------------------------------------------------
# The test pattern (same function as pattern_pixel() in xhelper.c)


def pattern_pixel(x, y):
    i = ((x >> 3) + (y >> 3) * 5) % 61
    return ((i * 37 + 11) & 255, (i * 91 + 47) & 255, (i * 53 + 200) & 255)


def pattern_image(width, height):
    """The pattern as an RGB image of width x height (pattern coordinates from 0,0)."""
    cw, ch = (width + 7) // 8, (height + 7) // 8
    cells = Image.new("RGB", (cw, ch))
    cells.putdata([pattern_pixel(cx * 8, cy * 8) for cy in range(ch) for cx in range(cw)])
    return cells.resize((cw * 8, ch * 8), Image.NEAREST).crop((0, 0, width, height))


def count_differences(a, b, tolerance=0):
    """Number of pixels whose channels differ by more than tolerance (images must have
    the same size; both converted to RGB)."""
    if a.size != b.size:
        raise AssertionError("sizes differ: %r vs %r" % (a.size, b.size))
    pa, pb = a.convert("RGB").tobytes(), b.convert("RGB").tobytes()
    if tolerance == 0:
        if pa == pb:
            return 0
        return sum(1 for i in range(0, len(pa), 3) if pa[i:i + 3] != pb[i:i + 3])
    n = 0
    for i in range(0, len(pa), 3):
        if (abs(pa[i] - pb[i]) > tolerance or abs(pa[i + 1] - pb[i + 1]) > tolerance
                or abs(pa[i + 2] - pb[i + 2]) > tolerance):
            n += 1
    return n


def locate(img, shot, near, radius=120):
    """Where in shot (root coordinates) img's pixels came from, searched within radius of
    near; None when not found. For failure messages."""
    w, h = img.size
    probes = [(x, y) for x in (0, w // 2, w - 1) for y in (0, h // 2, h - 1)]
    want = [img.getpixel(p) for p in probes]
    sp = shot.load()
    for dy in range(-radius, radius + 1):
        for dx in range(-radius, radius + 1):
            x0, y0 = near[0] + dx, near[1] + dy
            if x0 < 0 or y0 < 0 or x0 + w > shot.size[0] or y0 + h > shot.size[1]:
                continue
            if all(sp[x0 + px, y0 + py] == v for (px, py), v in zip(probes, want)):
                return (x0, y0)
    return None


def failure_folder(testcase):
    """Where a failing test leaves its images: $FOTOMARCO_E2E_ARTIFACTS or
    /tmp/fotomarco-e2e-failures, a folder per test."""
    folder = os.path.join(os.environ.get("FOTOMARCO_E2E_ARTIFACTS", "/tmp/fotomarco-e2e-failures"),
                          testcase.id())
    os.makedirs(folder, exist_ok=True)
    return folder


def assert_same_pixels(testcase, got, expected, what, tolerance=0, shot=None, near=None):
    """Fails with a useful message (and the two images saved under
    $FOTOMARCO_E2E_ARTIFACTS or /tmp/fotomarco-e2e-failures) when pixels differ."""
    n = count_differences(got, expected, tolerance)
    if n == 0:
        return
    folder = failure_folder(testcase)
    got.save(os.path.join(folder, "got.png"))
    expected.save(os.path.join(folder, "expected.png"))
    where = ""
    if shot is not None and near is not None:
        shot.save(os.path.join(folder, "screen.png"))
        # Near the place expected, else near the screen's top-left corner (a window
        # position taken as 0,0).
        found = (locate(got.convert("RGB"), shot, near)
                 or locate(got.convert("RGB"), shot, (MARGINS["left"], MARGINS["top"]), 60))
        where = "; its pixels lie at %r on the screen, expected at %r" % (found, near)
    testcase.fail("%s: %d of %d pixels differ%s (images in %s)" % (
        what, n, got.size[0] * got.size[1], where, folder))


def mean_abs_error(a, b):
    pa, pb = a.convert("RGB").tobytes(), b.convert("RGB").tobytes()
    if len(pa) != len(pb):
        raise AssertionError("sizes differ: %r vs %r" % (a.size, b.size))
    return sum(abs(x - y) for x, y in zip(pa, pb)) / max(1, len(pa))


# ---------------------------------------------------------------------------------------
# Processes

_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    # Runs in the child before exec: if the test runner is killed (a CTest timeout sends
    # SIGKILL, which skips every cleanup), the X server and the programs go with it.
    _libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Proc:
    """A started process in its own process group; its stdout lines are collected."""

    def __init__(self, args, env, cwd=None, log_path=None, capture_lines=False, pass_fds=()):
        self.args = list(args)
        self.lines = []
        self._cond = threading.Condition()
        self._log = open(log_path, "ab") if log_path else subprocess.DEVNULL
        stdout = subprocess.PIPE if capture_lines else self._log
        self.popen = subprocess.Popen(self.args, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                      stdout=stdout, stderr=self._log, start_new_session=True,
                                      preexec_fn=_die_with_parent,
                                      pass_fds=pass_fds)
        self._reader = None
        if capture_lines:
            self._reader = threading.Thread(target=self._read, daemon=True)
            self._reader.start()

    @property
    def pid(self):
        return self.popen.pid

    def _read(self):
        for raw in self.popen.stdout:
            with self._cond:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self._cond.notify_all()
        self.popen.stdout.close()

    def wait_line(self, prefix, timeout=DEFAULT_TIMEOUT, start=0):
        """Waits for an output line (from index start on) beginning with prefix."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for line in self.lines[start:]:
                    if line.startswith(prefix):
                        return line
                left = deadline - time.monotonic()
                if left <= 0 or self.popen.poll() is not None and not self._more_coming():
                    raise AssertionError("%s: no line %r (got %r)" % (self.args[0], prefix,
                                                                       self.lines))
                self._cond.wait(min(left, 0.1))

    def _more_coming(self):
        return self._reader is not None and self._reader.is_alive()

    def running(self):
        return self.popen.poll() is None

    def wait(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the process to end; returns its exit code or raises AssertionError."""
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("%s did not end within %.1f s" % (self.args[0], timeout))

    def stop(self):
        """Ends the whole process group: TERM, then KILL after a grace period."""
        if self.popen.poll() is None:
            for sig, grace in ((signal.SIGTERM, 2.0), (signal.SIGKILL, 2.0)):
                try:
                    os.killpg(self.popen.pid, sig)
                except ProcessLookupError:
                    break
                try:
                    self.popen.wait(grace)
                    break
                except subprocess.TimeoutExpired:
                    continue
        else:
            # The leader is gone; children it left in its group still go.
            try:
                os.killpg(self.popen.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        if self._reader is not None:
            self._reader.join(2.0)
        if self._log is not subprocess.DEVNULL:
            self._log.close()


# ---------------------------------------------------------------------------------------
# The X session


class XSession:
    """Xvfb on a free display (-displayfd) plus openbox, in a private temporary folder.

    Use as a context manager, or XSession.start(testcase, ...) which registers the
    cleanup with testcase.addCleanup."""

    def __init__(self, screen="1920x1080x24", wm=True):
        self.screen = screen
        self.width, self.height, self.depth = (int(v) for v in screen.split("x"))
        self.tmp = tempfile.mkdtemp(prefix="fotomarco-e2e-")
        self.procs = []
        self.display = None
        self._started = False
        self._wm = wm

    @classmethod
    def start(cls, testcase, screen="1920x1080x24", wm=True):
        xs = cls(screen, wm)
        testcase.addCleanup(xs.close)
        xs._start()
        return xs

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    # -- environment

    def env(self, **extra):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.path.join(self.tmp, "xhome"),
            "DISPLAY": self.display or "",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "TZ": "UTC",
        }
        env.update({k: v for k, v in extra.items() if v is not None})
        return env

    def launch(self, args, env):
        """The argument list and the environment that run args with env on this display."""
        return list(args), env

    def spawn(self, args, env=None, cwd=None, log_name=None, capture_lines=False):
        """Starts a program on this display; it is ended by close()."""
        log = os.path.join(self.tmp, log_name) if log_name else None
        argv, penv = self.launch(args, env or self.env())
        p = Proc(argv, penv, cwd=cwd or self.tmp, log_path=log, capture_lines=capture_lines)
        self.procs.append(p)
        return p

    def run(self, args, timeout=DEFAULT_TIMEOUT, check=True, input=None, env=None):
        """Runs a short program on this display; returns its stdout as bytes."""
        argv, penv = self.launch(args, env or self.env())
        r = subprocess.run(argv, env=penv, input=input, cwd=self.tmp,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                           start_new_session=True)
        if check and r.returncode != 0:
            raise AssertionError("%s failed (%d): %s" % (
                " ".join(args), r.returncode, r.stderr.decode("utf-8", "replace").strip()))
        return r.stdout

    def _start(self):
        os.makedirs(os.path.join(self.tmp, "xhome"), exist_ok=True)
        rfd, wfd = os.pipe()
        try:
            self.procs.append(Proc(
                ["Xvfb", "-displayfd", str(wfd), "-screen", "0", self.screen, "-nolisten",
                 "tcp", "-dpi", "96", "-noreset"],
                env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")}, cwd=self.tmp,
                log_path=os.path.join(self.tmp, "xvfb.log"), pass_fds=(wfd,)))
        finally:
            os.close(wfd)
        number = b""
        deadline = time.monotonic() + 15
        with os.fdopen(rfd, "rb") as r:
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline:
                    raise AssertionError("Xvfb did not report its display")
                chunk = r.read(1)
                if not chunk:
                    raise AssertionError("Xvfb ended: see %s/xvfb.log" % self.tmp)
                number += chunk
        self.display = ":" + number.decode().strip()
        wait_until(lambda: self.run(["xdpyinfo"], check=False, timeout=5) != b"",
                   what="the X server")
        if self._wm:
            self.spawn(["openbox", "--sm-disable"], log_name="openbox.log")
            wait_until(lambda: b"window id" in self.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False),
                what="openbox")
            self._wait_wm_maps_windows()
        self._started = True

    def _wait_wm_maps_windows(self):
        # openbox announces itself before it handles map requests: a window mapped in
        # that gap is never shown. Map probe windows until one appears.
        helper = os.path.join(bin_dir(), "fm_e2e_xhelper")
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            probe = Proc([helper, "pattern", "0", "0", "8", "8", "fm-probe"], self.env(),
                         cwd=self.tmp, capture_lines=True)
            try:
                probe.wait_line("ready", timeout=0.5)
                return
            except AssertionError:
                pass
            finally:
                probe.stop()
        raise AssertionError("openbox does not map windows")

    def close(self):
        self.stop_processes()
        self.remove_folder()

    def stop_processes(self):
        """Ends every program started here, the last started first."""
        for p in reversed(self.procs):
            try:
                p.stop()
            except Exception:
                pass
        self.procs = []

    def remove_folder(self):
        """Removes the session's folder, unless FOTOMARCO_E2E_KEEP asks to keep it."""
        if os.environ.get("FOTOMARCO_E2E_KEEP"):
            print("kept", self.tmp)
        else:
            shutil.rmtree(self.tmp, ignore_errors=True)

    # -- windows

    def search(self, name=None, pid=None, visible=True):
        """Window ids (ints) whose title matches the regular expression name and/or whose
        _NET_WM_PID is pid."""
        args = ["xdotool", "search"]
        if visible:
            args.append("--onlyvisible")
        if pid is not None:
            args += ["--pid", str(pid)]
        if name is not None:
            # xdotool matches any one condition unless told --all.
            if pid is not None:
                args.append("--all")
            args += ["--name", name]
        elif pid is None:
            args += ["--name", "."]
        out = self.run(args, check=False)
        return [int(w) for w in out.split()]

    def wait_window(self, name=None, pid=None, timeout=DEFAULT_TIMEOUT):
        """The first visible window matching name (regex) and/or pid; waits for it."""
        found = wait_until(lambda: self.search(name, pid), timeout,
                           what="window name=%r pid=%r" % (name, pid))
        return found[0]

    def wait_no_window(self, name=None, pid=None, timeout=DEFAULT_TIMEOUT):
        wait_until(lambda: not self.search(name, pid), timeout,
                   what="no window name=%r pid=%r" % (name, pid))

    def window_title(self, wid):
        return self.run(["xdotool", "getwindowname", str(wid)]).decode("utf-8").rstrip("\n")

    def window_rect(self, wid):
        """(x, y, width, height) of the window's client area in root coordinates."""
        out = self.run(["xwininfo", "-id", str(wid)]).decode("utf-8", "replace")
        def field(label):
            return int(re.search(label + r":\s+(-?\d+)", out).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                field("Width"), field("Height"))

    def frame_extents(self, wid):
        """(left, right, top, bottom) of the window manager's frame around wid."""
        out = self.run(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"], check=False)
        nums = re.findall(rb"\d+", out.split(b"=", 1)[-1]) if b"=" in out else []
        return tuple(int(n) for n in nums) if len(nums) == 4 else (0, 0, 0, 0)

    def frame_rect(self, wid):
        """Outer rectangle of wid including the window manager's frame."""
        x, y, w, h = self.window_rect(wid)
        l, r, t, b = self.frame_extents(wid)
        return (x - l, y - t, w + l + r, h + t + b)

    def activate(self, wid, timeout=DEFAULT_TIMEOUT):
        """Gives wid the focus through the window manager (and raises it). The request is
        sent again now and then: a busy window manager may drop one (a minimised window
        especially), and "windowactivate --sync" would then wait for ever."""
        self.activate_by(["xdotool", "windowactivate", str(wid)], wid, timeout)

    def activate_by(self, request, wid, timeout=DEFAULT_TIMEOUT):
        """Runs request (a command that asks for wid's focus) until wid is the active window,
        again every second."""
        deadline = time.monotonic() + timeout
        while True:
            self.run(request, check=False)
            try:
                wait_until(lambda: self.active_window() == wid, timeout=1.0,
                           what="window %d active" % wid)
                return
            except AssertionError:
                if time.monotonic() > deadline:
                    raise AssertionError("window %d not made active: %s" % (wid, self.describe_active()))

    def describe_active(self):
        """The active window and its title, for a failure's message."""
        active = self.active_window()
        if active is None:
            return "no X11 window is active (a native window may have the focus)"
        try:
            return "window %d %r is active" % (active, self.window_title(active))
        except AssertionError:
            return "window %d is active" % active

    def focus(self, wid):
        """Gives wid the keyboard focus without raising it."""
        self.run(["xdotool", "windowfocus", "--sync", str(wid)], check=False)

    def active_window(self):
        out = self.run(["xdotool", "getactivewindow"], check=False)
        return int(out) if out.strip() else None

    def close_window(self, wid):
        """Asks the window to close (WM_DELETE_WINDOW), as its close box would."""
        self.run([os.path.join(bin_dir(), "fm_e2e_xhelper"), "close", str(wid)])

    # -- input

    def key(self, *keys):
        """Presses keys (xdotool names, e.g. "ctrl+F12", "Return") on the focused window."""
        self.run(["xdotool", "key", "--delay", "30"] + list(keys))

    def type_text(self, text):
        self.run(["xdotool", "type", "--delay", "20", text])

    def pointer(self):
        out = self.run(["xdotool", "getmouselocation"]).decode()
        return int(re.search(r"x:(-?\d+)", out).group(1)), int(re.search(r"y:(-?\d+)", out).group(1))

    def move_pointer(self, x, y):
        # Not "mousemove --sync": it waits for a motion that never comes when the
        # pointer is already there.
        self.run(["xdotool", "mousemove", str(x), str(y)])
        wait_until(lambda: self.pointer() == (x, y), what="pointer at %d,%d" % (x, y))

    def click(self, x, y, button=1):
        """Clicks at root coordinates x, y."""
        self.move_pointer(x, y)
        self.run(["xdotool", "click", str(button)])

    def drag(self, x0, y0, x1, y1, button=1):
        self.move_pointer(x0, y0)
        self.run(["xdotool", "mousedown", str(button)])
        for i in range(1, 11):
            self.run(["xdotool", "mousemove", str(x0 + (x1 - x0) * i // 10),
                      str(y0 + (y1 - y0) * i // 10)])
            time.sleep(0.02)
        self.move_pointer(x1, y1)
        self.run(["xdotool", "mouseup", str(button)])

    # -- pixels and clipboard

    def screenshot(self):
        """The whole screen as an RGB image (import shows shape holes as the windows
        beneath; xwd would show them black)."""
        return Image.open(io.BytesIO(self.run(["import", "-window", "root", "png:-"],
                                              timeout=20))).convert("RGB")

    def clipboard_image(self):
        data = self.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"])
        return Image.open(io.BytesIO(data))

    def clipboard_targets(self):
        return self.run(["xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"],
                        check=False).decode("utf-8", "replace").split()

    def clipboard_text(self):
        return self.run(["xclip", "-selection", "clipboard", "-o"],
                        check=False).decode("utf-8", "replace")

    # -- helper windows

    def pattern(self, x, y, width, height, title="fm-pattern", override=False):
        """Shows a window of the test pattern with its top-left near x, y (the window
        manager may add a frame: read .rect for the client's real place)."""
        args = [os.path.join(bin_dir(), "fm_e2e_xhelper"), "pattern", str(x), str(y),
                str(width), str(height), title]
        if override:
            args.append("--override")
        proc = self.spawn(args, capture_lines=True, log_name="pattern.log")
        line = proc.wait_line("ready")
        return PatternWindow(self, proc, int(line.split()[1], 16), width, height)

    def grab_hotkey(self):
        """Starts a program that holds CTRL+F12; returns its Proc."""
        proc = self.spawn([os.path.join(bin_dir(), "fm_e2e_xhelper"), "grab"],
                          capture_lines=True, log_name="grab.log")
        line = proc.wait_line("")
        if line != "grabbed":
            raise AssertionError("could not grab CTRL+F12 for the test: %r" % line)
        return proc

    def session_bus(self):
        """Starts a private D-Bus session bus (nothing is started on demand on it) and
        returns its address; it is ended by close()."""
        conf = os.path.join(os.path.dirname(HERE), "support", "private_bus.conf")
        bus = self.spawn(["dbus-daemon", "--config-file=" + conf, "--nofork", "--print-address"],
                         log_name="dbus-%d.log" % len(self.procs), capture_lines=True)
        return bus.wait_line("unix:")

    def fotomarco(self, **kwargs):
        """A Fotomarco in a private home; see Fotomarco's arguments. Not started yet."""
        return Fotomarco(self, **kwargs)


class PatternWindow:
    def __init__(self, session, proc, wid, width, height):
        self.session, self.proc, self.wid = session, proc, wid
        self.width, self.height = width, height

    @property
    def rect(self):
        return self.session.window_rect(self.wid)

    def expected(self, root_rect):
        """The pattern as it must appear in root rectangle (x, y, w, h), which must lie
        inside the pattern window."""
        px, py, _, _ = self.rect
        x, y, w, h = root_rect
        if x < px or y < py or x + w > px + self.width or y + h > py + self.height:
            raise AssertionError("rectangle %r is not inside the pattern at %r" %
                                 (root_rect, self.rect))
        return pattern_image(self.width, self.height).crop((x - px, y - py, x - px + w,
                                                            y - py + h))

    def presses(self):
        """Button presses received so far: list of (x, y, button) in window coordinates."""
        return [tuple(int(v) for v in l.split()[1:4]) for l in self.proc.lines
                if l.startswith("press ")]


# ---------------------------------------------------------------------------------------
# Fotomarco


class MessageBox:
    def __init__(self, session, wid):
        self.session, self.wid = session, wid

    @property
    def title(self):
        return self.session.window_title(self.wid)

    def answer(self, key="Return"):
        """Activates the box and presses key (e.g. "Return", "Escape", "alt+s")."""
        self.session.activate(self.wid)
        self.session.key(key)
        wait_until(lambda: self.wid not in self.session.search(),
                   what="message box %r to close" % key)


class Fotomarco:
    """The real program with a private home.

    settings: dict for [General] of Fotomarco.ini in the capture folder, written before
      start (e.g. {"UltimoFormato": "BMP", "left": 100}); None writes no file (first run).
    quiet: shorthand that adds FirstRun=0 and CheckNoMostrarMsgGuardada=1 to settings so
      that neither the quick help nor the after-capture dialog shows.
    pictures: False to leave no XDG pictures folder configured.
    """

    def __init__(self, session, settings=None, quiet=True, pictures_name="Imágenes", bus=None):
        self.s = session
        # The session bus (XSession.session_bus()); None: a bus that is not there, so the
        # program runs on its own whatever the machine offers.
        self.bus = bus
        self.root = tempfile.mkdtemp(prefix="app-", dir=session.tmp)
        self.home = os.path.join(self.root, "home")
        self.config = os.path.join(self.home, ".config")
        self.runtime = os.path.join(self.root, "runtime")
        self.pictures = os.path.join(self.home, pictures_name)
        self.capture_dir = os.path.join(self.pictures, "Capturas Fotomarco")
        self.ini_path = os.path.join(self.capture_dir, "Fotomarco.ini")
        for d in (self.home, self.config, self.pictures):
            os.makedirs(d, exist_ok=True)
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        with open(os.path.join(self.config, "user-dirs.dirs"), "w", encoding="utf-8") as f:
            f.write('XDG_PICTURES_DIR="$HOME/%s"\n' % pictures_name)
        self.proc = None
        self.wid = None
        self.log_path = os.path.join(self.root, "fotomarco.log")
        if settings is not None or quiet:
            values = {}
            if quiet:
                values.update({"FirstRun": "0", "CheckNoMostrarMsgGuardada": "1"})
            values.update(settings or {})
            self.write_settings(values)

    # -- settings file

    def write_settings(self, values):
        os.makedirs(self.capture_dir, exist_ok=True)
        with open(self.ini_path, "w", encoding="utf-8") as f:
            f.write("[General]\n")
            for k, v in values.items():
                f.write("%s=%s\n" % (k, v))

    def read_settings(self):
        """[General] of the settings file as a dict with lower-case keys ({} if none)."""
        result = {}
        if not os.path.exists(self.ini_path):
            return result
        section = None
        with open(self.ini_path, encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if line.startswith("[") and line.endswith("]"):
                    section = line[1:-1].strip().lower()
                elif "=" in line and section == "general":
                    k, v = line.split("=", 1)
                    result[k.strip().lower()] = v.strip()
        return result

    # -- process

    def env(self):
        return self.s.env(HOME=self.home, XDG_CONFIG_HOME=self.config,
                          XDG_RUNTIME_DIR=self.runtime,
                          XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                          XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                          DBUS_SESSION_BUS_ADDRESS=self.bus or "unix:path=%s/no-bus" % self.runtime,
                          QT_QPA_PLATFORM="xcb")

    def program(self):
        """The fotomarco executable this harness runs."""
        return os.path.join(bin_dir(), "fotomarco")

    def start(self, wait=True):
        """Starts the program; with wait, waits for its main window (self.wid)."""
        exe = self.program()
        if not os.access(exe, os.X_OK):
            raise unittest.SkipTest("fotomarco is not built: %s" % exe)
        self.proc = self.s.spawn([exe], env=self.env(), cwd=self.root,
                                 log_name=os.path.relpath(self.log_path, self.s.tmp))
        if wait:
            self.wait_main_window()
        return self

    def command(self, *args, timeout=DEFAULT_TIMEOUT, **env):
        """Runs fotomarco ARGS with this program's environment (env entries added, None
        removes one) and returns the CompletedProcess (text output)."""
        e = self.env()
        e.update(env)
        e = {k: v for k, v in e.items() if v is not None}
        return subprocess.run([self.program()] + list(args), env=e,
                              cwd=self.root, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout, text=True, start_new_session=True,
                              preexec_fn=_die_with_parent)

    def wait_main_window(self, timeout=DEFAULT_TIMEOUT):
        self.wid = self.s.wait_window("^" + re.escape(MAIN_TITLE_PREFIX), pid=self.proc.pid,
                                      timeout=timeout)
        return self.wid

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def close(self, timeout=DEFAULT_TIMEOUT):
        """Asks the main window to close; returns the exit code once the program ends."""
        self.s.close_window(self.wid)
        return self.proc.wait(timeout)

    # -- main window

    def title(self):
        return self.s.window_title(self.wid)

    def wait_title(self, predicate, timeout=DEFAULT_TIMEOUT):
        return wait_until(lambda: (lambda t: t if predicate(t) else None)(self.title()),
                          timeout, what="main window title")

    def rect(self):
        """(x, y, width, height) of the main window (frameless: outer = client)."""
        return self.s.window_rect(self.wid)

    def hole_rect(self):
        """Root rectangle of the see-through area in frame mode."""
        x, y, w, h = self.rect()
        return (x + MARGINS["left"], y + MARGINS["top"], w - MARGINS["left"] - MARGINS["right"],
                h - MARGINS["top"] - MARGINS["bottom"])

    def click_at(self, wx, wy, button=1):
        """Clicks at window coordinates."""
        x, y, _, _ = self.rect()
        self.s.click(x + wx, y + wy, button)

    def click_button(self, name, button=1):
        l, t, w, h = BUTTONS[name]
        self.click_at(TOOLBAR_ORIGIN[0] + l + w // 2, TOOLBAR_ORIGIN[1] + t + h // 2, button)

    def activate(self):
        self.s.activate(self.wid)

    def choose_menu_item(self, downs):
        """Opens the popup menu by a right click on the toolbar and picks the item reached
        with `downs` presses of Down (disabled headings are skipped by the menu)."""
        before = set(self.s.search(pid=self.proc.pid))
        # On the toolbar's background: right of the buttons when the window is wide
        # enough, else in the gap after "Capturar!".
        spot = TOOLBAR_EMPTY if self.rect()[2] > TOOLBAR_EMPTY[0] + 10 else TOOLBAR_GAP
        self.click_at(*spot, button=3)
        menu = wait_until(lambda: [w for w in self.s.search(pid=self.proc.pid)
                                   if w not in before], what="popup menu")
        self.s.key(*(["Down"] * downs), "Return")
        wait_until(lambda: menu[0] not in self.s.search(pid=self.proc.pid),
                   what="popup menu to close")

    def message_box(self, title, timeout=DEFAULT_TIMEOUT):
        """Waits for a window of this program titled exactly title."""
        wid = wait_until(lambda: [w for w in self.windows_titled(title) if w != self.wid],
                         timeout, what="message box %r" % title)[0]
        return MessageBox(self.s, wid)

    def windows_titled(self, title):
        found = []
        for w in self.s.search(pid=self.proc.pid):
            try:
                if self.s.window_title(w) == title:
                    found.append(w)
            except AssertionError:
                pass  # closed between the search and the question: not one of them
        return found

    # -- captures

    def files(self):
        """Names of the files in the capture folder, the settings file and hidden files
        (a capture being written under a temporary name) excluded."""
        try:
            return sorted(n for n in os.listdir(self.capture_dir)
                          if n != "Fotomarco.ini" and not n.startswith(".")
                          and os.path.isfile(os.path.join(self.capture_dir, n)))
        except FileNotFoundError:
            return []

    def wait_new_file(self, before, timeout=DEFAULT_TIMEOUT):
        """Waits for one file not in before (a list of names) to appear and stop growing;
        returns its full path."""
        def settled():
            new = [n for n in self.files() if n not in before]
            if not new:
                return None
            path = os.path.join(self.capture_dir, new[0])
            size = os.path.getsize(path)
            time.sleep(0.1)
            return path if size > 0 and os.path.getsize(path) == size else None
        path = wait_until(settled, timeout, what="a new capture file")
        # The title comes back when the capture has ended.
        self.wait_title(lambda t: t != "Capturando...")
        return path

    def capture_by_hotkey(self, timeout=DEFAULT_TIMEOUT):
        """Presses CTRL+F12 and returns the new file's path."""
        before = self.files()
        self.s.key("ctrl+F12")
        return self.wait_new_file(before, timeout)
