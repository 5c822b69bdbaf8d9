"""A private X session for driving the real program: Xvfb, openbox, the X tools.

Every child runs in its own session and is stopped by its PID with bounded
waits; every wait here has a deadline, so a hung program fails a test instead
of hanging the run.
"""

import os
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib

DEFAULT_TIMEOUT = 10.0
TOOL_TIMEOUT = 10.0
SCREEN = "1280x1024x24"
LOCALE = "en_US.UTF-8"

# Variables of the caller's desktop that must not reach the program or the tools.
SCRUBBED = (
    "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
    "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE",
    "QT_ACCESSIBILITY", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "WAYLAND_DISPLAY",
    "XAUTHORITY", "DISPLAY", "SESSION_MANAGER", "DESKTOP_SESSION", "XDG_CURRENT_DESKTOP",
    "XDG_SESSION_TYPE", "GTK_MODULES", "NO_AT_BRIDGE", "LANGUAGE",
)


_LIVE_SESSIONS = []


def _stop_everything(signum, _frame):
    """On a signal from ctest or the user: stop every child, then leave."""
    for session in list(_LIVE_SESSIONS):
        session.stop()
    raise SystemExit(128 + signum)


for _signal in (signal.SIGTERM, signal.SIGHUP):
    signal.signal(_signal, _stop_everything)


class WaitTimeout(AssertionError):
    """A bounded wait ran out; raised as a test failure."""


def wait_for(predicate, message, timeout=DEFAULT_TIMEOUT, interval=0.05):
    """Polls predicate until it returns a true value, and returns that value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise WaitTimeout(f"timed out after {timeout:.1f} s waiting for {message}")
        time.sleep(interval)


class Child:
    """A process started in its own session, so its whole group can be stopped by PID."""

    def __init__(self, name, args, env, cwd, log_dir, pass_fds=()):
        self.name = name
        self.log_path = os.path.join(log_dir, f"{name}.log")
        self._log = open(self.log_path, "ab")
        self.proc = subprocess.Popen(args, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                     stdout=self._log, stderr=subprocess.STDOUT,
                                     pass_fds=pass_fds, start_new_session=True)
        self.pid = self.proc.pid

    def running(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout):
        """The exit status once the process ended within timeout, else None."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self, grace=3.0):
        """Asks the process group to end, then kills it; returns the exit status."""
        for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, grace)):
            try:
                os.killpg(self.pid, sig)
            except ProcessLookupError:
                pass
            status = self.wait_exit(wait)
            if status is not None:
                self._kill_leftovers()
                break
        self._log.close()
        return self.proc.returncode

    def _kill_leftovers(self):
        # Helpers the child started in its group may outlive it.
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass

    def log(self):
        if not self._log.closed:
            self._log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")


class Window:
    def __init__(self, wid, pid, title):
        self.id = wid
        self.pid = pid
        self.title = title

    def __repr__(self):
        return f"Window(0x{self.id:08x}, pid={self.pid}, {self.title!r})"


