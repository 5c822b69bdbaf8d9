"""What every end-to-end case of orvane-sync stands on: one Radicale for the
whole run, and for each case a fresh collection, a proxy in front of the
server, a scratch folder with a copy of orvane-sync (it works on the
schedule.ini beside itself), its settings, a password file and its own
XDG folders. After each case nothing the case kept may hold the password.
"""
import base64
import datetime
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import urllib.parse
from dataclasses import dataclass
from zoneinfo import ZoneInfo

import schedule_text as st
from dav_proxy import Proxy
from phone import Phone
from radicale_server import Radicale, die_with_parent

ZONE = "Europe/Berlin"
TIMEOUT_MS = "10000"


class World:
    """Set once per run by start_world()."""
    sync_program = None
    server = None
    root = None


def start_world(sync_program):
    World.sync_program = os.path.abspath(sync_program)
    World.root = tempfile.mkdtemp(prefix="orvane-sync-e2e-server-")
    World.server = Radicale(World.root)
    World.server.start()


def stop_world():
    if World.server:
        World.server.stop()
    if World.root and not os.environ.get("ORVANE_E2E_KEEP"):
        shutil.rmtree(World.root, ignore_errors=True)


def secret_forms():
    """The password as it could leak: plain, and inside a Basic credential."""
    server = World.server
    password = server.password.encode()
    credential = base64.b64encode(f"{server.user}:{server.password}".encode())
    return [password, credential]


@dataclass
class Run:
    code: int
    out: str
    err: str
    max_rss_kb: int
    timed_out: bool


def local_now():
    return datetime.datetime.now(ZoneInfo(ZONE)).replace(tzinfo=None)


def start_of_today():
    now = local_now()
    return datetime.datetime(now.year, now.month, now.day)


