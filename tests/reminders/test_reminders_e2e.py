#!/usr/bin/python3
"""End-to-end tests of orvane-reminders on a private session bus.

Each test gets its own dbus-daemon, a copy of the service in a folder of its
own (it reads the schedule.ini beside itself), its own XDG_STATE_HOME, and a
stand-in notification service (fake_notifications.py) that records every
Notify call with the time it arrived. Schedule files are written the way the
program writes them: a new file in the same folder renamed over the old one.

Usage: test_reminders_e2e.py --service PATH --program PATH [unittest options]
"""
import argparse
import datetime
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import dbus
import dbus.lowlevel

HERE = os.path.dirname(os.path.abspath(__file__))
FAKE = os.path.join(HERE, "fake_notifications.py")
FAKE_MANAGER = os.path.join(HERE, "fake_user_manager.py")
SERVICE = None  # set from the command line
PROGRAM = None


def wait_for(condition, timeout, step=0.02):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


def date_text(moment):
    """The general date text the program writes under en_US, for a UTC moment."""
    t = datetime.datetime.fromtimestamp(moment, datetime.timezone.utc)
    date = f"{t.month}/{t.day}/{t.year}"
    if (t.hour, t.minute, t.second) == (0, 0, 0):
        return date
    hour = t.hour % 12 or 12
    return f"{date} {hour}:{t.minute:02}:{t.second:02} {'AM' if t.hour < 12 else 'PM'}"


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def next_whole_second(offset):
    return float(int(time.time()) + 1 + offset)


