"""The program under test: a fresh copy beside its fixture, its windows and its file."""

import os
import shutil
import tempfile
import time

from harness import DEFAULT_TIMEOUT, WaitTimeout, copy_program, wait_for

MAIN_TITLE = "Orvane 1.0"
ALL_TITLE = "All Objectives"
BOX_TITLE = "Orvane"

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")

# How long "nothing happens" is watched, and how long a file must stay unchanged
# to count as written.
SETTLE = 0.8
FILE_QUIET = 0.4


def px(twips):
    return round(twips / 15)


# Client-area rectangles in twips (left, top, width, height), and the places of
# the controls the tests click: the window's client area is the origin, and the
# frame of both windows sits at 0, 0.
LAYOUT = {
    MAIN_TITLE: {
        "window": (1830, 2280, 6705, 3450),
        "Objectives": (120, 240, 2775, 2400),
        "ObjectiveName": (3000, 240, 3495, 285),
        "Objective": (3000, 600, 3495, 1695),
        "Done": (3000, 2400, 735, 255),
        "Add": (3840, 2400, 735, 255),
        "Set": (4680, 2400, 735, 255),
        "View All": (0, 2880, 1215, 495),
    },
    ALL_TITLE: {
        "window": (1965, 2445, 6690, 2865),
        "Objectives": (120, 240, 2535, 2400),
        "whichMonth": (2760, 240, 1215, 315),
        "whichDay": (4080, 240, 615, 285),
        "whichYear": (4800, 240, 1215, 285),
        "ObjectiveName": (2760, 600, 3735, 285),
        "Objective": (2760, 960, 3735, 1335),
        "Add": (2760, 2400, 855, 255),
        "Remove": (3720, 2400, 855, 255),
        "Set": (4680, 2400, 855, 255),
    },
}


def expected_client_rect(title, scale=1.0):
    """The client area the layout gives, in device pixels at the given scale."""
    left, top, width, height = LAYOUT[title]["window"]
    return tuple(round(px(v) * scale) for v in (left, top, width, height))


