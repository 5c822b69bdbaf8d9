"""The test case base: one X session per test class, a fresh program per test."""

import os
import re
import unittest

import a11y
from harness import XSession
from program import Program

# Set by run_e2e.py from its command line.
ORVANE = None
ARTIFACTS = None


_session = None


def shared_session():
    """The one X session of this run. The accessibility library connects once per
    process, so every test class shares the session, its bus and its display."""
    global _session
    if _session is None:
        session = XSession(screen="1600x1200x24").start()
        try:
            a11y.start_bus(session)
        except BaseException:
            session.stop()
            raise
        _session = session
    return _session


def stop_session():
    global _session
    if _session is not None:
        _session.stop()
        _session = None


class E2ECase(unittest.TestCase):
    # Whether the program runs with its accessibility bridge on, so lists and
    # boxes can be read over the bus.
    accessible = True

    @classmethod
    def setUpClass(cls):
        cls.session = shared_session()

    def launch(self, fixture="schedule.ini", env=None):
        """Copies the program beside a fixture, starts it and waits for its main window."""
        env = dict(env or {})
        if self.accessible:
            env = dict(a11y.PROGRAM_ENV, **env)
        program = Program(self.session, ORVANE, fixture, env=env)
        self.addCleanup(self._finish, program)
        program.start()
        if self.accessible:
            self.tree = a11y.Tree(self.session, program.pid)
        return program

    def _finish(self, program):
        program.stop()
        self.assertTrue(program.decoy_untouched(),
                        "the program changed the schedule.ini of its working folder")
        log = program.log()
        # Qt's warnings about our widgets and failed assertions belong in the output.
        if "QWidget" in log or "ASSERT" in log or "QObject" in log:
            print(f"\n--- program log ({self.id()}) ---\n{log}")

    def shot(self, program, title, name):
        """A screenshot of a shown window into the artifacts folder; returns its path."""
        safe = re.sub(r"[^A-Za-z0-9_.-]+", "-", name)
        return program.screenshot(title, os.path.join(ARTIFACTS, f"{safe}.png"))

    def assert_ends(self, program, timeout=5.0):
        status = program.wait_ended(timeout)
        self.assertIsNotNone(status, f"the program is still running; shown: "
                                     f"{program.shown_titles() if program.running() else []}")
        self.assertEqual(status, 0, f"the program ended with status {status}:\n{program.log()}")

    def assert_runs(self, program, shown):
        """The program still runs and shows exactly the windows titled in shown."""
        self.assertTrue(program.running(), f"the program ended:\n{program.log()}")
        program.wait_titles(shown)