class SyncCase(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="orvane-sync-e2e-")
        folders = {}
        for name in ("app", "home", "config/orvane", "state", "runtime", "elsewhere", "secret", "runs"):
            folders[name] = os.path.join(self.tmp, name)
            os.makedirs(folders[name], mode=0o700)
        self.folders = folders
        self.exe = os.path.join(folders["app"], "orvane-sync")
        try:
            os.link(World.sync_program, self.exe)
        except OSError:
            shutil.copy2(World.sync_program, self.exe)
        self.schedule = os.path.join(folders["app"], "schedule.ini")
        self.settings_path = os.path.join(folders["config/orvane"], "sync.conf")
        self.password_file = os.path.join(folders["secret"], "password")
        fd = os.open(self.password_file, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write(World.server.password + "\n")
        self.phone = Phone(World.server.url, World.server.user, World.server.password, ZONE)
        self.collection_path = urllib.parse.urlsplit(self.phone.new_collection()).path
        self.proxy = Proxy(World.server.port)
        self.addCleanup(self.proxy.stop)
        self.url = f"http://127.0.0.1:{self.proxy.port}{self.collection_path}"
        self.write_settings()
        self.extra_env = {}
        self.run_number = 0
        self.secret_files = {self.password_file}  # files the test itself gave the password

    def tearDown(self):
        if os.environ.get("ORVANE_E2E_TRACE"):
            for r in self.proxy.requests:
                print(f"  {r.method} {r.path} {r.status} {r.headers.get('if-match', '')}"
                      f"{r.headers.get('if-none-match', '')} {len(r.body)}")
        self.assert_no_secret_kept()
        if os.environ.get("ORVANE_E2E_KEEP"):
            print("kept", self.tmp)
        else:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def assert_no_secret_kept(self):
        paths = [os.path.join(d, f) for d, _, files in os.walk(self.tmp) for f in files]
        paths.append(World.server.log)
        for path in paths:
            if path in self.secret_files or not os.path.isfile(path) or os.path.islink(path):
                continue
            if path == self.exe:
                continue
            data = st.read_file(path) or b""
            for secret in secret_forms():
                self.assertNotIn(secret, data, f"the password is in {os.path.relpath(path, self.tmp)}")

    # settings and environment

    def write_settings(self, url=None, user=None, password_file=None, text=None):
        if text is None:
            text = (f"[Sync]\nUrl={url or self.url}\nUser={user or World.server.user}\n"
                    f"PasswordFile={password_file or self.password_file}\n")
        with open(self.settings_path, "w") as f:
            f.write(text)

    def env(self):
        f = self.folders
        env = {
            "PATH": "/usr/bin:/bin", "HOME": f["home"],
            "XDG_CONFIG_HOME": os.path.join(self.tmp, "config"), "XDG_STATE_HOME": f["state"],
            "XDG_RUNTIME_DIR": f["runtime"], "TZ": ZONE, "LANG": "en_US.UTF-8", "LC_ALL": "en_US.UTF-8",
            "ORVANE_SYNC_TIMEOUT_MS": TIMEOUT_MS,
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.tmp, "no-bus"),
        }
        env.update(self.extra_env)
        return env

    # running the sync

    def run_sync(self, *args, timeout=90):
        self.run_number += 1
        base = os.path.join(self.folders["runs"], str(self.run_number))
        with open(base + ".out", "wb") as out, open(base + ".err", "wb") as err:
            process = subprocess.Popen([self.exe, "--once", *args], stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=err, cwd=self.folders["elsewhere"],
                                       env=self.env(), start_new_session=True,
                                       preexec_fn=die_with_parent)
            deadline = time.monotonic() + timeout
            timed_out = False
            while True:
                pid, status, usage = os.wait4(process.pid, os.WNOHANG)
                if pid:
                    break
                if time.monotonic() > deadline:
                    timed_out = True
                    os.killpg(process.pid, signal.SIGKILL)
                    pid, status, usage = os.wait4(process.pid, 0)
                    break
                time.sleep(0.01)
            process.returncode = os.waitstatus_to_exitcode(status)
        with open(base + ".out", encoding="utf-8", errors="replace") as f:
            out_text = f.read()
        with open(base + ".err", encoding="utf-8", errors="replace") as f:
            err_text = f.read()
        return Run(process.returncode, out_text, err_text, usage.ru_maxrss, timed_out)

    def sync(self, *args, expect=0, timeout=90):
        """Runs one sync and checks its exit code and its one line."""
        return self.check_run(self.run_sync(*args, timeout=timeout), expect, timeout)

    def check_run(self, run, expect=0, timeout=90):
        self.assertFalse(run.timed_out, f"orvane-sync did not end within {timeout} s")
        self.assertEqual(run.code, expect, f"exit code; stdout {run.out!r}, stderr {run.err!r}")
        if expect == 0:
            self.assertEqual(len(run.out.splitlines()), 1, f"one summary line expected: {run.out!r}")
        else:
            lines = [line for line in run.err.splitlines() if line.strip()]
            self.assertEqual(len(lines), 1, f"one line on stderr expected: {run.err!r}")
        return run

    # the file

    def file_bytes(self):
        return st.read_file(self.schedule)

    def objectives(self):
        data = self.file_bytes()
        return st.read_objectives(data) if data else []

    def write_schedule(self, objectives, **options):
        with st.file_lock(self.schedule):
            st.replace_file(self.schedule, st.schedule_bytes(objectives, **options))

    def desktop(self, change):
        st.desktop_change(self.schedule, change)

    # the server

    def uid_of(self, name):
        found = [t.uid for t in self.phone.open_tasks().values() if t.summary == name]
        self.assertEqual(len(found), 1, f"one open task named {name!r} expected")
        return found[0]

    def server_objectives(self):
        """The open tasks as the objectives they stand for: a task without a
        title, notes or due reads as the file shows it."""
        return [st.Obj(t.summary or "(untitled)", t.description or "Put something here.",
                       start_of_today() if t.due is None else t.due)
                for t in self.phone.open_tasks().values()]

    # checks

    def assert_file_holds(self, expected):
        self.assertEqual(sorted(self.objectives()), sorted(expected))

    def assert_in_step(self):
        """The file's objectives are the collection's open tasks, one for one,
        and the tasks the sync wrote have a floating local DUE."""
        self.assertEqual(sorted(self.objectives()), sorted(self.server_objectives()))
        for task in self.phone.open_tasks().values():
            if "PRODID:-//Test phone//" in task.raw:
                continue  # the phone's own task, as the phone wrote it
            self.assertRegex(task.due_line, r"^DUE(;VALUE=DATE-TIME)?:\d{8}T\d{6}$",
                             f"{task.summary}: DUE not a floating local date-time")

    def assert_settled(self):
        """In step, and a further sync is one request that changes nothing."""
        self.assert_in_step()
        before_file = self.file_bytes()
        before_server = {uid: t.raw for uid, t in self.phone.tasks().items()}
        self.proxy.reset()
        self.sync()
        self.assertEqual(len(self.proxy.methods()), 1,
                         f"a sync with nothing changed is one request, not {self.proxy.methods()}")
        self.assertEqual(self.file_bytes(), before_file, "a sync with nothing changed changed the file")
        after_server = {uid: t.raw for uid, t in self.phone.tasks().items()}
        self.assertEqual(after_server, before_server, "a sync with nothing changed changed the server")

    def start_in_step(self, objectives):
        self.write_schedule(objectives)
        self.sync()
        self.assert_in_step()
