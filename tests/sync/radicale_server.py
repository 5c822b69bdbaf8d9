"""A Radicale CalDAV server for the tests: a free 127.0.0.1 port, its own
storage folder and configuration, and one htpasswd user with a password.

Nothing from the system's Radicale configuration is read: the server gets a
configuration file of its own. It is stopped by its process id with bounded
waits.
"""
import ctypes
import os
import secrets
import signal
import socket
import subprocess
import time
import urllib.error
import urllib.request

PYTHON = "/usr/bin/python3"


def die_with_parent():
    """For preexec_fn: the child gets SIGTERM when the test process ends, however it ends."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write_private(path, text):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write(text)


class Radicale:
    def __init__(self, root, user="phone-owner"):
        self.root = root
        self.user = user
        # A password that cannot occur by chance in anything the tests look at.
        self.password = "pw-" + secrets.token_hex(12)
        self.storage = os.path.join(root, "collections")
        self.htpasswd = os.path.join(root, "users")
        self.config = os.path.join(root, "radicale.conf")
        self.log = os.path.join(root, "radicale.log")
        self.process = None
        self.port = None

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}/"

    def start(self, attempts=5):
        os.makedirs(self.storage, exist_ok=True)
        write_private(self.htpasswd, f"{self.user}:{self.password}\n")
        for _ in range(attempts):
            self.port = free_port()
            self._write_config()
            with open(self.log, "ab") as log:
                self.process = subprocess.Popen(
                    [PYTHON, "-m", "radicale", "--config", self.config],
                    stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                    cwd=self.root, start_new_session=True, preexec_fn=die_with_parent,
                    env={"PATH": "/usr/bin:/bin", "HOME": self.root, "LC_ALL": "C.UTF-8"})
            if self._wait_ready(20):
                return
            self.stop()
        raise RuntimeError("Radicale did not start; see " + self.log)

    def _write_config(self):
        with open(self.config, "w") as f:
            f.write(f"""[server]
hosts = 127.0.0.1:{self.port}
max_connections = 20
[auth]
type = htpasswd
htpasswd_filename = {self.htpasswd}
htpasswd_encryption = plain
delay = 0
[rights]
type = owner_only
[storage]
filesystem_folder = {self.storage}
[web]
type = none
[logging]
level = warning
mask_passwords = True
""")

    def _wait_ready(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return False
            try:
                urllib.request.urlopen(self.url, timeout=1).close()
                return True
            except urllib.error.HTTPError:
                return True  # it answers, if only with "unauthorized"
            except OSError:
                time.sleep(0.05)
        return False

    def stop(self):
        process, self.process = self.process, None
        if process is None:
            return
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGTERM)
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait(5)
