"""orvane-reminders beside the real program: an objective added with the main
window's Add is not announced (the user has just typed it), one due later is;
Done from a reminder and then Open raise the running program's main window
with the new list.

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
import e2ecase
from harness import wait_for
from program import ALL_TITLE, BOX_TITLE, MAIN_TITLE

TODAY_LIST = "Today's Objectives"
ALL_LIST = "All Objectives"

HERE = os.path.dirname(os.path.abspath(__file__))
FAKE = os.path.join(HERE, "..", "reminders", "fake_notifications.py")


class RemindersBesideTheProgram(E2ECase):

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

    def invoke(self, summary, action):
        note = next(n for n in self.notifications() if n["summary"] == summary)
        bus = dbus.SessionBus()
        self.addCleanup(bus.close)
        control = bus.get_object("org.freedesktop.Notifications", "/org/freedesktop/Notifications")
        control.Invoke(dbus.UInt32(note["id"]), action, "", dbus_interface="io.github.orvane.TestNotifications")

    def start_with_reminders(self):
        program = self.launch()
        self.start_beside(program)
        # A first run announces the fixture's two objectives that are already due.
        wait_for(lambda: len(self.notifications()) >= 2, "the due objectives were not announced", timeout=10)
        self.assertEqual(sorted(n["summary"] for n in self.notifications()), ["Dentist", "Groceries"])
        return program

    def test_an_add_due_at_once_is_not_announced(self):
        program = self.start_with_reminders()
        program.fill(MAIN_TITLE, "ObjectiveName", "Call mum")
        program.fill(MAIN_TITLE, "Objective", "About Sunday")
        before = program.read_ini()
        program.click(MAIN_TITLE, "Add")
        program.wait_ini_changed(before)
        time.sleep(1.5)
        self.assertEqual(len(self.notifications()), 2, "the objective just typed was announced")

    def test_done_then_open_raises_the_main_window_with_the_new_list(self):
        program = self.start_with_reminders()
        program.click(MAIN_TITLE, "View All")
        all_window = program.wait_shown(ALL_TITLE)
        self.session.activate(all_window)
        before = program.read_ini()
        self.invoke("Dentist", "done")
        program.wait_ini_changed(before)
        self.assertNotIn(b"Dentist", program.read_ini())
        self.invoke("Groceries", "default")
        main_window = program.window(MAIN_TITLE)
        wait_for(lambda: self.session.active_window() == main_window, "the main window to become active")
        self.tree.wait_list(MAIN_TITLE, TODAY_LIST, ["Groceries"])
        self.tree.wait_list(ALL_TITLE, ALL_LIST, ["Groceries", "Taxes"])
        self.assertEqual(program.shown_titles(), sorted([MAIN_TITLE, ALL_TITLE]))

    def test_open_after_the_main_window_was_closed_shows_both_windows(self):
        program = self.start_with_reminders()
        # All Objectives made anew by View All stays open on its own.
        program.click(MAIN_TITLE, "View All")
        self.session.close(program.wait_shown(ALL_TITLE))
        program.wait_gone(ALL_TITLE)
        program.click(MAIN_TITLE, "View All")
        program.wait_shown(ALL_TITLE)
        self.session.close(program.window(MAIN_TITLE))
        program.wait_titles([ALL_TITLE])
        self.invoke("Groceries", "default")
        program.wait_titles([ALL_TITLE, MAIN_TITLE])
        main_window = program.window(MAIN_TITLE)
        wait_for(lambda: self.session.active_window() == main_window, "the main window to become active")
        # Closing either one again leaves the other, as before.
        self.session.close(main_window)
        program.wait_titles([ALL_TITLE])
        self.assertTrue(program.running())

    def test_the_desktops_open_and_activate_action_show_it_too(self):
        program = self.launch()
        program.click(MAIN_TITLE, "View All")
        all_window = program.wait_shown(ALL_TITLE)
        main_window = program.window(MAIN_TITLE)
        bus = dbus.SessionBus()
        self.addCleanup(bus.close)
        wait_for(lambda: bus.name_has_owner("io.github.orvane.Orvane"), "the program on the session bus")
        application = dbus.Interface(bus.get_object("io.github.orvane.Orvane", "/io/github/orvane/Orvane"),
                                     "org.freedesktop.Application")
        for call in (lambda: application.Open(dbus.Array([], signature="s"), dbus.Dictionary({}, signature="sv")),
                     lambda: application.ActivateAction("anything", dbus.Array([], signature="v"),
                                                        dbus.Dictionary({}, signature="sv"))):
            self.session.activate(all_window)
            call()
            wait_for(lambda: self.session.active_window() == main_window, "the main window to become active")

    def test_while_a_message_box_is_up_only_the_box_comes_forward(self):
        program = self.start_with_reminders()
        program.fill(MAIN_TITLE, "ObjectiveName", "Groceries")
        program.click(MAIN_TITLE, "Add")
        box = program.wait_shown(BOX_TITLE)
        self.invoke("Dentist", "default")
        time.sleep(1)
        wait_for(lambda: self.session.active_window() == box, "the message box to stay in front")
        self.assertEqual(program.shown_titles(), sorted([MAIN_TITLE, BOX_TITLE]))
        self.session.key("Return")
        program.wait_gone(BOX_TITLE)
        self.assertTrue(program.running())


DUNSTRC = """[global]
    font = DejaVu Sans 10
    origin = top-right
    offset = 10x40
    width = 420
    show_indicators = yes
    format = "<b>%s</b>\\n%b"
