"""orvane-reminders beside the real program: an objective added with the main
window's Add is announced while the service runs.

The service's own behaviour is tested in tests/reminders; this suite needs
ORVANE_REMINDERS (the built service) in the environment and uses the stand-in
notification service from tests/reminders on the run's private session bus.
"""

import json
import os
import shutil
import subprocess
import sys
import time

import dbus

from e2ecase import E2ECase
from harness import wait_for
from program import MAIN_TITLE

HERE = os.path.dirname(os.path.abspath(__file__))
FAKE = os.path.join(HERE, "..", "reminders", "fake_notifications.py")


class RemindersBesideTheProgram(E2ECase):
    accessible = False

    def setUp(self):
        self.reminders = os.environ.get("ORVANE_REMINDERS")
        if not self.reminders:
            self.skipTest("ORVANE_REMINDERS is not set")
        self.record = os.path.join(self.session.root, f"notifications-{os.getpid()}-{time.monotonic_ns()}.jsonl")

    def notifications(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            return [json.loads(line) for line in f if line.strip()]

    def start_beside(self, program):
        env = dict(self.session.env, XDG_STATE_HOME=os.path.join(program.folder, "state"))
        fake = self.session.spawn("fake-notifications", [sys.executable, FAKE, self.record], env=env)
        self.addCleanup(fake.stop)
        bus = dbus.SessionBus()
        self.addCleanup(bus.close)
        wait_for(lambda: bus.name_has_owner("org.freedesktop.Notifications"),
                 "the stand-in notification service did not come up")
        service_path = os.path.join(program.folder, "orvane-reminders")
        shutil.copy2(self.reminders, service_path)
        service = self.session.spawn("orvane-reminders", [service_path], cwd=program.elsewhere, env=env)
        self.addCleanup(service.stop)
        return service

    def test_an_objective_added_in_the_main_window_is_announced(self):
        program = self.launch()
        service = self.start_beside(program)
        # The fixture's two objectives that are already due come first.
        wait_for(lambda: len(self.notifications()) >= 2, "the due objectives were not announced", timeout=10)
        self.assertEqual(sorted(n["summary"] for n in self.notifications()), ["Dentist", "Groceries"])

        program.fill(MAIN_TITLE, "ObjectiveName", "Call mum")
        program.fill(MAIN_TITLE, "Objective", "About Sunday")
        before = program.read_ini()
        program.click(MAIN_TITLE, "Add")
        program.wait_ini_changed(before)
        written = time.time()
        wait_for(lambda: len(self.notifications()) >= 3, "the added objective was not announced", timeout=5)
        added = self.notifications()[2]
        self.assertEqual((added["summary"], added["body"]), ("Call mum", "About Sunday"))
        self.assertLess(added["time"], written + 1.0)
        time.sleep(1.5)
        self.assertEqual(len(self.notifications()), 3, "something was announced twice")
        self.assertTrue(service.running())
