"""Debian's Orca screen reader in the test session, heard through its debug log.

Orca runs without a speech server (an empty `speechServerFactory`): it then
writes every utterance it would speak as a "SPEECH OUTPUT" line of its debug
log, which the launcher beside this file keeps line-buffered. Orca refuses to
start while another Orca of the same user runs anywhere on the machine, so a
start waits for such a one to end; it is never replaced. Orca gets its own
preferences folder and the session's private HOME and XDG folders.
"""

import json
import os
import re
import subprocess
import time

from harness import WaitTimeout, wait_for

ORCA = "/usr/bin/orca"
LAUNCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "orca_launcher.py")

# How long the log must stay unchanged for Orca to count as done speaking, and
# the longest a start, or the first utterance after a key, may take.
QUIET = 0.6
START_TIMEOUT = 30.0
KEY_TIMEOUT = 10.0
# How long a start waits for another Orca of this user to end.
OTHER_ORCA_TIMEOUT = 60.0

# Speech only, nothing echoed: utterances come from what the program reports.
SETTINGS = {
    "general": {
        "speechServerFactory": "",
        "enableSpeech": True,
        "enableBraille": False,
        "enableKeyEcho": False,
        "enableEchoByCharacter": False,
        "enableEchoByWord": False,
        "enableEchoBySentence": False,
        "enableTutorialMessages": False,
        "enableMnemonicSpeaking": False,
        "enablePositionSpeaking": False,
    },
    "profiles": {"default": {"profile": ["Default", "default"]}},
    "pronunciations": {},
    "keybindings": {},
}

_UTTERANCE = re.compile(r"SPEECH OUTPUT: '(.*)'\s*(\{.*\})?$")


def utterances(text):
    """The utterances of a stretch of Orca's debug log, in order."""
    said = []
    for line in text.splitlines():
        _, mark, rest = line.partition("SPEECH OUTPUT: ")
        if mark:
            match = _UTTERANCE.match(mark + rest)
            if match:
                said.append(match.group(1))
    return said


def other_orcas():
    """Process ids of Orca screen readers of this user, as Orca itself looks for them."""
    done = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                          capture_output=True, text=True, timeout=10)
    return [int(pid) for pid in done.stdout.split()]


class Reader:
    def __init__(self, session):
        self.session = session
        self.prefs = os.path.join(session.root, "orca-prefs")
        self.log_path = os.path.join(session.logs, "orca-debug.log")
        self.child = None
        self.mark = 0

    def start(self):
        if not os.access(ORCA, os.X_OK):
            raise AssertionError("the screen reader test needs Debian's orca package")
        os.makedirs(self.prefs, exist_ok=True)
        with open(os.path.join(self.prefs, "user-settings.conf"), "w") as f:
            json.dump(SETTINGS, f, indent=1)
        deadline = time.monotonic() + OTHER_ORCA_TIMEOUT
        while True:
            others = other_orcas()
            if not others:
                self._spawn()
                try:
                    wait_for(self._started, "Orca to say that it is on", START_TIMEOUT)
                    break
                except _Refused:
                    pass  # another Orca started at the same moment: wait for it
            if time.monotonic() >= deadline:
                raise AssertionError(f"another Orca of this user runs (pids {others}); "
                                     "Orca starts only once per user")
            time.sleep(1.0)
        self.wait_quiet()
        self.mark = self._size()
        return self

    def _spawn(self):
        env = dict(self.session.env, PYTHONUNBUFFERED="1", NO_AT_BRIDGE="1")
        self.child = self.session.spawn(
            "orca", ["/usr/bin/python3", LAUNCHER, self.log_path, "--user-prefs", self.prefs],
            env=env)

    def _started(self):
        if "Screen reader on." in utterances(self._read(0)):
            return True
        if not self.child.running():
            self.child.stop()
            raise _Refused()
        return False

    def stop(self):
        """Stops Orca by its process id: it may ignore SIGTERM when idle, so KILL soon after."""
        if self.child is not None:
            self.child.stop(grace=1.0)
            self.child = None

    # --- hearing ------------------------------------------------------------

    def _size(self):
        try:
            return os.path.getsize(self.log_path)
        except FileNotFoundError:
            return 0

    def _read(self, start):
        try:
            with open(self.log_path, "rb") as f:
                f.seek(start)
                return f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return ""

    def wait_quiet(self, timeout=KEY_TIMEOUT):
        """Waits until the log has not grown for QUIET seconds."""
        deadline = time.monotonic() + timeout
        last, since = self._size(), time.monotonic()
        while time.monotonic() - since < QUIET:
            if time.monotonic() >= deadline:
                raise WaitTimeout(f"Orca kept talking for {timeout:.0f} s")
            time.sleep(0.05)
            size = self._size()
            if size != last:
                last, since = size, time.monotonic()

    def heard(self):
        """What Orca said since the last call (or the start), once it has gone quiet."""
        self.wait_quiet()
        end = self._size()
        said = utterances(self._read(self.mark))
        self.mark = end
        return said

    def press(self, key, first=KEY_TIMEOUT):
        """Presses one key through XTEST and returns what Orca said about it: it waits
        up to first seconds for the first utterance (a slow program may answer late),
        then for quiet. Where nothing is to be said, a short first wait will do: a
        late utterance is heard with the next key."""
        if not self.child.running():
            raise AssertionError(f"Orca has ended:\n{self.child.log()}")
        self.session.key(key)
        deadline = time.monotonic() + first
        while not utterances(self._read(self.mark)) and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.heard()


class _Refused(Exception):
    """Orca ended at start: another one of this user had just started."""