class XSession:
    """Xvfb with openbox and a clean environment for Qt on xcb."""

    def __init__(self, root=None, screen=SCREEN):
        self.root = root or tempfile.mkdtemp(prefix="orvane-e2e-")
        self.screen = screen
        self.children = []
        self.display = None
        self.env = None

    # --- lifetime -----------------------------------------------------------------

    def start(self):
        for sub in ("runtime", "home", "config", "cache", "data", "logs"):
            os.makedirs(os.path.join(self.root, sub), exist_ok=True)
        runtime = os.path.join(self.root, "runtime")
        os.chmod(runtime, 0o700)
        self.logs = os.path.join(self.root, "logs")
        env = {k: v for k, v in os.environ.items() if k not in SCRUBBED and not k.startswith("LC_")}
        env.update({
            "HOME": os.path.join(self.root, "home"),
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_CACHE_HOME": os.path.join(self.root, "cache"),
            "XDG_DATA_HOME": os.path.join(self.root, "data"),
            "QT_QPA_PLATFORM": "xcb",
            "LANG": LOCALE,
            "LC_ALL": LOCALE,
        })
        self.env = env
        _LIVE_SESSIONS.append(self)
        try:
            self._start_xvfb()
            self._start_window_manager()
        except BaseException:
            self.stop()
            raise
        return self

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        try:
            xvfb = self.spawn("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                       self.screen, "-nolisten", "tcp", "-noreset"],
                              pass_fds=(write_end,))
        finally:
            os.close(write_end)
        try:
            number = b""
            deadline = time.monotonic() + DEFAULT_TIMEOUT
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                ready, _, _ = select.select([read_end], [], [], max(left, 0))
                chunk = os.read(read_end, 64) if ready else b""
                if not chunk:
                    raise WaitTimeout(f"Xvfb gave no display number:\n{xvfb.log()}")
                number += chunk
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.display

    def _start_window_manager(self):
        self.spawn("openbox", ["openbox", "--sm-disable"])
        wait_for(lambda: "window id #" in self.tool("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                     check=False),
                 "openbox to manage the screen")

    def spawn(self, name, args, cwd=None, env=None, pass_fds=()):
        child = Child(name, args, env or self.env, cwd or self.root, self.logs, pass_fds)
        self.children.append(child)
        return child

    def stop(self):
        for child in reversed(self.children):
            child.stop()
        self.children = []
        if self in _LIVE_SESSIONS:
            _LIVE_SESSIONS.remove(self)
        if os.environ.get("ORVANE_E2E_KEEP") == "1":
            print(f"kept the session's folder (logs, program copies): {self.root}")
        else:
            shutil.rmtree(self.root, ignore_errors=True)

    # --- X tools --------------------------------------------------------------

    def tool(self, *args, check=True, timeout=TOOL_TIMEOUT):
        """Runs one X tool against this display and returns its output."""
        done = subprocess.run(args, env=self.env, capture_output=True, text=True,
                              timeout=timeout, stdin=subprocess.DEVNULL)
        if check and done.returncode != 0:
            raise AssertionError(f"{' '.join(args)} failed ({done.returncode}): {done.stderr}")
        return done.stdout

    def set_xft_dpi(self, dpi):
        """Sets Xft.dpi in the root window's resources, as xrdb would; None removes it."""
        if dpi is None:
            self.tool("xprop", "-root", "-remove", "RESOURCE_MANAGER", check=False)
        else:
            self.tool("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                      "RESOURCE_MANAGER", f"Xft.dpi:\t{dpi}\n")

    def windows(self):
        """The windows the window manager manages (mapped top-level client windows)."""
        for _ in range(20):
            done = subprocess.run(("wmctrl", "-l", "-p"), env=self.env, capture_output=True,
                                  text=True, timeout=TOOL_TIMEOUT, stdin=subprocess.DEVNULL)
            # A window destroyed between listing and reading it: look again.
            if "BadWindow" not in done.stderr:
                break
            time.sleep(0.05)
        if done.returncode != 0:
            # Without any managed window openbox may not have the client list yet.
            if "client list" in done.stderr:
                return []
            raise AssertionError(f"wmctrl -l -p failed: {done.stderr}")
        found = []
        out = done.stdout
        for line in out.splitlines():
            parts = line.split(None, 4)
            if len(parts) < 4:
                continue
            title = parts[4] if len(parts) == 5 else ""
            found.append(Window(int(parts[0], 16), int(parts[2]), title))
        return found

    def geometry(self, wid):
        """The client area's absolute position and size: (x, y, width, height)."""
        out = self.tool("xwininfo", "-id", hex(wid))
        fields = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            fields[key] = value.strip()
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                int(fields["Width"]), int(fields["Height"]))

    def title(self, wid):
        out = self.tool("xprop", "-id", hex(wid), "-notype", "_NET_WM_NAME", check=False)
        _, _, value = out.partition("=")
        value = value.strip()
        return value[1:-1] if value.startswith('"') else value

    def atoms(self, wid, prop):
        """The atom names an ATOM-list property holds."""
        out = self.tool("xprop", "-id", hex(wid), "-notype", prop, check=False)
        _, _, value = out.partition("=")
        return {a.strip() for a in value.split(",") if a.strip()}

    def icons(self, wid):
        """The window's _NET_WM_ICON images as (width, height, ARGB values)."""
        out = self.tool("xprop", "-id", hex(wid), "-notype", "32c", "_NET_WM_ICON", check=False)
        _, _, value = out.partition("=")
        numbers = [int(v) for v in value.replace("\n", " ").split(",") if v.strip()]
        images = []
        while len(numbers) >= 2:
            width, height = numbers[0], numbers[1]
            images.append((width, height, numbers[2:2 + width * height]))
            numbers = numbers[2 + width * height:]
        return images

    def close(self, wid):
        """A close request through the window manager, as the title-bar button sends."""
        self.tool("wmctrl", "-i", "-c", hex(wid))

    def active_window(self):
        out = self.tool("xdotool", "getactivewindow", check=False).strip()
        return int(out) if out.isdigit() else None

    def activate(self, wid, timeout=DEFAULT_TIMEOUT):
        """Makes wid the active window and waits until the window manager says so."""
        if self.active_window() != wid:
            self.tool("wmctrl", "-i", "-a", hex(wid))
        wait_for(lambda: self.active_window() == wid, f"window 0x{wid:x} to become active",
                 timeout)
        time.sleep(0.1)  # the toolkit gets its focus-in event just after the property changes

    def key(self, *keys):
        self.tool("xdotool", "key", "--delay", "40", *keys)

    def type(self, text):
        """Types text through XTEST; a newline presses Return, as xdotool type does not."""
        for n, line in enumerate(text.split("\n")):
            if n:
                self.key("Return")
            if line:
                self.tool("xdotool", "type", "--delay", "15", "--", line)

    def click(self, x, y):
        self.tool("xdotool", "mousemove", str(x), str(y), "sleep", "0.05", "click", "1")

    def screenshot(self, wid, path):
        """Saves the window's client area as a PNG."""
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.tool("import", "-window", hex(wid), path, timeout=30)
        return path


def write_png(path, width, height, argb):
    """Writes ARGB values (as _NET_WM_ICON holds them) as an RGBA PNG."""
    rows = b"".join(
        b"\0" + b"".join(struct.pack(">I", ((v & 0xFFFFFF) << 8) | (v >> 24))
                         for v in argb[y * width:(y + 1) * width])
        for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def copy_program(binary, folder):
    """Copies the built program into folder and returns the copy's path."""
    target = os.path.join(folder, os.path.basename(binary))
    shutil.copy2(binary, target)
    return target