class Program:
    """One run of the built program, copied into its own folder beside a fixture."""

    def __init__(self, session, binary, fixture=None, env=None):
        self.session = session
        self.folder = tempfile.mkdtemp(prefix="program-", dir=session.root)
        self.elsewhere = tempfile.mkdtemp(prefix="cwd-", dir=session.root)
        self.executable = copy_program(binary, self.folder)
        self.ini = os.path.join(self.folder, "schedule.ini")
        # A schedule in the working folder that the program must never read or write.
        self.decoy = os.path.join(self.elsewhere, "schedule.ini")
        shutil.copyfile(os.path.join(FIXTURES, "decoy.ini"), self.decoy)
        if fixture:
            shutil.copyfile(os.path.join(FIXTURES, fixture), self.ini)
        self.extra_env = env or {}
        # A command the program is started through, such as prlimit with its options.
        self.wrapper = []
        self.name = os.path.basename(self.folder)  # names its log
        self.child = None
        # The device pixels per layout pixel the program is expected to draw at.
        self.scale = 1.0

    # --- process ------------------------------------------------------------------

    def start(self, timeout=DEFAULT_TIMEOUT, first=MAIN_TITLE):
        """Starts the program from another folder and waits for its first window
        (the main window, or a message box shown before it)."""
        env = dict(self.session.env, **self.extra_env)
        env = {k: v for k, v in env.items() if v is not None}
        self.child = self.session.spawn(self.name, [*self.wrapper, self.executable],
                                        cwd=self.elsewhere, env=env)
        self.wait_shown(first, timeout=timeout)
        return self

    @property
    def pid(self):
        return self.child.pid

    def running(self):
        return self.child is not None and self.child.running()

    def wait_ended(self, timeout=5.0):
        """The exit status once the process has ended within timeout, else None."""
        return self.child.wait_exit(timeout)

    def stop(self):
        if self.child is not None:
            self.child.stop()

    def log(self):
        return self.child.log() if self.child else ""

    # --- windows --------------------------------------------------------------

    def windows(self, title=None):
        """This process's shown windows, optionally only those titled exactly title."""
        return [w for w in self.session.windows()
                if w.pid == self.pid and (title is None or w.title == title)]

    def shown_titles(self):
        return sorted(w.title for w in self.windows())

    def window(self, title):
        """The one shown window titled exactly title."""
        found = self.windows(title)
        if len(found) != 1:
            raise AssertionError(f"expected one window {title!r}, found {found}; "
                                 f"shown: {self.shown_titles()}")
        return found[0].id

    def wait_shown(self, title, timeout=DEFAULT_TIMEOUT):
        def one():
            if not self.running():
                raise AssertionError(f"the program ended while waiting for {title!r}:\n"
                                     f"{self.log()}")
            found = self.windows(title)
            return found[0].id if len(found) == 1 else None
        return wait_for(one, f"window {title!r} of pid {self.pid}", timeout)

    def wait_gone(self, title, timeout=DEFAULT_TIMEOUT):
        wait_for(lambda: not self.running() or not self.windows(title),
                 f"window {title!r} to go", timeout)

    def wait_titles(self, titles, timeout=DEFAULT_TIMEOUT):
        """Waits until exactly these windows are shown (a sorted list of titles)."""
        wanted = sorted(titles)
        last = []

        def match():
            last[:] = self.shown_titles()
            return last == wanted
        try:
            wait_for(match, f"shown windows {wanted}", timeout)
        except WaitTimeout as e:
            raise WaitTimeout(f"{e}; shown: {last}") from None

    def point(self, title, control, dx=None, dy=None):
        """Screen coordinates inside a control: its centre, or dx, dy pixels from its corner."""
        gx, gy, _, _ = self.session.geometry(self.window(title))
        left, top, width, height = LAYOUT[title][control]
        x = px(left) + (px(width) // 2 if dx is None else dx)
        y = px(top) + (px(height) // 2 if dy is None else dy)
        return gx + round(x * self.scale), gy + round(y * self.scale)

    def click(self, title, control, **where):
        wid = self.window(title)
        self.session.activate(wid)
        self.session.click(*self.point(title, control, **where))

    def fill(self, title, control, text):
        """Clicks into a text box, selects what it holds and types text over it."""
        self.click(title, control)
        self.session.key("ctrl+a")
        if text:
            self.session.type(text)
        else:
            self.session.key("Delete")

    def select_row(self, title, row):
        """Selects a list entry as a person would: click the first row, then Down."""
        self.click(title, "Objectives", dx=20, dy=8)
        for _ in range(row):
            self.session.key("Down")

    def screenshot(self, title, path):
        """Raises the window (the two windows overlap) and saves what it shows."""
        wid = self.window(title)
        self.session.activate(wid)
        time.sleep(0.3)  # let it repaint what was covered
        return self.session.screenshot(wid, path)

    # --- the schedule file --------------------------------------------------------

    def decoy_untouched(self):
        with open(self.decoy, "rb") as f, open(os.path.join(FIXTURES, "decoy.ini"), "rb") as g:
            return f.read() == g.read()

    def read_ini(self):
        try:
            with open(self.ini, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def wait_ini_changed(self, before, timeout=DEFAULT_TIMEOUT):
        """Waits for the file to differ from before and then to stop changing."""
        wait_for(lambda: self.read_ini() != before, "the schedule file to change", timeout)
        deadline = time.monotonic() + timeout
        last = self.read_ini()
        quiet_since = time.monotonic()
        while time.monotonic() - quiet_since < FILE_QUIET:
            if time.monotonic() > deadline:
                raise WaitTimeout("the schedule file kept changing")
            time.sleep(0.05)
            now = self.read_ini()
            if now != last:
                last, quiet_since = now, time.monotonic()
        return last

    def schedule(self):
        """The Schedule section's keys and values, and the three numbered lists."""
        return parse_schedule(self.read_ini() or b"")


def parse_schedule(raw):
    """Reads the section Schedule of a profile file: {key: value} with key case kept."""
    values = {}
    section = None
    for line in raw.decode("latin-1").replace("\r\n", "\n").split("\n"):
        text = line.strip()
        if text.startswith("[") and text.endswith("]"):
            section = text[1:-1].strip().lower()
        elif section == "schedule" and "=" in text:
            key, _, value = text.partition("=")
            values[key.strip().lower()] = value.strip()
    return values


def numbered(values, prefix):
    """The numbered list prefix1, prefix2, ... up to the first missing or empty value."""
    out = []
    while values.get(f"{prefix.lower()}{len(out) + 1}"):
        out.append(values[f"{prefix.lower()}{len(out) + 1}"])
    return out


def objectives(program):
    """The file's objectives as (name, stored description, date text) triples."""
    values = program.schedule()
    names = numbered(values, "Name")
    todos = numbered(values, "Objective")
    dates = numbered(values, "Date")
    return [(n, todos[i] if i < len(todos) else None, dates[i] if i < len(dates) else None)
            for i, n in enumerate(names)]