class ReminderSession(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="orvane-reminders-")
        self.app = os.path.join(self.tmp, "app")
        os.makedirs(self.app)
        for folder in ("home", "state", "elsewhere"):
            os.makedirs(os.path.join(self.tmp, folder))
        self.service_path = os.path.join(self.app, "orvane-reminders")
        shutil.copy2(SERVICE, self.service_path)
        self.schedule = os.path.join(self.app, "schedule.ini")
        self.record = os.path.join(self.tmp, "notifications.jsonl")
        self.children = []
        self.bus_process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        self.children.append(self.bus_process)
        ready, _, _ = select.select([self.bus_process.stdout], [], [], 10)
        self.assertTrue(ready, "dbus-daemon gave no address")
        self.address = self.bus_process.stdout.readline().decode().strip()
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.path.join(self.tmp, "home"),
            "XDG_STATE_HOME": os.path.join(self.tmp, "state"),
            "DBUS_SESSION_BUS_ADDRESS": self.address,
            "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + os.path.join(self.tmp, "no-system-bus"),
            "TZ": "UTC", "LANG": "en_US.UTF-8", "LC_ALL": "en_US.UTF-8",
        }
        self.bus = dbus.bus.BusConnection(self.address)
        self.service_env = {}  # only for the service
        self.fake = None
        self.service = None
        self.log_number = 0

    def tearDown(self):
        for child in reversed(self.children):
            self.stop(child)
        self.bus.close()
        if os.environ.get("ORVANE_E2E_KEEP"):
            print("kept", self.tmp, file=sys.stderr)
        else:
            shutil.rmtree(self.tmp, ignore_errors=True)

    # children

    def stop(self, child):
        if child.poll() is None:
            child.send_signal(signal.SIGTERM)
            try:
                child.wait(5)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait(5)
        for stream in (child.stdout, child.stderr):
            if stream:
                stream.close()

    def start_fake(self, *options):
        self.fake = subprocess.Popen(["/usr/bin/python3", FAKE, self.record, *options], env=self.env,
                                     start_new_session=True)
        self.children.append(self.fake)
        owned = wait_for(lambda: self.bus.name_has_owner("org.freedesktop.Notifications"), 10)
        self.assertTrue(owned, "the stand-in notification service did not come up")

    def start_service(self):
        self.log_number += 1
        self.log = os.path.join(self.tmp, f"service-{self.log_number}.log")
        with open(self.log, "w") as log:
            self.service = subprocess.Popen([self.service_path], env=dict(self.env, **self.service_env), cwd=os.path.join(self.tmp, "elsewhere"),
                                            stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        self.children.append(self.service)
        return self.service

    def stop_service(self):
        self.stop(self.service)

    def log_lines(self):
        with open(self.log) as f:
            return [line for line in f.read().splitlines() if line]

    # the schedule file and the record of notifications

    def write_schedule(self, objectives, in_place=False):
        """objectives: (name, description, due as seconds since the epoch)."""
        lines = ["[Schedule]"]
        lines += [f"Name{i}={o[0]}" for i, o in enumerate(objectives, 1)]
        lines += [f"Objective{i}={o[1]}" for i, o in enumerate(objectives, 1)]
        lines += [f"Date{i}={date_text(o[2])}" for i, o in enumerate(objectives, 1)]
        data = ("\r\n".join(lines) + "\r\n").encode()
        if in_place:
            with open(self.schedule, "wb") as f:
                f.write(data)
            return
        fd, temp = tempfile.mkstemp(dir=self.app, prefix="schedule.ini.")
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temp, self.schedule)

    def read_schedule(self):
        """The file's Name, Objective and Date values, by number."""
        values = {}
        for line in read_bytes(self.schedule).decode().split("\r\n"):
            key, _, value = line.partition("=")
            values[key] = value
        return values

    def invoke(self, nid, action, token=""):
        control = self.bus.get_object("org.freedesktop.Notifications", "/org/freedesktop/Notifications")
        control.Invoke(dbus.UInt32(nid), action, token, dbus_interface="io.github.orvane.TestNotifications")

    def notifications(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            return [json.loads(line) for line in f if line.strip()]

    def summaries(self):
        return [n["summary"] for n in self.notifications()]

    def wait_for_summaries(self, expected, timeout=5):
        wait_for(lambda: len(self.notifications()) >= len(expected), timeout)
        self.assertEqual(sorted(self.summaries()), sorted(expected))

    def settle(self, seconds=1.5):
        time.sleep(seconds)


class Announcing(ReminderSession):
    def test_due_in_a_few_seconds_is_announced_within_a_second_once(self):
        due = next_whole_second(3)
        self.write_schedule([("Soon", "Call first\\nBring the card\\nPark\\nPay", due),
                             ("Later", "x", due + 3600)])
        self.start_fake()
        self.start_service()
        self.assertTrue(wait_for(self.notifications, due - time.time() + 3), "nothing was announced")
        self.settle()
        notes = self.notifications()
        self.assertEqual([n["summary"] for n in notes], ["Soon"])
        note = notes[0]
        self.assertGreaterEqual(note["time"], due - 0.05, "announced before its moment")
        self.assertLess(note["time"], due + 1.0, "announced more than a second late")
        self.assertEqual(note["app_name"], "Orvane")
        self.assertEqual(note["app_icon"], "io.github.orvane.Orvane")
        self.assertEqual(note["body"], "Call first\nBring the card\nPark")
        self.assertEqual(note["actions"][0], "default")
        self.assertEqual(note["hints"].get("desktop-entry"), "io.github.orvane.Orvane")
        self.assertIsNone(self.service.poll(), "the service ended")

    def test_added_while_running_is_announced_when_due_and_an_add_due_at_once_is_not(self):
        # No file at start; then the file appears, is replaced and is edited in place.
        self.start_fake()
        self.start_service()
        self.settle(1)
        # The first Add makes the file: it was just typed, even on a first run.
        first = float(int(time.time()))
        self.write_schedule([("Typed first", "zero", first)])
        self.settle(1)
        self.assertEqual(self.notifications(), [])
        due = next_whole_second(2)
        self.write_schedule([("Typed first", "zero", first), ("Added", "one", due)])
        self.assertTrue(wait_for(self.notifications, due - time.time() + 3))
        self.assertLess(self.notifications()[0]["time"], due + 1.0)

        # Every Add in the main window is due at once: the user has just typed it.
        written = float(int(time.time()))
        self.write_schedule([("Typed first", "zero", first), ("Added", "one", due), ("Due at once", "two", written)])
        later = next_whole_second(2)
        self.write_schedule([("Typed first", "zero", first), ("Added", "one", due), ("Due at once", "two", written),
                             ("Typed in an editor", "three", later)], in_place=True)
        self.assertTrue(wait_for(lambda: len(self.notifications()) >= 2, later - time.time() + 3))
        self.assertLess(self.notifications()[1]["time"], later + 1.0)
        self.settle()
        self.assertEqual(self.summaries(), ["Added", "Typed in an editor"])

    def test_a_restart_announces_nothing_twice(self):
        past = time.time() - 3600
        due = next_whole_second(2)
        self.write_schedule([("Missed", "a", past), ("Missed too", "b", past - 60), ("Soon", "c", due)])
        self.start_fake()
        self.start_service()
        self.wait_for_summaries(["Missed", "Missed too", "Soon"], timeout=due - time.time() + 3)
        self.stop_service()
        # A stop (systemd sends SIGTERM) ends it cleanly and gives back its lock.
        self.assertEqual(self.service.returncode, 0)
        state = os.path.join(self.tmp, "state", "orvane")
        self.assertEqual([f for f in os.listdir(state) if f.endswith(".lock")], [])
        # It keeps when it last looked, so the next start catches up from there.
        record, = [f for f in os.listdir(state) if f.endswith(".json")]
        with open(os.path.join(state, record)) as f:
            self.assertIn("lastLook", json.load(f))
        self.start_service()
        self.settle(2)
        self.assertEqual(len(self.notifications()), 3, self.summaries())
        # What fell due while it was stopped comes once at the next start.
        self.stop_service()
        self.write_schedule([("Missed", "a", past), ("Missed too", "b", past - 60), ("Soon", "c", due),
                             ("While stopped", "d", time.time() - 1)])
        self.start_service()
        self.wait_for_summaries(["Missed", "Missed too", "Soon", "While stopped"])
        self.settle()
        self.assertEqual(len(self.notifications()), 4)

    def test_more_than_three_missed_give_one_summary(self):
        past = time.time() - 86400
        self.write_schedule([(f"Missed {i}", "x", past + i) for i in range(1, 6)])
        self.start_fake()
        self.start_service()
        self.assertTrue(wait_for(self.notifications, 5))
        self.settle()
        notes = self.notifications()
        self.assertEqual(len(notes), 1, [n["summary"] for n in notes])
        self.assertEqual(notes[0]["summary"], "5 objectives are due")
        self.assertEqual(notes[0]["body"], "Missed 1\nMissed 2\nMissed 3\nand 2 more")

    def test_markup_in_a_description_is_shown_as_text(self):
        self.write_schedule([("Shop", "milk & <b>eggs</b>", time.time() - 10)])
        self.start_fake("--markup")
        self.start_service()
        self.assertTrue(wait_for(self.notifications, 5))
        self.assertEqual(self.notifications()[0]["body"], "milk &amp; &lt;b&gt;eggs&lt;/b&gt;")


class Surviving(ReminderSession):
    def test_without_a_notification_service_it_logs_one_line_and_keeps_running(self):
        past = time.time() - 60
        due = next_whole_second(1)
        self.write_schedule([("Missed", "a", past), ("Soon", "b", due)])
        self.start_service()
        self.settle(due - time.time() + 1.5)
        self.assertIsNone(self.service.poll(), "the service ended")
        lines = self.log_lines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("notification service", lines[0])
        # A notification service that comes later gets what is still unannounced.
        self.start_fake()
        self.wait_for_summaries(["Missed", "Soon"])
        self.assertEqual(len(self.log_lines()), 1)

    def test_a_file_that_is_not_regular_is_not_opened(self):
        os.mkfifo(self.schedule)
        self.start_fake()
        self.start_service()
        self.settle(1)
        self.assertIsNone(self.service.poll(), "the service ended")
        self.assertTrue(any("not a regular file" in line for line in self.log_lines()), self.log_lines())
        self.write_schedule([("Readable again", "x", time.time() - 5)])
        self.wait_for_summaries(["Readable again"])

    def test_a_hand_edited_file_announces_what_can_be_read(self):
        with open(self.schedule, "wb") as f:
            f.write(b"; notes\r\n[Other]\r\nName1=Not mine\r\n[Schedule]\r\nName1=Good\r\nName2=No date\r\n"
                    b"Name3=Bad date\r\nObjective1=x\r\n\xff\xfe garbage\r\nDate1=1/1/2020\r\nDate3=not a date\r\n")
        before = read_bytes(self.schedule)
        # Undated and unreadable dates count from the start of today, as the
        # program lists them; a due at midnight is announced at the morning
        # time, here midnight itself, so that the test holds at any hour.
        config = os.path.join(self.tmp, "config")
        os.makedirs(os.path.join(config, "orvane"))
        with open(os.path.join(config, "orvane", "reminders.conf"), "w") as f:
            f.write("[Reminders]\nMorningTime=0:00\n")
        self.env["XDG_CONFIG_HOME"] = config
        self.start_fake()
        self.start_service()
        self.wait_for_summaries(["Good", "No date", "Bad date"])
        self.assertEqual(read_bytes(self.schedule), before, "the schedule file was changed")

    def test_a_file_caught_half_written_over_the_due_moment_gives_one_summary(self):
        due = next_whole_second(2)
        objectives = [(f"Soon {i}", "x" * 200, due) for i in range(5)]
        self.write_schedule(objectives)
        whole = read_bytes(self.schedule)
        self.start_fake()
        self.start_service()
        self.settle(due - time.time() - 1)
        # An editor writes the file in place and pauses halfway, over the due moment.
        with open(self.schedule, "wb") as f:
            f.write(whole[:len(whole) // 2])
        self.settle(due - time.time() + 0.5)
        with open(self.schedule, "wb") as f:
            f.write(whole)
        self.assertTrue(wait_for(self.notifications, 3), "nothing was announced")
        self.settle()
        self.assertEqual(self.summaries(), ["5 objectives are due"])
        # Half-written once more, then whole: nothing is announced again.
        with open(self.schedule, "wb") as f:
            f.write(whole[:len(whole) // 3])
        self.settle(0.6)
        with open(self.schedule, "wb") as f:
            f.write(whole)
        self.settle()
        self.assertEqual(self.summaries(), ["5 objectives are due"])

    def test_a_second_copy_for_the_same_file_leaves_at_once(self):
        self.write_schedule([("Once", "x", time.time() - 5)])
        self.start_fake()
        first = self.start_service()
        self.wait_for_summaries(["Once"])
        second = self.start_service()
        self.assertEqual(second.wait(5), 0)
        self.assertIsNone(first.poll())
        self.settle(1)
        self.assertEqual(len(self.notifications()), 1)


FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


class Resuming(ReminderSession):
    """A suspend seen from inside: the wall clock moves on while the monotonic
    clock that timers run on stands still (libfaketime moves the first only),
    then logind says the machine is back."""

    def setUp(self):
        super().setUp()
        if not os.path.exists(FAKETIME):
            self.skipTest("libfaketime is not installed")
        system = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        self.children.append(system)
        ready, _, _ = select.select([system.stdout], [], [], 10)
        self.assertTrue(ready, "dbus-daemon gave no address")
        system_address = system.stdout.readline().decode().strip()
        self.logind = dbus.bus.BusConnection(system_address)
        self.assertEqual(self.logind.request_name("org.freedesktop.login1"), 1)
        self.offset = os.path.join(self.tmp, "clock-offset")
        self.move_clock(0)
        self.service_env = dict(DBUS_SYSTEM_BUS_ADDRESS=system_address, LD_PRELOAD=FAKETIME,
                                FAKETIME_TIMESTAMP_FILE=self.offset, FAKETIME_NO_CACHE="1",
                                FAKETIME_DONT_FAKE_MONOTONIC="1",
                                # libfaketime goes first, also in a build with AddressSanitizer
                                ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")

    def tearDown(self):
        self.logind.close()
        super().tearDown()

    def move_clock(self, seconds):
        with open(self.offset, "w") as f:
            f.write(f"{seconds:+d}\n")

    def prepare_for_sleep(self, going):
        message = dbus.lowlevel.SignalMessage("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                              "PrepareForSleep")
        message.append(going, signature="b")
        self.logind.send_message(message)
        self.logind.flush()

    def test_what_fell_due_during_a_suspend_is_announced_on_resume(self):
        due = next_whole_second(1800)
        self.write_schedule([("After the nap", "x", due), ("Tomorrow", "y", due + 86400)])
        self.start_fake()
        self.start_service()
        self.settle(1)
        self.prepare_for_sleep(True)
        self.move_clock(3600)
        self.settle(0.5)
        self.assertEqual(self.notifications(), [], "announced before the machine was back")
        resumed = time.time()
        self.prepare_for_sleep(False)
        self.assertTrue(wait_for(self.notifications, 3), "nothing was announced on resume")
        self.assertEqual(self.summaries(), ["After the nap"])
        self.assertLess(self.notifications()[0]["time"], resumed + 1.0)


class Opening(ReminderSession):
    def test_the_default_action_starts_the_program_beside_it(self):
        marker = os.path.join(self.tmp, "opened")
        program = os.path.join(self.app, "orvane")
        with open(program, "w") as f:
            f.write(f"#!/bin/sh\necho \"$XDG_ACTIVATION_TOKEN\" > '{marker}'\n")
        os.chmod(program, 0o755)
        self.write_schedule([("Open me", "x", time.time() - 5)])
        self.start_fake()
        self.start_service()
        self.assertTrue(wait_for(self.notifications, 5))
        control = self.bus.get_object("org.freedesktop.Notifications", "/org/freedesktop/Notifications")
        control.InvokeDefault(dbus.UInt32(self.notifications()[0]["id"]), "token-42",
                              dbus_interface="io.github.orvane.TestNotifications")
        self.assertTrue(wait_for(lambda: os.path.exists(marker) and os.path.getsize(marker) > 0, 5),
                        "the program was not started")
        with open(marker) as f:
            self.assertEqual(f.read().strip(), "token-42")


class Acting(ReminderSession):
    """Done and Snooze from a reminder change the file only while it still
    holds the objective as announced."""

    def setUp(self):
        super().setUp()
        config = os.path.join(self.tmp, "config")
        os.makedirs(os.path.join(config, "orvane"))
        with open(os.path.join(config, "orvane", "reminders.conf"), "w") as f:
            f.write("[Reminders]\nSnoozeMinutes=25\n")
        self.env["XDG_CONFIG_HOME"] = config
        self.due = next_whole_second(2)
        self.write_schedule([("Before", "a", self.due + 3600), ("Dentist", "Call first\\nBring the card", self.due),
                             ("After", "c", self.due + 7200)])
        self.start_fake()
        self.start_service()
        self.assertTrue(wait_for(self.notifications, self.due - time.time() + 3), "nothing was announced")
        self.note = self.notifications()[0]

    def test_a_reminder_offers_done_snooze_and_open_and_stays(self):
        self.assertEqual(self.note["summary"], "Dentist")
        self.assertEqual(self.note["actions"], ["default", "Open Orvane", "done", "Done", "snooze", "Snooze 25 min"])
        self.assertEqual(self.note["timeout"], 0)

    def test_done_removes_the_objective(self):
        self.invoke(self.note["id"], "done")
        self.assertTrue(wait_for(lambda: "Dentist" not in read_bytes(self.schedule).decode(), 5),
                        "the objective is still in the file")
        values = self.read_schedule()
        self.assertEqual((values["Name1"], values["Name2"], values.get("Name3")), ("Before", "After", None))
        self.assertIsNone(self.service.poll())

    def test_snooze_moves_the_due_moment_past_now(self):
        clicked = time.time()
        self.invoke(self.note["id"], "snooze")
        self.assertTrue(wait_for(lambda: self.read_schedule()["Date2"] != date_text(self.due), 5),
                        "the due moment did not move")
        values = self.read_schedule()
        moved = [date_text(float(int(clicked)) + 25 * 60 + d) for d in (0, 1, 2)]
        self.assertIn(values["Date2"], moved)
        self.assertEqual((values["Name2"], values["Objective2"]), ("Dentist", "Call first\\nBring the card"))
        self.settle()
        self.assertEqual(len(self.notifications()), 1, "the snoozed objective was announced at once")

    def test_an_objective_changed_since_it_was_announced_is_left_alone(self):
        for changed in ([("Before", "a", self.due + 3600), ("Dentist at four", "Call first\\nBring the card",
                                                            self.due), ("After", "c", self.due + 7200)],
                        [("Before", "a", self.due + 3600), ("Dentist", "Call first", self.due),
                         ("After", "c", self.due + 7200)],
                        [("Before", "a", self.due + 3600), ("Dentist", "Call first\\nBring the card",
                                                            self.due + 86400), ("After", "c", self.due + 7200)]):
            with self.subTest(changed=changed[1]):
                self.write_schedule(changed)
                self.settle(0.5)
                before = read_bytes(self.schedule)
                self.invoke(self.note["id"], "done")
                self.settle(1)
                self.assertEqual(read_bytes(self.schedule), before, "the file was changed")
        self.assertTrue(any("changed nothing" in line for line in self.log_lines()), self.log_lines())

    def test_a_summary_offers_only_open(self):
        self.stop_service()
        # Fall due while the service is stopped: announced together at its next start.
        soon = next_whole_second(0)
        self.write_schedule([(f"While stopped {i}", "x", soon) for i in range(5)])
        self.settle(soon - time.time() + 0.5)
        self.start_service()
        self.assertTrue(wait_for(lambda: len(self.notifications()) >= 2, 5))
        summary = self.notifications()[1]
        self.assertEqual(summary["summary"], "5 objectives are due")
        self.assertEqual(summary["actions"], ["default", "Open Orvane"])


def program_pids(program):
    pids = []
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                if os.readlink(f"/proc/{pid}/exe") == program:
                    pids.append(int(pid))
            except OSError:
                pass
    return pids


def proc_status(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return line.split()[1]
    return None


class Starting(ReminderSession):
    """Open from a reminder with no program running starts the real program
    once, as a desktop would: apart from the service, with the session's
    environment, and stoppable by SIGTERM."""

    def test_clicks_start_exactly_one_program_with_the_session_display(self):
        program = os.path.join(self.app, "orvane")
        shutil.copy2(PROGRAM, program)
        self.env["QT_QPA_PLATFORM"] = "offscreen"
        self.env["XDG_RUNTIME_DIR"] = os.path.join(self.tmp, "runtime")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        manager = subprocess.Popen(["/usr/bin/python3", FAKE_MANAGER, "DISPLAY=:77", "SESSION_MARK=from-manager"],
                                   env=self.env, start_new_session=True)
        self.children.append(manager)
        self.assertTrue(wait_for(lambda: self.bus.name_has_owner("org.freedesktop.systemd1"), 10))
        self.write_schedule([(f"Open me {i}", "x", next_whole_second(1)) for i in range(3)])
        self.start_fake()
        self.start_service()
        self.assertTrue(wait_for(lambda: len(self.notifications()) >= 3, 5))
        ids = [n["id"] for n in self.notifications()]
        # Two clicks at once, then one when the program is up.
        self.invoke(ids[0], "default")
        self.invoke(ids[1], "default")
        self.assertTrue(wait_for(lambda: program_pids(program), 5), "no program was started")
        self.assertTrue(wait_for(lambda: self.bus.name_has_owner("io.github.orvane.Orvane"), 10),
                        "the program did not come onto the bus")
        self.invoke(ids[2], "default")
        self.settle(1.5)
        pids = program_pids(program)
        self.assertEqual(len(pids), 1, pids)
        pid = pids[0]
        self.assertEqual(int(proc_status(pid, "SigBlk"), 16), 0, "signals blocked in the program")
        self.assertNotEqual(int(proc_status(pid, "PPid")), self.service.pid, "the program is the service's child")
        self.assertNotEqual(os.getsid(pid), os.getsid(self.service.pid), "the program is in the service's session")
        with open(f"/proc/{pid}/environ", "rb") as f:
            environment = f.read().split(b"\0")
        self.assertIn(b"DISPLAY=:77", environment)
        self.assertIn(b"SESSION_MARK=from-manager", environment)
        self.assertTrue(any("already" in line for line in self.log_lines()), self.log_lines())
        os.kill(pid, signal.SIGTERM)
        self.assertTrue(wait_for(lambda: not program_pids(program), 5), "SIGTERM did not end the program")


def main():
    global SERVICE, PROGRAM
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    parser.add_argument("--program", required=True)
    args, rest = parser.parse_known_args()
    SERVICE = os.path.abspath(args.service)
    PROGRAM = os.path.abspath(args.program)
    missing = [tool for tool in ("dbus-daemon",) if not shutil.which(tool)]
    if missing:
        sys.exit("missing: " + " ".join(missing))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
