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
import math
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
KDE_PORTAL = "/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde"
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


class SessionDidNotStart(AssertionError):
    pass


class WaylandSession(XSession):
    """sway (headless, pixman) on one output of the given size and scale, with swaybg
    showing the test pattern at the output's device pixels. X11 helpers of XSession act
    on Xwayland's display, as the session's user."""

    desktop = "sway"
    current_desktop = "sway"
    start_timeout = 40
    # Only xdg-desktop-portal-wlr writes to a fixed path.
    takes_portal_lock = True

    # Whether the compositor draws X11 windows scaled by the output scale (sway, KWin), or
    # gives X11 the output's own pixels (GNOME Shell 43 without fractional scaling).
    x11_scaled = True

    # Sessions of several outputs, side by side (each of `size`).
    multi_output = False

    def __init__(self, scale=1, size=(1280, 720), outputs=1):
        if outputs != 1 and not self.multi_output:
            raise unittest.SkipTest("%s sessions have one output here" % self.desktop)
        self.outputs = outputs
        self.output_scale = scale
        # From here on, scale is the factor from X11 coordinates to the output's pixels.
        self.scale = scale if self.x11_scaled else 1
        self.device_size = size
        # Xwayland's screen: the outputs side by side, each of its device size over the
        # scale, rounded down as wlroots does at a fractional scale.
        self.width, self.height = outputs * int(size[0] / self.scale), int(size[1] / self.scale)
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

    # A full desktop that starts slower than its waits allow on a loaded machine gets one
    # more try with fresh processes.
    start_attempts = 1

    @classmethod
    def start(cls, testcase=None, scale=1, size=(1280, 720), outputs=1):
        for attempt in range(cls.start_attempts, 0, -1):
            ws = cls(scale, size, outputs)
            try:
                ws._start()
            except SessionDidNotStart as e:
                ws.close()
                if attempt == 1:
                    raise
                sys.stderr.write("%s; trying once more\n" % e)
                continue
            except BaseException:
                ws.close()
                raise
            if testcase is not None:
                testcase.addCleanup(ws.close)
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
            "XDG_CURRENT_DESKTOP": self.current_desktop,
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
        missing = self.missing_tools()
        if missing:
            raise unittest.SkipTest("no %s test session: missing %s" % (self.desktop, ", ".join(missing)))
        if self.takes_portal_lock:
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
            "outputs": self.outputs,
            "scale": self.output_scale,
            "pattern": self.pattern_path,
            "desktop": self.desktop,
            "wayland_name": "fm-" + os.path.basename(self.tmp),
            "native": os.path.join(self.tmp, "bin", "fm_e2e_native"),
        }
        # The session's user may not reach the checkout (a clone in root's home folder):
        # the harness and the program run from copies in the session's folder.
        harness = os.path.join(self.tmp, "harness")
        os.makedirs(harness)
        for name in os.listdir(HERE):
            if name.endswith(".py"):
                shutil.copy2(os.path.join(HERE, name), harness)
        os.makedirs(os.path.dirname(self.program))
        for copy in (self.program, self.animation, config["native"]):
            built = os.path.join(bin_dir(), os.path.basename(copy))
            if os.path.exists(built):
                shutil.copy2(built, copy)
        # The window program's module, at the same place beside the program as in the build.
        modules = os.path.join(os.path.dirname(os.path.abspath(bin_dir())), "lib")
        if os.path.isdir(modules):
            shutil.copytree(modules, os.path.join(self.tmp, "lib"))
        self.prepare(config)
        config_path = os.path.join(self.tmp, "session.json")
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.path.join(self.tmp, "home"),
            "LANG": "C.UTF-8",
            "XDG_RUNTIME_DIR": self.runtime,
        }
        inner = self.as_user(["dbus-run-session", "--", "/usr/bin/python3",
                              os.path.join(harness, "waylandsession.py"), "--inner", config_path], env)
        config["inner_args"] = inner
        with open(config_path, "w") as f:
            json.dump(config, f)
        self.give(self.tmp)
        # Whatever the keeper starts names the session's runtime folder (see close()).
        self._keeper = Proc(self.keeper_args(inner, harness, config_path),
                            dict(os.environ, XDG_RUNTIME_DIR=self.runtime), cwd=self.tmp,
                            log_path=os.path.join(self.tmp, "session.log"), capture_lines=True)
        try:
            line = self._keeper.wait_line("ready ", timeout=self.start_timeout)
        except AssertionError:
            log = self.session_log()
            if "sway" in log and ("Failed to" in log or "Unable to" in log) and "ready" not in log:
                raise unittest.SkipTest("sway cannot run here: %s" % log.strip()[-400:])
            raise SessionDidNotStart("the %s session did not start (%s):\n%s%s" % (
                self.desktop, "; ".join(self._keeper.lines[-3:]), log[-3000:], self._log_tails()))
        self.session_env = json.loads(line[len("ready "):])
        self.display = self.session_env.pop("DISPLAY")
        self.x_displays = self.session_env.pop("X_DISPLAYS", [])
        self._started = True

    def missing_tools(self):
        return _missing_tools()

    def prepare(self, config):
        """Adds what this desktop needs to the session's folder and configuration."""

    def keeper_args(self, inner, harness, config_path):
        """The argument list of the session's keeper; inner runs it as the session's user."""
        return inner

    def _log_tails(self):
        """The ends of the session's own processes' logs, to tell where a start stuck."""
        text = ""
        for name in sorted(os.listdir(self.tmp)):
            if name.endswith(".log") and name != "session.log":
                try:
                    with open(os.path.join(self.tmp, name), errors="replace") as f:
                        tail = f.read()[-800:]
                except OSError:
                    continue
                text += "\n--- %s:\n%s" % (name, tail)
        return text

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
        self._remove_stale_x_locks()
        self.remove_folder()

    def _remove_stale_x_locks(self):
        # A compositor ended by KILL leaves its Xwayland's lock files and sockets.
        for n in getattr(self, "x_displays", []):
            lock = "/tmp/.X%d-lock" % n
            try:
                with open(lock) as f:
                    pid = int(f.read().strip())
                if os.path.exists("/proc/%d" % pid):
                    continue
                os.unlink(lock)
                os.unlink("/tmp/.X11-unix/X%d" % n)
            except (OSError, ValueError):
                pass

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

    def shot(self):
        """The compositor's own picture of the screen, in device pixels (PIL RGB image)."""
        return self.grim()

    def allow_screenshots(self, answer="yes"):
        """What the portal's permission store says about screenshots (yes, no, unset);
        sway's portal never asks."""

    def desktop_pattern(self):
        """The pattern of every output, side by side, in device pixels: each output's
        starts at its own top-left pixel."""
        w, h = self.device_size
        tile = pattern_image(w, h)
        if self.outputs == 1:
            return tile
        from PIL import Image
        desktop = Image.new("RGB", (w * self.outputs, h))
        for i in range(self.outputs):
            desktop.paste(tile, (i * w, 0))
        return desktop

    @property
    def buffer_scale(self):
        """The scale a native Wayland client draws at: wl_output's whole number, rounded up
        from a fractional output scale (neither sway 1.7 nor Qt 6.4 knows the fractional
        scale protocol), the compositor resampling its buffer to the output's."""
        return math.ceil(self.output_scale)

    def copied_size(self, x11_rect):
        """The output pixels a screen copy of an X11 rectangle gives: wlroots 0.15 multiplies
        the logical box's place and size by the scale one by one, truncating (at 1.5 an odd
        length loses its half pixel, wherever the box lies; grim's pictures agree)."""
        _, _, w, h = x11_rect
        return int(w * self.scale), int(h * self.scale)

    def pattern_beneath(self, x11_rect):
        """The pattern under an X11 rectangle, in device pixels."""
        s = self.scale
        x, y, w, h = x11_rect
        return self.desktop_pattern().crop((x * s, y * s, (x + w) * s, (y + h) * s))

    def activate(self, wid, timeout=DEFAULT_TIMEOUT):
        """Focuses an X11 window through sway (xdotool's _NET_ACTIVE_WINDOW request may go
        unanswered by sway's X11 window manager)."""
        self.activate_by(["swaymsg", "[id=%d]" % wid, "focus"], wid, timeout)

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
        self.key_warning = None
        try:
            box = self.message_box("Hot-key no activada", timeout=timeout)
        except AssertionError:
            return
        time.sleep(0.5)  # placed once mapped
        # Where it stood, and the hole then, for the tests of its place.
        self.key_warning = (self.s.frame_rect(box.wid), self.hole_rect())
        box.answer("Return")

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


