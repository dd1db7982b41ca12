# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end harness for Wayland: a headless sway session (with Xwayland, pipewire and the
desktop portals) run as an unprivileged user, the real Fotomarco in it as an X11 client,
and grim for reference pictures. See README.md in this folder.

sway refuses to run as root: when the tests run as root (as CI does), the session runs
(through setpriv) as the user named by $FOTOMARCO_E2E_USER (default "fmwl"), created when missing. Everything
the session starts carries the session's private XDG_RUNTIME_DIR in its environment; the
cleanup ends every such process, also those sway's `exec` detached, and also on failure.

Usage:
    ws = WaylandSession.start(testcase, scale=2)   # or `with WaylandSession(...) as ws`
    app = ws.fotomarco(settings={...}).start()     # xsession.Fotomarco API, X11 side
    shot = ws.grim()                               # the output in device pixels

Run as `python3 waylandsession.py --inner CONFIG` it is the session's keeper inside
dbus-run-session (internal).
"""

import fcntl
import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from xsession import (DEFAULT_TIMEOUT, MAIN_TITLE_PREFIX, Fotomarco, Proc, XSession, bin_dir,  # noqa: E402
                      pattern_image, wait_until)

# xdg-desktop-portal-wlr writes every screenshot to /tmp/out.png: two sessions at once
# would read each other's pictures. Sessions take turns through this lock.
PORTAL_LOCK = "/tmp/fotomarco-e2e-wayland.lock"
SESSION_TOOLS = ("sway", "swaymsg", "swaybg", "grim", "Xwayland", "dbus-run-session",
                 "pipewire", "xdotool")
PORTALS = ("/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-wlr",
           "/usr/libexec/xdg-desktop-portal-gtk")


def _missing_tools():
    missing = [t for t in SESSION_TOOLS if not shutil.which(t)]
    missing += [p for p in PORTALS if not os.access(p, os.X_OK)]
    return missing


def _session_user():
    """(name, uid, gid) of the user the session runs as; None when not root (then it is
    the current user)."""
    if os.geteuid() != 0:
        return None
    name = os.environ.get("FOTOMARCO_E2E_USER", "fmwl")
    try:
        entry = pwd.getpwnam(name)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                        name], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        entry = pwd.getpwnam(name)
    return entry.pw_name, entry.pw_uid, entry.pw_gid


class WaylandSession(XSession):
    """sway (headless, pixman) on one output of the given size and scale, with swaybg
    showing the test pattern at the output's device pixels. X11 helpers of XSession act
    on Xwayland's display, as the session's user."""

    def __init__(self, scale=1, size=(1280, 720)):
        self.scale = scale
        self.device_size = size
        self.width, self.height = size[0] // scale, size[1] // scale  # Xwayland's screen
        self.depth = 24
        self.screen = "%dx%dx24" % (self.width, self.height)
        self.tmp = tempfile.mkdtemp(prefix="fotomarco-e2e-wl-")
        self.program = os.path.join(self.tmp, "bin", "fotomarco")
        self.animation = os.path.join(self.tmp, "bin", "fm_e2e_animation")
        os.chmod(self.tmp, 0o755)
        self.procs = []
        self.display = None
        self.session_env = {}
        self._wm = False
        self._keeper = None
        self._lock = None
        self.user = _session_user()
        self.runtime = os.path.join(self.tmp, "runtime")
        self.pattern_path = os.path.join(self.tmp, "pattern.png")

    @classmethod
    def start(cls, testcase=None, scale=1, size=(1280, 720)):
        ws = cls(scale, size)
        if testcase is not None:
            testcase.addCleanup(ws.close)
        try:
            ws._start()
        except unittest.SkipTest:
            ws.close()
            raise
        except BaseException:
            if testcase is None:
                ws.close()
            raise
        return ws

    # -- files for the user

    def give(self, path):
        """Hands a file or folder tree under the session's folder to the session's user."""
        if self.user is None:
            return
        _, uid, gid = self.user
        os.chown(path, uid, gid)
        for root, dirs, files in os.walk(path):
            for n in dirs + files:
                os.lchown(os.path.join(root, n), uid, gid)

    # -- environment and processes

    def env(self, **extra):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.path.join(self.tmp, "home"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "TZ": "UTC",
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_SESSION_TYPE": "wayland",
            "XDG_CURRENT_DESKTOP": "sway",
        }
        env.update(self.session_env)
        if self.display:
            env["DISPLAY"] = self.display
        env.update({k: v for k, v in extra.items() if v is not None})
        return {k: v for k, v in env.items() if v is not None}

    def as_user(self, args, env):
        """The argument list that runs args as the session's user with exactly env."""
        inner = ["env", "-i"] + ["%s=%s" % kv for kv in sorted(env.items())] + list(args)
        if self.user is None:
            return inner
        # setpriv, unlike runuser, stays the same process: pids (_NET_WM_PID) match.
        return ["setpriv", "--reuid=%d" % self.user[1], "--regid=%d" % self.user[2],
                "--init-groups", "--"] + inner

    def launch(self, args, env):
        # As the session's user with exactly env; setpriv itself runs with ours.
        return self.as_user(args, env), os.environ.copy()

    # -- start and stop

    def _start(self):
        missing = _missing_tools()
        if missing:
            raise unittest.SkipTest("no Wayland test session: missing %s" % ", ".join(missing))
        self._lock = open(PORTAL_LOCK, "a")
        try:
            os.chmod(PORTAL_LOCK, 0o666)
        except OSError:
            pass
        fcntl.flock(self._lock, fcntl.LOCK_EX)
        self._remove_portal_picture()

        os.makedirs(os.path.join(self.tmp, "home"))
        os.makedirs(self.runtime, mode=0o700)
        pattern_image(*self.device_size).save(self.pattern_path)
        config = {
            "tmp": self.tmp,
            "runtime": self.runtime,
            "output_size": list(self.device_size),
            "scale": self.scale,
            "pattern": self.pattern_path,
        }
        # The session's user may not reach the checkout (a clone in root's home folder):
        # the harness and the program run from copies in the session's folder.
        harness = os.path.join(self.tmp, "harness")
        os.makedirs(harness)
        for name in os.listdir(HERE):
            if name.endswith(".py"):
                shutil.copy2(os.path.join(HERE, name), harness)
        os.makedirs(os.path.dirname(self.program))
        for copy in (self.program, self.animation):
            built = os.path.join(bin_dir(), os.path.basename(copy))
            if os.path.exists(built):
                shutil.copy2(built, copy)
        config_path = os.path.join(self.tmp, "session.json")
        with open(config_path, "w") as f:
            json.dump(config, f)
        self.give(self.tmp)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.path.join(self.tmp, "home"),
            "LANG": "C.UTF-8",
            "XDG_RUNTIME_DIR": self.runtime,
        }
        self._keeper = Proc(self.as_user(["dbus-run-session", "--", "/usr/bin/python3",
                                          os.path.join(harness, "waylandsession.py"), "--inner",
                                          config_path], env),
                            os.environ.copy(), cwd=self.tmp,
                            log_path=os.path.join(self.tmp, "session.log"), capture_lines=True)
        try:
            line = self._keeper.wait_line("ready ", timeout=40)
        except AssertionError:
            log = self.session_log()
            if "sway" in log and ("Failed to" in log or "Unable to" in log) and "ready" not in log:
                raise unittest.SkipTest("sway cannot run here: %s" % log.strip()[-400:])
            raise AssertionError("the Wayland session did not start:\n" + log[-3000:])
        self.session_env = json.loads(line[len("ready "):])
        self.display = self.session_env.pop("DISPLAY")
        self._started = True

    def session_log(self):
        try:
            with open(os.path.join(self.tmp, "session.log"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def _remove_portal_picture(self):
        try:
            os.unlink("/tmp/out.png")
        except (FileNotFoundError, PermissionError):
            pass

    def _session_pids(self):
        """Processes whose environment names this session's runtime folder."""
        marker = ("XDG_RUNTIME_DIR=" + self.runtime).encode() + b"\0"
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == os.getpid():
                continue
            try:
                with open("/proc/%s/environ" % entry, "rb") as f:
                    if marker in f.read() + b"\0":
                        pids.append(int(entry))
            except OSError:
                continue
        return pids

    def close(self):
        self.stop_processes()
        if self._keeper is not None:
            self._keeper.stop()
            self._keeper = None
        # What sway's exec and D-Bus activation started has left every process group.
        for sig in (signal.SIGTERM, signal.SIGKILL):
            pids = self._session_pids()
            for pid in pids:
                try:
                    os.kill(pid, sig)
                except (ProcessLookupError, PermissionError):
                    pass
            deadline = time.monotonic() + 2
            while pids and time.monotonic() < deadline and self._session_pids():
                time.sleep(0.05)
        if self._lock is not None:
            self._remove_portal_picture()
            self._lock.close()  # releases the lock
            self._lock = None
        self.remove_folder()

    # -- pictures

    def grim(self, region=None):
        """The output as sway draws it, in device pixels (PIL RGB image); region is
        (x, y, w, h) in layout coordinates."""
        import io
        from PIL import Image
        args = ["grim", "-t", "png"]
        if region is not None:
            args += ["-g", "%d,%d %dx%d" % tuple(region)]
        return Image.open(io.BytesIO(self.run(args + ["-"], timeout=20))).convert("RGB")

    def pattern_beneath(self, x11_rect):
        """The swaybg pattern under an X11 rectangle, in device pixels."""
        s = self.scale
        x, y, w, h = x11_rect
        return pattern_image(*self.device_size).crop((x * s, y * s, (x + w) * s, (y + h) * s))

    def activate(self, wid, timeout=DEFAULT_TIMEOUT):
        """Focuses an X11 window through sway (xdotool's _NET_ACTIVE_WINDOW request may go
        unanswered by sway's X11 window manager)."""
        deadline = time.monotonic() + timeout
        while True:
            self.run(["swaymsg", "[id=%d]" % wid, "focus"], check=False)
            try:
                wait_until(lambda: self.active_window() == wid, timeout=1.0,
                           what="window %d active" % wid)
                return
            except AssertionError:
                if time.monotonic() > deadline:
                    raise

    def swaymsg(self, *args):
        return self.run(["swaymsg"] + list(args))

    def views(self):
        """sway's windows: dicts of its tree with "pid" (tiled and floating)."""
        found = []

        def walk(node):
            if "pid" in node and not node.get("nodes") and not node.get("floating_nodes"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(self.swaymsg("-t", "get_tree")))
        return found

    def fotomarco(self, **kwargs):
        return WaylandFotomarco(self, **kwargs)


class WaylandFotomarco(Fotomarco):
    """Fotomarco as a user of the Wayland session starts it: Qt's platform not chosen
    (the program must pick xcb itself), the session's runtime folder and D-Bus."""

    def __init__(self, session, env_extra=None, **kwargs):
        super().__init__(session, **kwargs)
        self.env_extra = env_extra or {}
        session.give(self.root)

    def env(self):
        extra = dict(HOME=self.home, XDG_CONFIG_HOME=self.config,
                     XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                     XDG_CACHE_HOME=os.path.join(self.home, ".cache"))
        extra.update(self.env_extra)
        return self.s.env(**extra)

    def program(self):
        return self.s.program

    def start(self, wait=True):
        super().start(wait)
        if wait:
            self.dismiss_key_warning()
        return self

    def dismiss_key_warning(self, timeout=5.0):
        """Answers the start-up warning on how to bind CTRL+F12 (no GlobalShortcuts portal
        here), which would stand over the hole."""
        try:
            self.message_box("Hot-key no activada", timeout=timeout).answer("Return")
        except AssertionError:
            pass

    def wait_main_window(self, timeout=DEFAULT_TIMEOUT):
        # By pid alone: another Fotomarco of the session has the same title.
        def mine():
            for w in self.s.search(pid=self.proc.pid):
                try:
                    if self.s.window_title(w).startswith(MAIN_TITLE_PREFIX):
                        return w
                except AssertionError:
                    pass
            return None
        self.wid = wait_until(mine, timeout, what="main window of pid %d" % self.proc.pid)
        return self.wid

    def write_settings(self, values):
        super().write_settings(values)
        self.s.give(self.root)


# ---------------------------------------------------------------------------------------
# Inside the session (runs as the session's user, under dbus-run-session)


def _inner(config_path):
    with open(config_path) as f:
        config = json.load(f)
    tmp, runtime = config["tmp"], config["runtime"]
    procs = []
    base = dict(os.environ)
    base.update({"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                 "WLR_RENDERER": "pixman", "XDG_CURRENT_DESKTOP": "sway",
                 "XDG_SESSION_TYPE": "wayland", "XDG_RUNTIME_DIR": runtime})
    base.pop("DISPLAY", None)
    base.pop("WAYLAND_DISPLAY", None)

    def start(args, env, log):
        p = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL,
                             stdout=open(os.path.join(tmp, log), "ab"), stderr=subprocess.STDOUT,
                             start_new_session=True)
        procs.append(p)
        return p

    def stop_all(*_):
        for p in reversed(procs):
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except (ProcessLookupError, PermissionError):
                pass
        for p in reversed(procs):
            try:
                p.wait(2)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except (ProcessLookupError, PermissionError):
                    pass
        os._exit(0)

    signal.signal(signal.SIGTERM, stop_all)
    signal.signal(signal.SIGHUP, stop_all)

    width, height = config["output_size"]
    sway_config = os.path.join(tmp, "sway.conf")
    with open(sway_config, "w") as f:
        f.write("output HEADLESS-1 resolution %dx%d position 0 0 scale %d\n"
                % (width, height, config["scale"]))
        f.write("xwayland enable\n")
        f.write("default_border none\ndefault_floating_border none\n")
        f.write("focus_follows_mouse no\n")
        # Fotomarco is a small tool window: floating, as on users' sway set-ups.
        f.write('for_window [class="(?i)fotomarco"] floating enable\n')
    sway = start(["sway", "-c", sway_config], base, "sway.log")

    def wait(predicate, what, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            value = predicate()
            if value:
                return value
            if sway.poll() is not None:
                print("sway ended (%s)" % sway.returncode, flush=True)
                with open(os.path.join(tmp, "sway.log"), errors="replace") as f:
                    sys.stdout.write(f.read()[-2000:])
                sys.stdout.flush()
                stop_all()
            if time.monotonic() > deadline:
                print("Failed to start: %s" % what, flush=True)
                stop_all()
            time.sleep(0.05)

    def sway_socket():
        names = [n for n in os.listdir(runtime) if n.startswith("sway-ipc.")]
        return os.path.join(runtime, names[0]) if names else None

    swaysock = wait(sway_socket, "sway's IPC socket")
    wayland = wait(lambda: next((n for n in sorted(os.listdir(runtime))
                                 if n.startswith("wayland-") and not n.endswith(".lock")), None),
                   "sway's Wayland socket")
    env = dict(base, WAYLAND_DISPLAY=wayland, SWAYSOCK=swaysock)

    display_file = os.path.join(tmp, "display")
    subprocess.run(["swaymsg", "exec", "echo $DISPLAY > %s" % display_file], env=env,
                   stdout=subprocess.DEVNULL, check=True)

    def display():
        try:
            with open(display_file) as f:
                value = f.read().strip()
            return value or None
        except OSError:
            return None

    env["DISPLAY"] = wait(display, "Xwayland's display")
    # Services D-Bus starts on demand (the gtk portal among them) need the displays too.
    subprocess.run(["dbus-update-activation-environment", "WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK",
                    "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "XDG_RUNTIME_DIR"], env=env,
                   check=False)
    start(["swaybg", "-o", "*", "-i", config["pattern"], "-m", "stretch"], env, "swaybg.log")
    start(["pipewire"], env, "pipewire.log")
    start(["/usr/libexec/xdg-desktop-portal-wlr"], env, "portal-wlr.log")
    start(["/usr/libexec/xdg-desktop-portal-gtk"], env, "portal-gtk.log")
    start(["/usr/libexec/xdg-desktop-portal", "-r"], env, "portal.log")

    def has_owner(name):
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                            "string:" + name], env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
        return b"boolean true" in r.stdout

    for name in ("org.freedesktop.impl.portal.desktop.wlr", "org.freedesktop.impl.portal.desktop.gtk",
                 "org.freedesktop.portal.Desktop"):
        wait(lambda: has_owner(name), name)

    # swaybg has drawn once grim sees the pattern's first cell.
    def background_drawn():
        r = subprocess.run(["grim", "-g", "0,0 1x1", "-t", "ppm", "-"], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return r.returncode == 0 and r.stdout.endswith(bytes([11, 47, 200]))
    wait(background_drawn, "swaybg's picture")

    shared = {k: env[k] for k in ("WAYLAND_DISPLAY", "SWAYSOCK", "DISPLAY",
                                  "DBUS_SESSION_BUS_ADDRESS")}
    print("ready " + json.dumps(shared), flush=True)
    # Lives until the harness closes stdin... which it does not have: until TERM.
    while True:
        signal.pause()


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--inner":
        _inner(sys.argv[2])