[urgency_low]
    timeout = 2
[urgency_normal]
    timeout = 2
[urgency_critical]
    timeout = 2
"""


class RemindersInDunst(E2ECase):
    """Debian's dunst as the notification server: the reminders appear with
    their actions, stay past dunst's own timeout, and a click opens Orvane."""

    accessible = False

    def setUp(self):
        self.reminders = os.environ.get("ORVANE_REMINDERS")
        if not self.reminders:
            self.skipTest("ORVANE_REMINDERS is not set")
        if not shutil.which("dunst"):
            self.skipTest("dunst is not installed")

    def dunstctl(self, *args):
        return self.session.tool("dunstctl", *args, check=False).strip()

    def test_a_reminder_with_its_actions_appears_and_stays(self):
        program = self.launch()
        bus = dbus.SessionBus()
        self.addCleanup(bus.close)
        wait_for(lambda: not bus.name_has_owner("org.freedesktop.Notifications"),
                 "the notification name to be free")
        rc = os.path.join(program.folder, "dunstrc")
        with open(rc, "w") as f:
            f.write(DUNSTRC)
        dunst = self.session.spawn("dunst", ["dunst", "-config", rc])
        self.addCleanup(dunst.stop)
        wait_for(lambda: bus.name_has_owner("org.freedesktop.Notifications"), "dunst to come up")
        env = dict(self.session.env, XDG_STATE_HOME=os.path.join(program.folder, "state"))
        service_path = os.path.join(program.folder, "orvane-reminders")
        shutil.copy2(self.reminders, service_path)
        service = self.session.spawn("orvane-reminders", [service_path], cwd=program.elsewhere, env=env)
        self.addCleanup(service.stop)
        # The fixture's two objectives that are due come as one reminder each.
        wait_for(lambda: self.dunstctl("count", "displayed") == "2", "two reminders on screen", timeout=10)
        time.sleep(3)  # past dunst's own timeout
        self.assertEqual(self.dunstctl("count", "displayed"), "2", "the reminders did not stay")
        os.makedirs(e2ecase.ARTIFACTS, exist_ok=True)
        self.session.tool("import", "-window", "root", os.path.join(e2ecase.ARTIFACTS, "reminders-in-dunst.png"),
                          timeout=30)
        # The click on a reminder raises Orvane over the other window.
        program.click(MAIN_TITLE, "View All")
        self.session.activate(program.wait_shown(ALL_TITLE))
        self.dunstctl("action", "0")
        main_window = program.window(MAIN_TITLE)
        wait_for(lambda: self.session.active_window() == main_window, "the main window to become active")
        self.assertTrue(service.running())