class _DesktopSession(WaylandSession):
    """A full desktop's compositor (GNOME Shell, KWin) with Xwayland, pipewire, wireplumber
    and the desktop's own portal; a native Wayland client shows the pattern full screen
    beneath everything else. At the output scales in `scales`."""

    start_timeout = 150
    start_attempts = 2
    takes_portal_lock = False
    tools = ()
    scales = (1,)

    multi_output = True

    def __init__(self, scale=1, size=(1280, 720), outputs=1):
        if scale not in self.scales:
            raise unittest.SkipTest("%s sessions run at scale %s only" % (self.desktop, self.scales))
        super().__init__(scale, size, outputs)
        self._shots = 0

    def missing_tools(self):
        missing = [t for t in self.tools + ("Xwayland", "dbus-run-session", "pipewire", "wireplumber",
                                            "xdotool")
                   if not (os.access(t, os.X_OK) if t.startswith("/") else shutil.which(t))]
        if not os.path.exists(os.path.join(bin_dir(), "fm_e2e_native")):
            missing.append("fm_e2e_native (not built)")
        return missing

    def activate(self, wid, timeout=DEFAULT_TIMEOUT):
        XSession.activate(self, wid, timeout)

    def tool(self, *args, timeout=30):
        return self.run(["/usr/bin/python3", os.path.join(self.tmp, "harness", "desktoptool.py")]
                        + list(args), timeout=timeout)

    def allow_screenshots(self, answer="yes"):
        self.tool("screenshot-permission", answer)

    def wait_pattern_drawn(self):
        """Waits until the compositor shows the native pattern in the screen's middle."""
        w, h = self.device_size
        box = (w // 2 - 16, h // 2 - 16, w // 2 + 16, h // 2 + 16)
        want = pattern_image(w, h).crop(box).tobytes()
        wait_until(lambda: self.shot().crop(box).tobytes() == want, timeout=30,
                   interval=0.5, what="the native pattern on the screen")


class GnomeSession(_DesktopSession):
    """GNOME Shell 43 headless (--virtual-monitor), started out of its overview.

    As root it runs in a private mount namespace: /run/systemd is hidden (GNOME Shell takes
    its seats as proof of systemd and would then need logind) and /run/dbus holds a system
    bus of its own."""

    desktop = "gnome"
    current_desktop = "GNOME"
    scales = (1, 2)
    x11_scaled = False
    tools = ("gnome-shell", "dbus-daemon", "unshare", "/usr/libexec/xdg-desktop-portal",
             "/usr/libexec/xdg-desktop-portal-gnome")

    def keeper_args(self, inner, harness, config_path):
        if os.geteuid() != 0:
            if os.path.exists("/run/systemd/seats"):
                raise unittest.SkipTest("GNOME Shell needs logind here, or root for a namespace")
            return inner
        return ["unshare", "--mount", "--propagation", "private", "/usr/bin/python3",
                os.path.join(harness, "waylandsession.py"), "--namespace", config_path]

    def shot(self):
        from PIL import Image
        self._shots += 1
        path = os.path.join(self.tmp, "shots", "shot-%d.png" % self._shots)
        self.tool("gnome-shot", path)
        try:
            with Image.open(path) as img:
                return img.convert("RGB")
        finally:
            os.unlink(path)

    def keys(self, *keysyms):
        """Types X keysyms (ints) through Mutter's remote-desktop keyboard."""
        self.tool("gnome-keys", *["0x%x" % k for k in keysyms])

    def chord(self, *keysyms):
        """Presses X keysyms together (the first ones held), through Mutter's keyboard."""
        self.tool("gnome-chord", *["0x%x" % k for k in keysyms])

    def bind_command(self, number, binding, command):
        """Binds a command to keys as GNOME Settings stores a custom shortcut, and starts
        the settings daemon's part that runs them (once), with the program's folder in
        its PATH as an installed program has it."""
        base = "org.gnome.settings-daemon.plugins.media-keys"
        folder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom%d/" % number
        paths = set(self.run(["gsettings", "get", base, "custom-keybindings"]).decode()
                    .strip().lstrip("@as ").strip("[]").replace("'", "").replace(" ", "").split(",")) - {""}
        paths.add(folder)
        self.run(["gsettings", "set", base, "custom-keybindings", str(sorted(paths))])
        for key, value in (("name", "Fotomarco %d" % number), ("command", command), ("binding", binding)):
            self.run(["gsettings", "set", "%s.custom-keybinding:%s" % (base, folder), key, value])
        if getattr(self, "_media_keys", None) is None:
            env = self.env(PATH=os.path.dirname(self.program) + ":" + os.environ.get("PATH", "/usr/bin:/bin"))
            self._media_keys = self.spawn(["/usr/libexec/gsd-media-keys"], env=env,
                                          log_name="gsd-media-keys.log")

    def prepare(self, config):
        os.makedirs(os.path.join(self.tmp, "shots"))
        # As a user who has seen it once: a shell without GDM warns at its start that it
        # cannot lock the screen, in a banner over what the tests capture.
        shell_data = os.path.join(self.tmp, "home", ".local", "share", "gnome-shell")
        os.makedirs(shell_data)
        open(os.path.join(shell_data, "lock-warning-shown"), "w").close()


class KWinSession(_DesktopSession):
    """KWin 5.27 (--virtual). Debian's kwin_wayland carries a file capability these machines
    refuse: the session runs a plain copy, of the same name (KWin's Qt platform plugin
    loads only in a program called kwin_wayland)."""

    desktop = "kwin"
    current_desktop = "KDE"
    scales = (1, 2, 1.5)
    tools = ("/usr/bin/kwin_wayland", "kbuildsycoca5", "/usr/libexec/xdg-desktop-portal",
             KDE_PORTAL)

    def prepare(self, config):
        kwin = os.path.join(self.tmp, "bin", "kwin_wayland")
        shutil.copyfile("/usr/bin/kwin_wayland", kwin)
        os.chmod(kwin, 0o755)
        config["kwin"] = kwin
        # The interpreter that takes KWin's pictures, granted its screenshot interface by a
        # desktop entry that names exactly this copy.
        self.python = os.path.join(self.tmp, "bin", "fm_e2e_python")
        shutil.copyfile(os.path.realpath(sys.executable if os.path.basename(sys.executable)
                                         .startswith("python3") else "/usr/bin/python3"),
                        self.python)
        os.chmod(self.python, 0o755)
        apps = os.path.join(self.tmp, "home", ".local", "share", "applications")
        os.makedirs(apps)
        with open(os.path.join(apps, "fm-e2e-screenshot.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=fm e2e screenshot\nNoDisplay=true\n"
                    "Exec=%s\nX-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n"
                    % self.python)
        # Fotomarco's own entry, as the package installs it: the program's copy by its
        # absolute path, so KWin copies the hole for it (ScreenShot2) and streams it for
        # recordings (its screen cast interface) without the portal.
        with open(os.path.join(apps, "fotomarco-e2e.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Fotomarco\nNoDisplay=true\n"
                    "Exec=%s\nX-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n"
                    "X-KDE-Wayland-Interfaces=zkde_screencast_unstable_v1\n" % self.program)
        if not os.path.isdir("/tmp/.X11-unix"):
            os.makedirs("/tmp/.X11-unix")
            os.chmod("/tmp/.X11-unix", 0o1777)

    def copied_size(self, x11_rect):
        """KWin's copy of an X11 rectangle: its size times the scale, rounded (at 1.5 an odd
        length takes the half pixel its end covers)."""
        _, _, w, h = x11_rect
        return math.floor(w * self.scale + 0.5), math.floor(h * self.scale + 0.5)

    def shot(self):
        import io
        from PIL import Image
        png = self.run([self.python, os.path.join(self.tmp, "harness", "desktoptool.py"),
                        "kwin-shot"], timeout=30)
        return Image.open(io.BytesIO(png)).convert("RGB")


# ---------------------------------------------------------------------------------------
# Inside the session (runs as the session's user, under dbus-run-session)


class _Keeper:
    """The processes of one session, started in their own groups and ended together on
    TERM or when the session cannot start."""

    def __init__(self, config):
        self.config = config
        self.tmp, self.runtime = config["tmp"], config["runtime"]
        self.procs = []
        self.compositor = None
        self.compositor_log = None
        signal.signal(signal.SIGTERM, self.stop_all)
        signal.signal(signal.SIGHUP, self.stop_all)

    def start(self, args, env, log):
        p = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL,
                             stdout=open(os.path.join(self.tmp, log), "ab"),
                             stderr=subprocess.STDOUT, start_new_session=True)
        self.procs.append(p)
        return p

    def start_compositor(self, args, env, log):
        self.compositor, self.compositor_log = self.start(args, env, log), log
        return self.compositor

    def stop_all(self, *_):
        for p in reversed(self.procs):
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except (ProcessLookupError, PermissionError):
                pass
        for p in reversed(self.procs):
            try:
                p.wait(2)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except (ProcessLookupError, PermissionError):
                    pass
        os._exit(0)

    def wait(self, predicate, what, timeout=40):
        print("waiting for %s" % what, flush=True)
        deadline = time.monotonic() + timeout
        while True:
            value = predicate()
            if value:
                return value
            if self.compositor.poll() is not None:
                print("the compositor ended (%s)" % self.compositor.returncode, flush=True)
                with open(os.path.join(self.tmp, self.compositor_log), errors="replace") as f:
                    sys.stdout.write(f.read()[-2000:])
                sys.stdout.flush()
                self.stop_all()
            if time.monotonic() > deadline:
                print("Failed to start: %s" % what, flush=True)
                self.stop_all()
            time.sleep(0.05)

    def wait_owner(self, name, env):
        def has_owner():
            r = subprocess.run(["dbus-send", "--session", "--print-reply",
                                "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus.NameHasOwner", "string:" + name], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            return b"boolean true" in r.stdout
        self.wait(has_owner, name)

    def wait_x_display(self):
        """Xwayland's display of the compositor (the lowest whose lock file holds the
        compositor's pid: GNOME Shell also keeps a private one)."""
        pid = str(self.compositor.pid)

        def find():
            found = []
            for n in os.listdir("/tmp"):
                if n.startswith(".X") and n.endswith("-lock"):
                    try:
                        with open(os.path.join("/tmp", n)) as f:
                            if f.read().strip() == pid:
                                found.append(int(n[2:-5]))
                    except (OSError, ValueError):
                        pass
            return sorted(found) or None
        numbers = self.wait(find, "Xwayland's display")
        return ":%d" % numbers[0], numbers

    def wait_x_ready(self, env):
        self.wait(lambda: subprocess.run(["xdotool", "getdisplaygeometry"], env=env,
                                         stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL).returncode == 0,
                  "Xwayland answering")

    def start_native_pattern(self, env):
        """The pattern in a full-screen native Wayland window (Qt's Wayland platform)."""
        native = self.start([self.config["native"]], dict(env, QT_QPA_PLATFORM="wayland"),
                            "native.log")
        outputs = self.config.get("outputs", 1)
        self.wait(lambda: open(os.path.join(self.tmp, "native.log"),
                               errors="replace").read().count("shown") >= outputs, "the native window")
        if native.poll() is not None:
            print("Failed to start: the native window", flush=True)
            self.stop_all()

    def ready(self, env, keys, x_displays=()):
        shared = {k: env[k] for k in keys if k in env}
        shared["X_DISPLAYS"] = list(x_displays)
        print("ready " + json.dumps(shared), flush=True)
        # Lives until the harness ends it.
        while True:
            signal.pause()


def _base_env(config, desktop):
    base = dict(os.environ)
    base.update({"XDG_CURRENT_DESKTOP": desktop, "XDG_SESSION_TYPE": "wayland",
                 "XDG_RUNTIME_DIR": config["runtime"]})
    base.pop("DISPLAY", None)
    base.pop("WAYLAND_DISPLAY", None)
    return base


def _update_activation_env(env, names):
    # Services D-Bus starts on demand (portal back ends among them) need the displays too.
    subprocess.run(["dbus-update-activation-environment"] + list(names), env=env, check=False)


def _inner_sway(config):
    keeper = _Keeper(config)
    tmp, runtime = keeper.tmp, keeper.runtime
    base = _base_env(config, "sway")
    base.update({"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                 "WLR_RENDERER": "pixman"})

    width, height = config["output_size"]
    sway_config = os.path.join(tmp, "sway.conf")
    with open(sway_config, "w") as f:
        f.write("output HEADLESS-1 resolution %dx%d position 0 0 scale %g\n"
                % (width, height, config["scale"]))
        f.write("xwayland enable\n")
        f.write("default_border none\ndefault_floating_border none\n")
        f.write("focus_follows_mouse no\n")
        # Fotomarco is a small tool window: floating, as on users' sway set-ups.
        f.write('for_window [class="(?i)fotomarco"] floating enable\n')
    keeper.start_compositor(["sway", "-c", sway_config], base, "sway.log")

    def sway_socket():
        names = [n for n in os.listdir(runtime) if n.startswith("sway-ipc.")]
        return os.path.join(runtime, names[0]) if names else None

    swaysock = keeper.wait(sway_socket, "sway's IPC socket")
    wayland = keeper.wait(lambda: next((n for n in sorted(os.listdir(runtime))
                                        if n.startswith("wayland-") and not n.endswith(".lock")),
                                       None), "sway's Wayland socket")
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

    env["DISPLAY"] = keeper.wait(display, "Xwayland's display")
    _update_activation_env(env, ("WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK", "XDG_CURRENT_DESKTOP",
                                 "XDG_SESSION_TYPE", "XDG_RUNTIME_DIR"))
    keeper.start(["swaybg", "-o", "*", "-i", config["pattern"], "-m", "stretch"], env, "swaybg.log")
    keeper.start(["pipewire"], env, "pipewire.log")
    keeper.start(["/usr/libexec/xdg-desktop-portal-wlr"], env, "portal-wlr.log")
    keeper.start(["/usr/libexec/xdg-desktop-portal-gtk"], env, "portal-gtk.log")
    keeper.start(["/usr/libexec/xdg-desktop-portal", "-r"], env, "portal.log")
    for name in ("org.freedesktop.impl.portal.desktop.wlr", "org.freedesktop.impl.portal.desktop.gtk",
                 "org.freedesktop.portal.Desktop"):
        keeper.wait_owner(name, env)

    # swaybg has drawn once grim sees the pattern's first cell (two logical pixels, whole
    # device pixels of that cell at a scale of 1.5 too, where grim would blend one).
    def background_drawn():
        r = subprocess.run(["grim", "-g", "0,0 2x2", "-t", "ppm", "-"], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return r.returncode == 0 and r.stdout.endswith(bytes([11, 47, 200]))
    keeper.wait(background_drawn, "swaybg's picture")
    keeper.ready(env, ("WAYLAND_DISPLAY", "SWAYSOCK", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS"))


def _start_pipewire_and_portal(keeper, env, backend, program):
    keeper.start(["pipewire"], env, "pipewire.log")
    # WirePlumber links a screen cast's stream to its reader. Its Bluetooth monitor needs
    # logind, which these sessions hide (it would end WirePlumber at once and leave every
    # stream paused); and started before PipeWire's socket exists, it gives up.
    config = os.path.join(keeper.runtime, "wireplumber-config")
    os.makedirs(os.path.join(config, "wireplumber", "bluetooth.lua.d"))
    with open(os.path.join(config, "wireplumber", "bluetooth.lua.d", "60-no-bluetooth.lua"), "w") as f:
        f.write("bluez_monitor.enabled = false\n")
    keeper.wait(lambda: os.path.exists(os.path.join(keeper.runtime, "pipewire-0")), "PipeWire's socket")
    keeper.start(["wireplumber"], dict(env, XDG_CONFIG_HOME=config), "wireplumber.log")

    def wireplumber_connected():
        r = subprocess.run(["pw-cli", "ls", "Client"], env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
        return b"WirePlumber" in r.stdout
    keeper.wait(wireplumber_connected, "WirePlumber")
    keeper.start([program], env, "portal-%s.log" % backend)
    keeper.start(["/usr/libexec/xdg-desktop-portal", "-r"], env, "portal.log")
    for name in ("org.freedesktop.impl.portal.desktop." + backend, "org.freedesktop.portal.Desktop"):
        keeper.wait_owner(name, env)


def _inner_gnome(config):
    keeper = _Keeper(config)
    runtime = keeper.runtime
    env = _base_env(config, "GNOME")
    width, height = config["output_size"]
    name = config["wayland_name"]
    if config["scale"] != 1:
        # The shell's whole-desktop scale, read at its start.
        subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "scaling-factor",
                        str(config["scale"])], env=env, check=True)
    monitors = []
    for _ in range(config.get("outputs", 1)):
        monitors += ["--virtual-monitor", "%dx%d" % (width, height)]
    keeper.start_compositor(["gnome-shell", "--headless", "--wayland"] + monitors +
                            ["--wayland-display", name], env, "gnome-shell.log")
    keeper.wait(lambda: os.path.exists(os.path.join(runtime, name)), "GNOME Shell's Wayland socket",
                timeout=90)
    env["WAYLAND_DISPLAY"] = name
    env["DISPLAY"], numbers = keeper.wait_x_display()
    env["XAUTHORITY"] = keeper.wait(
        lambda: next((os.path.join(runtime, n) for n in os.listdir(runtime)
                      if n.startswith(".mutter-Xwaylandauth.")), None), "Xwayland's cookie")
    keeper.wait_x_ready(env)
    _update_activation_env(env, ("WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY", "XDG_CURRENT_DESKTOP",
                                 "XDG_SESSION_TYPE", "XDG_RUNTIME_DIR"))
    tool = [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "desktoptool.py")]

    # The shell starts in the Activities overview: left with Escape, as a user would.
    def escaped():
        return subprocess.run(tool + ["gnome-keys", "0xff1b"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0
    keeper.wait(escaped, "Mutter's remote-desktop keyboard", timeout=60)
    _start_pipewire_and_portal(keeper, env, "gnome", "/usr/libexec/xdg-desktop-portal-gnome")
    keeper.start_native_pattern(env)
    keeper.ready(env, ("WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"),
                 numbers)


def _inner_kwin(config):
    keeper = _Keeper(config)
    runtime = keeper.runtime
    env = _base_env(config, "KDE")
    env.update({"KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5"})
    width, height = config["output_size"]
    name = config["wayland_name"]
    # KWin finds the desktop entries that grant its screenshot interface through KDE's cache.
    subprocess.run(["kbuildsycoca5"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=False)
    scale = config["scale"]
    keeper.start_compositor([config["kwin"], "--virtual", "--xwayland", "--width", str(int(width / scale)),
                             "--height", str(int(height / scale)), "--scale", "%g" % scale, "--socket", name,
                             "--output-count", str(config.get("outputs", 1))],
                            env, "kwin.log")
    keeper.wait(lambda: os.path.exists(os.path.join(runtime, name)), "KWin's Wayland socket",
                timeout=90)
    env["WAYLAND_DISPLAY"] = name
    env["DISPLAY"], numbers = keeper.wait_x_display()
    keeper.wait_x_ready(env)
    _update_activation_env(env, ("WAYLAND_DISPLAY", "DISPLAY", "XDG_CURRENT_DESKTOP",
                                 "XDG_SESSION_TYPE", "XDG_RUNTIME_DIR", "KDE_FULL_SESSION",
                                 "KDE_SESSION_VERSION"))
    _start_pipewire_and_portal(keeper, env, "kde", KDE_PORTAL)
    keeper.start_native_pattern(env)
    keeper.ready(env, ("WAYLAND_DISPLAY", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS"), numbers)


def _namespace(config_path):
    """As root, in a private mount namespace: hides systemd's seats from GNOME Shell (which
    would then want logind), gives it a system bus of its own, and runs the session as the
    session's user."""
    with open(config_path) as f:
        config = json.load(f)
    for folder in ("/run/systemd", "/run/dbus"):
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "none", folder], check=True)
    subprocess.run(["dbus-daemon", "--system", "--fork", "--nopidfile"], check=True)
    args = config["inner_args"]
    os.execvp(args[0], args)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--inner":
        with open(sys.argv[2]) as f:
            _config = json.load(f)
        {"sway": _inner_sway, "gnome": _inner_gnome, "kwin": _inner_kwin}[_config["desktop"]](_config)
    elif len(sys.argv) == 3 and sys.argv[1] == "--namespace":
        _namespace(sys.argv[2])
