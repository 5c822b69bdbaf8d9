#!/usr/bin/python3
"""End-to-end tests of orvane-sync against a real CalDAV server.

One Radicale serves the whole run (radicale_server.py); each case gets a fresh
collection, a proxy that counts requests and can step in (dav_proxy.py), a
phone that is a second CalDAV client (phone.py), and a scratch copy of
orvane-sync with its own schedule.ini, settings and XDG folders
(sync_case.py). The cases are tables: one row per change, failure, guard
situation or password file, each run as its own test.

Usage: test_sync_e2e.py --sync PATH [unittest options, e.g. -k guard]
ORVANE_E2E_TRACE=1 prints the requests the proxy saw in each case;
ORVANE_E2E_KEEP=1 keeps the scratch folders.
"""
import argparse
import datetime
import os
import re
import shutil
import stat
import subprocess
import sys
import threading
import time
import unittest
import urllib.parse
from dataclasses import dataclass
from typing import Callable, Optional

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import schedule_text as st  # noqa: E402
import sync_case  # noqa: E402
from dav_proxy import Proxy, method_is, put_of_existing, put_of_new  # noqa: E402
from schedule_text import Obj  # noqa: E402
from sync_case import SyncCase, start_of_today  # noqa: E402

UTC = datetime.timezone.utc
D1 = datetime.datetime(2030, 3, 4, 17, 30)
D2 = datetime.datetime(2030, 7, 9, 9, 15, 30)
D3 = datetime.datetime(2031, 1, 2, 23, 59, 59)

BASE = [
    Obj("Dentist", "Call first\nBring the card", D1),
    Obj("Taxes", "Forms", datetime.datetime(2030, 4, 1)),
    Obj("Garden", "Water\n\nthe roses", datetime.datetime(2030, 5, 6, 8, 0, 5)),
]
HAIRCUT = Obj("Haircut", "Book\nPay", D2)
PHARMACY = Obj("Pharmacy", "Pick up", D3)
# Long lines of multi-byte characters: folded lines must not split a character.
LONG = Obj("Long notes", ("Grüße ä日本🦷 " * 40 + "\n") * 3 + "end", D2)


def add_tests(cls, rows, runner):
    """One test method per row of a table, named after the row."""
    for row in rows:
        slug = re.sub(r"[^a-z0-9]+", "_", row.label.lower()).strip("_")

        def test(self, row=row):
            runner(self, row)
        test.__doc__ = row.label
        setattr(cls, "test_" + slug, test)
    return cls


# Changes to a list of objectives: what the desktop does, and what the file
# should hold afterwards.

def changed(which, **fields):
    return lambda objs: [o._replace(**fields) if o.name == which else o for o in objs]


def added(*new):
    return lambda objs: objs + list(new)


def removed(which):
    return lambda objs: [o for o in objs if o.name != which]


def chain(*steps):
    def apply(objs):
        for step in steps:
            objs = step(objs)
        return objs
    return apply


def on_file(change):
    return lambda case: case.desktop(change)


def phone_edit(name, **changes):
    return lambda case: case.phone.edit(case.uid_of(name), **changes)


def phone_add(*args, **options):
    return lambda case: case.phone.add(*args, **options)


def phone_does(action, name):
    return lambda case: getattr(case.phone, action)(case.uid_of(name))


def doing(*acts):
    def act(case):
        for a in acts:
            a(case)
    return act


# Checks on the collection after a change; before = the tasks before it.

def same_tasks(case, before, started):
    case.assertEqual(set(case.phone.open_tasks()), {u for u, t in before.items() if t.status == "NEEDS-ACTION"},
                     "the objective is no longer the same task")


def completed_on_server(name):
    def check(case, before, started):
        uid = next(u for u, t in before.items() if t.summary == name)
        task = case.phone.tasks().get(uid)
        case.assertIsNotNone(task, f"{name}: the task was deleted instead of completed")
        case.assertEqual(task.status, "COMPLETED")
        case.assertIsNotNone(task.completed, f"{name}: no COMPLETED time")
        moment = task.completed.astimezone(UTC)
        case.assertGreaterEqual(moment, started - datetime.timedelta(seconds=2))
        case.assertLessEqual(moment, datetime.datetime.now(UTC) + datetime.timedelta(seconds=2))
    return check


@dataclass
class Change:
    label: str
    act: Callable
    expect: Callable  # BASE -> the file's objectives afterwards
    check: Optional[Callable] = None


def run_change(case, row):
    case.start_in_step(BASE)
    before = case.phone.tasks()
    started = datetime.datetime.now(UTC).replace(microsecond=0)
    row.act(case)
    case.sync()
    expected = row.expect(list(BASE))
    if isinstance(expected, Either):
        case.assertIn(sorted(case.objectives()), [sorted(e) for e in expected])
    else:
        case.assert_file_holds(expected)
    if row.check:
        row.check(case, before, started)
    case.assert_settled()


def gap_due(objs):
    """2:30 does not exist on that day in Berlin: whatever moment the file
    takes, it is that night's, and the two sides then stay in step."""
    return [o._replace(due=GapDue()) if o.name == "Dentist" else o for o in objs]


class GapDue(datetime.datetime):
    """Equal to any moment from 1:30 to 3:30 on 31 March 2030."""
    def __new__(cls):
        return datetime.datetime.__new__(cls, 2030, 3, 31, 2, 30)

    def __eq__(self, other):
        low, high = datetime.datetime(2030, 3, 31, 1, 30), datetime.datetime(2030, 3, 31, 3, 30)
        return isinstance(other, datetime.datetime) and low <= other.replace() <= high

    def __hash__(self):
        return 0


class Either(list):
    """Any one of these lists of objectives (the server gives tasks in no set order)."""


def either(*changes):
    return lambda objs: Either(change(list(objs)) for change in changes)


def untitled(objs):
    return objs + [Obj("(untitled)", "Put something here.", D2)]


def due_today(name, description):
    return lambda objs: objs + [Obj(name, description, start_of_today())]


CHANGES = [
    # the desktop changes the file
    Change("file adds an objective", on_file(added(HAIRCUT)), added(HAIRCUT)),
    Change("file adds a non-ASCII name", on_file(added(Obj("Zahnärztin – 日本 ✓", "Grüße\nÆøå", D2))),
           added(Obj("Zahnärztin – 日本 ✓", "Grüße\nÆøå", D2))),
    Change("file adds a backslash before an n", on_file(added(Obj("Paths", "C:\\new\\notes\nend", D2))),
           added(Obj("Paths", "C:\\new\\notes\nend", D2))),
    Change("file adds a long non-ASCII description", on_file(added(LONG)), added(LONG)),
    Change("file changes a description", on_file(changed("Dentist", description="Call first\nBring the card\nPark")),
           changed("Dentist", description="Call first\nBring the card\nPark"), same_tasks),
    Change("file moves a due date to midnight", on_file(changed("Garden", due=datetime.datetime(2030, 5, 7))),
           changed("Garden", due=datetime.datetime(2030, 5, 7)), same_tasks),
    Change("file moves a due into the spring-forward gap",
           on_file(changed("Dentist", due=datetime.datetime(2030, 3, 31, 2, 30))), gap_due),
    Change("file renames", on_file(changed("Garden", name="Garden work")),
           changed("Garden", name="Garden work"), same_tasks),
    Change("file renames and changes the description at once",
           on_file(changed("Garden", name="Garden work", description="Mow")),
           changed("Garden", name="Garden work", description="Mow")),
    Change("file marks one done", on_file(removed("Taxes")), removed("Taxes"), completed_on_server("Taxes")),
    # the phone changes the collection
    Change("phone adds a task", phone_add("Pharmacy", "Pick up", D3), added(PHARMACY)),
    Change("phone adds a task without due", phone_add("Call mum", "Sunday"),
           due_today("Call mum", "Sunday")),
    Change("phone adds a non-ASCII name", phone_add("Ärztin – 日本 ✓ 🦷", "Grüße 🦷\nß", D2),
           added(Obj("Ärztin – 日本 ✓ 🦷", "Grüße 🦷\nß", D2))),
    Change("phone adds a long non-ASCII description", phone_add("Long", LONG.description, D2),
           added(LONG._replace(name="Long"))),
    Change("phone adds a taken name", phone_add("Dentist", "Other one", D2),
           added(Obj("Dentist1", "Other one", D2))),
    Change("phone adds two tasks of a taken name",
           doing(phone_add("Dentist", "Second", D2), phone_add("Dentist", "Third", D3)),
           either(added(Obj("Dentist1", "Second", D2), Obj("Dentist2", "Third", D3)),
                  added(Obj("Dentist1", "Third", D3), Obj("Dentist2", "Second", D2)))),
    Change("phone renames to a taken name", phone_edit("Garden", summary="Taxes"),
           changed("Garden", name="Taxes1"), same_tasks),
    Change("phone sets a due in the spring-forward gap",
           phone_edit("Dentist", due=datetime.datetime(2030, 3, 31, 2, 30)), gap_due),
    Change("phone adds an untitled task without notes", phone_add(None, None, D2), untitled),
    Change("phone adds a task with an empty title and empty notes", phone_add("", "", D2), untitled),
    Change("phone adds text the file must escape", phone_add("'quoted'", "C:\\new\\notes; 50% = ok\n\"x\"", D2),
           added(Obj("'quoted'", "C:\\new\\notes; 50% = ok\n\"x\"", D2))),
    Change("phone adds a completed task", phone_add("Old", "x", D2, status="COMPLETED"), lambda objs: objs),
    Change("phone renames", phone_edit("Dentist", summary="Dentist appointment"),
           changed("Dentist", name="Dentist appointment"), same_tasks),
    Change("phone renames and changes the due at once", phone_edit("Dentist", summary="Dentist visit", due=D3),
           changed("Dentist", name="Dentist visit", due=D3), same_tasks),
    Change("phone changes a description", phone_edit("Taxes", description="Forms\nReceipts\n\nSign"),
           changed("Taxes", description="Forms\nReceipts\n\nSign"), same_tasks),
    Change("phone clears the notes", phone_edit("Taxes", description=None),
           changed("Taxes", description="Put something here."), same_tasks),
    Change("phone sets a date-only due", phone_edit("Dentist", due=datetime.datetime(2030, 6, 1), due_form="date"),
           changed("Dentist", due=datetime.datetime(2030, 6, 1)), same_tasks),
    Change("phone sets a due in UTC", phone_edit("Dentist", due=D2, due_form="utc"),
           changed("Dentist", due=D2), same_tasks),
    Change("phone completes", phone_does("complete", "Taxes"), removed("Taxes")),
    Change("phone cancels", phone_does("cancel", "Taxes"), removed("Taxes")),
    Change("phone deletes", phone_does("delete", "Taxes"), removed("Taxes")),
    # both sides changed since the last sync
    Change("different fields merge",
           doing(on_file(changed("Dentist", description="From the desk")), phone_edit("Dentist", due=D2)),
           changed("Dentist", description="From the desk", due=D2), same_tasks),
    Change("file renames while the phone changes the description",
           doing(on_file(changed("Dentist", name="Dentist visit")), phone_edit("Dentist", description="Phone notes")),
           changed("Dentist", name="Dentist visit", description="Phone notes"), same_tasks),
    Change("same field changed on both sides keeps both",
           doing(on_file(changed("Dentist", description="Desk text")), phone_edit("Dentist", description="Phone text")),
           chain(changed("Dentist", description="Desk text"),
                 added(Obj("Dentist (from the server)", "Phone text", D1)))),
    Change("both sides rename differently",
           doing(on_file(changed("Dentist", name="Dentist A")), phone_edit("Dentist", summary="Dentist B")),
           chain(changed("Dentist", name="Dentist A"),
                 added(Obj("Dentist B (from the server)", BASE[0].description, D1)))),
    Change("the same change on both sides",
           doing(on_file(changed("Taxes", description="Same")), phone_edit("Taxes", description="Same")),
           changed("Taxes", description="Same"), same_tasks),
    Change("done here but changed on the phone comes back",
           doing(on_file(removed("Taxes")), phone_edit("Taxes", description="Still open")),
           changed("Taxes", description="Still open")),
    Change("changed here but completed on the phone stays",
           doing(on_file(changed("Garden", description="Not yet")), phone_does("complete", "Garden")),
           changed("Garden", description="Not yet")),
    Change("file and phone add at once",
           doing(on_file(added(HAIRCUT)), phone_add("Pharmacy", "Pick up", D3)),
           added(HAIRCUT, PHARMACY)),
    Change("file and phone add the same name at once",
           doing(on_file(added(HAIRCUT)), phone_add("Haircut", "Phone's", D3)),
           added(HAIRCUT, Obj("Haircut1", "Phone's", D3))),
]


class OneSideAndBothSides(SyncCase):
    """A change on either side or both reaches the other side, and then all is quiet."""


add_tests(OneSideAndBothSides, CHANGES, run_change)


class FirstSync(SyncCase):
    def test_file_to_an_empty_collection(self):
        objectives = BASE + [Obj("Zahnärztin – 日本 ✓", "Grüße\nÆøå", D2), Obj("Late", "x", D3)]
        self.start_in_step(objectives)
        tasks = self.phone.open_tasks().values()
        for task in tasks:
            self.assertIn("STATUS:NEEDS-ACTION", task.raw.replace("\r\n ", ""))
        midnight = next(t for t in tasks if t.summary == "Taxes")
        self.assertRegex(midnight.due_line, r"T000000$", "a date alone goes up as a date-time at midnight")
        self.assert_settled()

    def test_collection_to_a_missing_file(self):
        today = start_of_today()
        self.phone.add("Floating", "Two\nlines", D1, due_form="floating")
        self.phone.add("In UTC", "u", D2, due_form="utc")
        self.phone.add("In New York", "ny", datetime.datetime(2030, 3, 4, 17, 30), due_form="tzid:America/New_York")
        self.phone.add("Date only", "d", datetime.datetime(2030, 3, 5), due_form="date")
        self.phone.add("No due", "n")
        self.phone.add("Done already", "x", D1, status="COMPLETED")
        self.assertIsNone(self.file_bytes())
        self.sync()
        self.assert_file_holds([
            Obj("Floating", "Two\nlines", D1),
            Obj("In UTC", "u", D2),
            Obj("In New York", "ny", datetime.datetime(2030, 3, 4, 23, 30)),  # 22:30 UTC, in Berlin
            Obj("Date only", "d", datetime.datetime(2030, 3, 5)),
            Obj("No due", "n", today),
        ])
        self.assert_settled()

    def test_both_sides_full(self):
        self.write_schedule(BASE)
        self.phone.add("Dentist", BASE[0].description, D1)  # the same objective: linked
        self.phone.add("Taxes", "Other forms", D2)  # the same name only: numbered
        self.phone.add("Pharmacy", "Pick up", D3)
        self.sync()
        self.assert_file_holds(BASE + [Obj("Taxes1", "Other forms", D2), PHARMACY])
        self.assert_settled()

    def test_lost_state_makes_no_duplicates(self):
        self.start_in_step(BASE + [PHARMACY])
        shutil.rmtree(os.path.join(self.folders["state"], "orvane"))
        before = self.file_bytes()
        self.sync()
        self.assertEqual(self.file_bytes(), before)
        self.assert_in_step()
        self.assert_settled()

    def test_moving_to_another_collection(self):
        self.start_in_step(BASE)
        first = self.phone.calendar
        path = urllib.parse.urlsplit(self.phone.new_collection("Elsewhere")).path
        self.write_settings(url=f"http://127.0.0.1:{self.proxy.port}{path}")
        self.sync()
        self.assert_file_holds(BASE)
        self.assert_settled()
        self.phone.calendar = first
        self.assertEqual(len(self.phone.open_tasks()), len(BASE), "the first collection was changed")

    def test_three_hundred_objectives_then_the_phone_changes_some(self):
        many = [Obj(f"Item {i}", f"Line {i}\nsecond", D1 + datetime.timedelta(minutes=i)) for i in range(300)]
        self.start_in_step(many)
        self.phone.edit(self.uid_of("Item 5"), description="Changed on the phone")
        self.phone.delete(self.uid_of("Item 7"))
        self.phone.add("Pharmacy", "Pick up", D3)
        self.sync()
        self.assert_file_holds(chain(changed("Item 5", description="Changed on the phone"), removed("Item 7"),
                                     added(PHARMACY))(many))
        self.assert_settled()


# Failures: the server misbehaves during a sync that has work both ways.

def any_request(request):
    return True


def nth(n, match):
    seen = [0]

    def matches(request):
        if match(request):
            seen[0] += 1
            return seen[0] == n
        return False
    return matches


CALENDAR_DATA = re.compile(rb"(<[^>]*calendar-data[^>]*>)(.*?)(</[^>]*calendar-data>)", re.S)


def not_icalendar(case):
    """Every answer that carries the phone's new task gets junk in its place."""
    state = {"done": False}

    def rewrite(answer):
        if b"Pharmacy" not in answer:
            return answer
        state["done"] = True
        if answer.lstrip().startswith(b"BEGIN:"):
            return b"this is not iCalendar at all\r\n"
        return CALENDAR_DATA.sub(lambda m: m[1] + (b"garbage, not iCalendar" if b"Pharmacy" in m[2] else m[2]) + m[3],
                                 answer)
    rule = case.proxy.add(any_request, "rewrite", rewrite=rewrite, times=10 ** 6)
    rule.happened = lambda: state["done"]
    return rule


def stepping(match, action, **options):
    def install(case):
        rule = case.proxy.add(match, action, **options)
        rule.happened = lambda: rule.fired > 0
        return rule
    return install


def memory_bounded(case, run):
    # A normal sync here stays near 30 MB; answers are capped at 64 MB.
    case.assertLess(run.max_rss_kb, 256 * 1024, f"a huge answer took {run.max_rss_kb // 1024} MB")


@dataclass
class Failure:
    label: str
    install: Callable
    check: Optional[Callable] = None
    timeout_ms: Optional[str] = None
    may_skip: bool = False  # the unreadable task may be left out of a sync that goes on


EVERY = 10 ** 6
FAILURES = [
    Failure("500 for the first request", stepping(any_request, "status", status=500)),
    Failure("503 for every REPORT", stepping(method_is("REPORT"), "status", status=503, times=EVERY)),
    Failure("500 for every PUT", stepping(method_is("PUT"), "status", status=500, times=EVERY)),
    Failure("507 for every PUT", stepping(method_is("PUT"), "status", status=507, times=EVERY)),
    Failure("412 for every PUT", stepping(method_is("PUT"), "status", status=412, times=EVERY)),
    Failure("401 for every PUT", stepping(method_is("PUT"), "status", status=401, times=EVERY)),
    Failure("the listing cut off in the middle", stepping(method_is("REPORT"), "cut")),
    Failure("the listing cut off without a declared length", stepping(method_is("REPORT"), "cut-undeclared")),
    Failure("a redirect for the first request", stepping(any_request, "status", status=302)),
    Failure("garbage for the first request", stepping(any_request, "garbage")),
    Failure("garbage for every REPORT", stepping(method_is("REPORT"), "garbage", times=EVERY)),
    Failure("task data that is not iCalendar", not_icalendar, may_skip=True),
    Failure("a declared body of 1 GiB", stepping(any_request, "huge"), memory_bounded),
    Failure("a body without end", stepping(any_request, "endless"), memory_bounded),
    Failure("a server that stalls on the first request", stepping(any_request, "stall"), timeout_ms="3000"),
    Failure("a server that stalls on a PUT", stepping(method_is("PUT"), "stall"), timeout_ms="3000"),
    Failure("the server dies at the first request", stepping(any_request, "die")),
    Failure("the server dies at the second request", stepping(nth(2, any_request), "die")),
    Failure("the server dies before a PUT reaches it", stepping(method_is("PUT"), "die")),
    Failure("the server dies after taking a PUT", stepping(method_is("PUT"), "die-after")),
]


def run_failure(case, row):
    case.start_in_step(BASE)
    case.desktop(added(HAIRCUT))
    case.phone.add("Pharmacy", "Pick up", D3)
    case.phone.edit(case.uid_of("Dentist"), description="Phone notes")
    before = case.file_bytes()
    if row.timeout_ms:
        case.extra_env["ORVANE_SYNC_TIMEOUT_MS"] = row.timeout_ms
    rule = row.install(case)
    run = case.run_sync(timeout=120)
    case.assertTrue(rule.happened(), "the server never stepped in")
    if row.may_skip and run.code == 0:
        case.check_run(run)
        case.assertNotIn("Pharmacy", [o.name for o in case.objectives()])
    else:
        case.check_run(run, expect=1, timeout=120)
        case.assertEqual(case.file_bytes(), before, "a failed sync changed the file")
        left = set(os.listdir(case.folders["app"])) - {"orvane-sync", "schedule.ini", "schedule.ini.lock"}
        case.assertEqual(left, set(), "a failed sync left files beside the schedule")
    if row.check:
        row.check(case, run)
    case.extra_env.pop("ORVANE_SYNC_TIMEOUT_MS", None)
    case.proxy.revive()
    case.sync()
    case.assert_file_holds(chain(added(HAIRCUT, PHARMACY), changed("Dentist", description="Phone notes"))(list(BASE)))
    case.assert_settled()


class ServerFailures(SyncCase):
    """A failing server leaves the file alone, and the next sync makes up for it without duplicates."""


add_tests(ServerFailures, FAILURES, run_failure)


class DyingDuringFirstSync(SyncCase):
    """The server goes away in the middle of a first sync of 300 objectives."""
    MANY = [Obj(f"Item {i}", f"Line {i}", D1 + datetime.timedelta(minutes=i)) for i in range(300)]

    def die_then_recover(self, action, phone_tasks):
        for i in range(phone_tasks):
            self.phone.add(f"Phone {i}", "p", D2)
        self.write_schedule(self.MANY)
        before = self.file_bytes()
        rule = self.proxy.add(nth(40 if phone_tasks else 1, method_is("PUT")), action)
        self.sync(expect=1)
        self.assertTrue(rule.fired, "the server never went away")
        self.assertEqual(self.file_bytes(), before, "a failed sync changed the file")
        self.proxy.revive()
        self.sync()
        expected = self.MANY + [Obj(f"Phone {i}", "p", D2) for i in range(phone_tasks)]
        self.assert_file_holds(expected)
        self.assert_settled()

    def test_into_an_empty_collection_before_the_server_took_it(self):
        self.die_then_recover("die", 0)

    def test_into_an_empty_collection_after_the_server_took_it(self):
        self.die_then_recover("die-after", 0)

    def test_into_a_collection_with_tasks(self):
        self.die_then_recover("die-after", 2)


class Conflicts(SyncCase):
    def test_writes_are_conditional(self):
        self.start_in_step(BASE)
        taxes_etag = self.phone.open_tasks()[self.uid_of("Taxes")].etag
        self.assertTrue(taxes_etag)
        self.desktop(chain(added(HAIRCUT), changed("Taxes", description="New")))
        self.proxy.reset()
        self.sync()
        puts = [r for r in self.proxy.requests if r.method == "PUT"]
        new = [r for r in puts if b"Haircut" in r.body]
        change = [r for r in puts if b"SUMMARY:Taxes" in r.body]
        self.assertTrue(new and change, f"no PUT of each: {[r.path for r in puts]}")
        self.assertEqual(new[-1].headers.get("if-none-match"), "*")
        self.assertEqual(change[-1].headers.get("if-match"), taxes_etag)
        self.assert_settled()

    def test_a_change_on_the_server_between_read_and_write(self):
        self.start_in_step(BASE)
        self.desktop(changed("Dentist", description="Desk notes"))
        uid = self.uid_of("Dentist")
        rule = self.proxy.add(put_of_existing, "hook",
                              hook=lambda request: self.phone.edit(uid, due=D3))
        self.sync()
        self.assertTrue(rule.fired)
        self.assertIn(412, [r.status for r in self.proxy.requests], "the server never refused the stale write")
        self.assert_file_holds(changed("Dentist", description="Desk notes", due=D3)(list(BASE)))
        self.assert_settled()

    def conflict(self, desk, phone):
        self.desktop(changed("Dentist", description=desk))
        self.phone.edit(self.uid_of("Dentist"), description=phone)
        self.sync()

    def test_a_kept_server_version_removed_stays_removed(self):
        self.start_in_step(BASE)
        self.conflict("Desk text", "Phone text")
        self.desktop(removed("Dentist (from the server)"))
        self.sync()
        self.assert_file_holds(changed("Dentist", description="Desk text")(list(BASE)))
        self.assert_settled()

    def test_a_second_conflict_keeps_the_first_copy(self):
        self.start_in_step(BASE)
        self.conflict("Desk 1", "Phone 1")
        self.conflict("Desk 2", "Phone 2")
        held = {o.name: o.description for o in self.objectives() if o.name.startswith("Dentist")}
        self.assertEqual(held.get("Dentist"), "Desk 2")
        self.assertEqual(held.get("Dentist (from the server)"), "Phone 1", "the first copy was overwritten")
        self.assertEqual(sorted(held.values()), ["Desk 2", "Phone 1", "Phone 2"])
        self.assert_settled()

    def test_a_forced_412(self):
        self.start_in_step(BASE)
        self.desktop(changed("Dentist", description="Desk notes"))
        rule = self.proxy.add(put_of_existing, "status", status=412)
        self.sync()
        self.assertTrue(rule.fired)
        self.assert_file_holds(changed("Dentist", description="Desk notes")(list(BASE)))
        self.assert_settled()

    def test_a_forced_412_for_a_new_task(self):
        self.start_in_step(BASE)
        self.desktop(added(HAIRCUT))
        rule = self.proxy.add(put_of_new, "status", status=412)
        self.run_sync()  # may fail or retry; the next sync must make it right
        self.assertTrue(rule.fired)
        self.sync()
        self.assert_file_holds(added(HAIRCUT)(list(BASE)))
        self.assert_settled()


class TheDesktopMeanwhile(SyncCase):
    def test_a_change_to_the_file_during_a_sync_is_kept(self):
        self.start_in_step(BASE)
        self.desktop(added(HAIRCUT))
        self.phone.edit(self.uid_of("Dentist"), description="Phone notes")
        meanwhile = chain(added(Obj("Added meanwhile", "m", D3)), changed("Garden", description="Desk meanwhile"))
        rule = self.proxy.add(method_is("PUT"), "hook", hook=lambda request: self.desktop(meanwhile))
        self.sync()
        self.assertTrue(rule.fired)
        expected = chain(added(HAIRCUT), changed("Dentist", description="Phone notes"), meanwhile)(list(BASE))
        self.assert_file_holds(expected)
        self.sync()
        self.assert_file_holds(expected)
        self.assert_settled()

    def test_the_desktop_changing_what_the_server_changed_during_a_sync(self):
        self.start_in_step(BASE)
        self.desktop(added(HAIRCUT))
        self.phone.edit(self.uid_of("Dentist"), description="Phone notes")
        meanwhile = changed("Dentist", description="Desk meanwhile")
        rule = self.proxy.add(method_is("PUT"), "hook", hook=lambda request: self.desktop(meanwhile))
        self.sync()
        self.assertTrue(rule.fired)
        self.sync()
        self.assert_file_holds(chain(added(HAIRCUT), meanwhile,
                                     added(Obj("Dentist (from the server)", "Phone notes", D1)))(list(BASE)))
        self.assert_settled()

    def test_changes_on_both_sides_during_a_quiet_sync(self):
        self.start_in_step(BASE)
        self.sync()

        def both(answer):
            self.desktop(changed("Taxes", description="Desk during a quiet sync"))
            self.phone.add("Pharmacy", "Pick up", D3)
            return answer
        rule = self.proxy.add(method_is("REPORT"), "rewrite", rewrite=both)
        self.sync()
        self.assertTrue(rule.fired)
        self.sync()
        self.assert_file_holds(chain(changed("Taxes", description="Desk during a quiet sync"),
                                     added(PHARMACY))(list(BASE)))
        self.assert_settled()

    def test_the_phone_adding_during_a_sync(self):
        self.start_in_step(BASE)
        self.desktop(added(HAIRCUT))
        rule = self.proxy.add(method_is("PUT"), "hook",
                              hook=lambda request: self.phone.add("Pharmacy", "Pick up", D3))
        self.sync()
        self.assertTrue(rule.fired)
        self.sync()
        self.assert_file_holds(added(HAIRCUT, PHARMACY)(list(BASE)))
        self.assert_settled()

    def test_two_syncs_at_once(self):
        self.start_in_step(BASE)
        self.desktop(added(HAIRCUT))
        self.phone.add("Pharmacy", "Pick up", D3)
        self.phone.edit(self.uid_of("Dentist"), description="Phone notes")
        runs = [None, None]

        def run(i):
            runs[i] = self.run_sync()
        threads = [threading.Thread(target=run, args=(i,)) for i in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(120)
        for r in runs:
            self.check_run(r)
        self.assert_file_holds(chain(added(HAIRCUT, PHARMACY), changed("Dentist", description="Phone notes"))(list(BASE)))
        self.assert_settled()

    def test_the_lock_held_during_a_sync(self):
        self.start_in_step(BASE)
        self.desktop(added(HAIRCUT))
        self.phone.add("Pharmacy", "Pick up", D3)
        released = threading.Event()

        def hold_lock(request):
            def hold():
                with st.file_lock(self.schedule):
                    time.sleep(2)
                released.set()
            threading.Thread(target=hold, daemon=True).start()
            time.sleep(0.2)
        rule = self.proxy.add(method_is("PUT"), "hook", hook=hold_lock)
        self.sync()
        self.assertTrue(rule.fired and released.wait(5))
        self.assert_file_holds(added(HAIRCUT, PHARMACY)(list(BASE)))
        self.assert_settled()


class TheFileAroundTheLists(SyncCase):
    BEFORE = "; my notes\r\n[Other]\r\nkeep=1 ; not a comment\r\n\r\n"
    AFTER = "Name02=not in the list\r\nColour = blue\r\n\r\n[Later]\r\nx=\"quoted\"\r\n"

    def test_lines_outside_the_lists_stay_byte_for_byte(self):
        self.write_schedule(BASE, before=self.BEFORE, after=self.AFTER)
        os.chmod(self.schedule, 0o640)
        self.sync()
        self.phone.add("Pharmacy", "Pick up", D3)
        self.phone.edit(self.uid_of("Dentist"), summary="Dentist visit")
        self.phone.complete(self.uid_of("Garden"))
        self.sync()
        self.assert_file_holds(chain(added(PHARMACY), changed("Dentist", name="Dentist visit"),
                                     removed("Garden"))(list(BASE)))
        lines = self.file_bytes().splitlines(keepends=True)
        listed = re.compile(rb"^(Name|Objective|Date)[1-9][0-9]*=")
        kept = [line for line in lines if not listed.match(line)]
        wanted = (self.BEFORE + "[Schedule]\r\n" + self.AFTER).encode().splitlines(keepends=True)
        own = [line for line in kept if line not in wanted]
        self.assertEqual([line for line in kept if line in wanted], wanted)
        self.assertTrue(all(line.startswith((b"[Orvane]", b"DateForm=")) for line in own), own)
        self.assertEqual(stat.S_IMODE(os.stat(self.schedule).st_mode), 0o640, "the file's mode changed")
        self.assert_settled()

    def test_an_event_in_the_collection_is_left_alone(self):
        event = ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test phone//EN\r\nBEGIN:VEVENT\r\n"
                 "UID:meeting-1\r\nDTSTAMP:20300101T000000Z\r\nDTSTART:20300304T100000Z\r\n"
                 "DTEND:20300304T110000Z\r\nSUMMARY:Meeting\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
        try:
            saved = self.phone.calendar.save_event(event)
        except Exception as error:  # a server may refuse events in a task list
            self.skipTest(f"the server took no event: {error}")
        self.start_in_step(BASE)
        self.phone.add("Pharmacy", "Pick up", D3)
        self.sync()
        self.assert_file_holds(BASE + [PHARMACY])
        saved.load()
        self.assertIn("SUMMARY:Meeting", saved.data)
        self.assert_settled()

    def test_a_schedule_that_cannot_be_read_changes_nothing(self):
        for label, put_in_place in (("folder", os.mkdir), ("FIFO", os.mkfifo)):
            with self.subTest(label):
                self.start_in_step(BASE)
                before = {u: t.raw for u, t in self.phone.tasks().items()}
                os.rename(self.schedule, self.schedule + ".away")
                put_in_place(self.schedule)
                self.sync(expect=1, timeout=30)
                self.assertEqual({u: t.raw for u, t in self.phone.tasks().items()}, before,
                                 "the server was changed from a schedule that could not be read")
                (os.rmdir if label == "folder" else os.remove)(self.schedule)
                os.rename(self.schedule + ".away", self.schedule)

    def test_nothing_on_either_side_makes_no_file(self):
        self.sync()
        self.assertIsNone(self.file_bytes())

    def test_a_date_text_it_cannot_read_is_kept(self):
        data = st.schedule_bytes(BASE).replace(b"Date2=4/1/2030", b"Date2=someday soon")
        st.replace_file(self.schedule, data)
        self.sync()
        self.phone.add("Pharmacy", "Pick up", D3)
        self.sync()
        self.assertIn(b"Date2=someday soon\r\n", self.file_bytes())
        self.assertIn("Taxes", [t.summary for t in self.phone.open_tasks().values()])
        before = self.file_bytes()
        self.proxy.reset()
        self.sync()
        self.assertEqual(len(self.proxy.methods()), 1, self.proxy.methods())
        self.assertEqual(self.file_bytes(), before)

    def test_encodings_of_older_files(self):
        name = "Zahnärztin"
        objectives = BASE + [Obj(name, "Grüße", D2)]
        for label, encode in (("Windows-1252", lambda text: text.encode("cp1252")),
                              ("UTF-16", lambda text: text.encode("utf-16"))):
            with self.subTest(label):
                self.phone.replace_collection()
                shutil.rmtree(os.path.join(self.folders["state"], "orvane"), ignore_errors=True)
                text = st.schedule_bytes(objectives).decode("utf-8")
                st.replace_file(self.schedule, encode(text))
                self.sync()
                self.assertEqual(sorted(self.server_objectives()), sorted(objectives))
                self.phone.add("Pharmacy", "Pick up", D3)
                self.sync()
                self.assert_file_holds(objectives + [PHARMACY])
                if label == "UTF-16":
                    self.assertTrue(self.file_bytes().startswith(b"\xff\xfe"), "no longer UTF-16")
                self.assert_settled()

    def test_dates_in_a_recorded_form(self):
        german = [o._replace(name=o.name + " (de)") for o in BASE]
        lines = ["[Schedule]"]
        lines += [f"Name{i}={o.name}" for i, o in enumerate(german, 1)]
        lines += [f"Objective{i}={st.encode_description(o.description)}" for i, o in enumerate(german, 1)]
        lines += [f"Date{i}={o.due:%d.%m.%Y %H:%M:%S}" for i, o in enumerate(german, 1)]
        lines += ["[Orvane]", "DateForm=dd.MM.yyyy|HH:mm:ss"]
        st.replace_file(self.schedule, ("\r\n".join(lines) + "\r\n").encode())
        self.sync()
        self.assertEqual(sorted(self.server_objectives()), sorted(german))

    def test_a_file_delivered_with_its_old_time(self):
        # A sync folder or rsync -t puts a changed copy in place with the
        # modification time it had elsewhere: here, the old file's, and the same size.
        self.start_in_step(BASE)
        old = os.stat(self.schedule)
        data = self.file_bytes().replace(b"Objective2=Forms", b"Objective2=Forns")
        self.assertNotEqual(data, self.file_bytes())
        st.replace_file(self.schedule, data)
        os.utime(self.schedule, ns=(old.st_atime_ns, old.st_mtime_ns))
        self.sync()
        self.assert_file_holds(changed("Taxes", description="Forns")(list(BASE)))
        self.assert_settled()

    def test_a_schedule_that_is_a_link_is_written_through(self):
        target = os.path.join(self.tmp, "elsewhere", "real.ini")
        st.replace_file(target, st.schedule_bytes(BASE))
        os.symlink(target, self.schedule)
        self.sync()
        self.phone.add("Pharmacy", "Pick up", D3)
        self.sync()
        self.assertTrue(os.path.islink(self.schedule), "the link was replaced by a file")
        self.assert_file_holds(BASE + [PHARMACY])
        self.assert_settled()

    def test_fields_only_the_phone_knows_are_kept(self):
        self.phone.add("Pharmacy", "Pick up", D3, valarm=True,
                       extra_lines=["PRIORITY:1", "CATEGORIES:Health,Errands", "X-PHONE-COLOUR:teal"])
        self.sync()
        self.desktop(changed("Pharmacy", description="Pick up\nand pay"))
        self.sync()
        task = self.phone.open_tasks()[self.uid_of("Pharmacy")]
        self.assertEqual(task.description, "Pick up\nand pay")
        self.assertEqual(task.extra.get("PRIORITY"), 1)
        self.assertEqual(task.extra.get("VALARM"), 1)
        self.assertIn("X-PHONE-COLOUR", task.extra)
        self.assertIn("Errands", task.raw)
        self.assert_settled()


# The removal guard.

TEN = [Obj(f"Task {i}", f"t{i}", D1 + datetime.timedelta(hours=i)) for i in range(10)]
TWENTY = [Obj(f"Task {i}", f"t{i}", D1 + datetime.timedelta(hours=i)) for i in range(20)]


def phone_deletes(names):
    def act(case):
        for name in names:
            case.phone.delete(case.uid_of(name))
    return act


def phone_replaces(new_names):
    def act(case):
        case.phone.replace_collection()
        for name in new_names:
            case.phone.add(name, "new", D2)
    return act


@dataclass
class Guard:
    label: str
    start: list
    act: Callable
    stops: bool
    after: Callable  # start -> the file's objectives once the removals are allowed
    quiet_sync_first: bool = False  # a sync with nothing to do between the first sync and the act


GUARDS = [
    Guard("the phone deletes every task", TEN, phone_deletes([o.name for o in TEN]), True, lambda objs: []),
    Guard("the phone deletes 6 of 10", TEN, phone_deletes([o.name for o in TEN[:6]]), True, lambda objs: objs[6:]),
    Guard("the phone deletes 5 of 10", TEN, phone_deletes([o.name for o in TEN[:5]]), False, lambda objs: objs[5:]),
    Guard("the phone deletes 6 of 20", TWENTY, phone_deletes([o.name for o in TWENTY[:6]]), False,
          lambda objs: objs[6:]),
    Guard("the collection is emptied and made again", TEN, phone_replaces([]), True, lambda objs: []),
    Guard("the collection is emptied and made again after a quiet sync", TEN, phone_replaces([]), True,
          lambda objs: [], quiet_sync_first=True),
    Guard("the collection is replaced by another", TEN, phone_replaces(["Other 1", "Other 2"]), True,
          lambda objs: [Obj("Other 1", "new", D2), Obj("Other 2", "new", D2)]),
    Guard("the file removes every objective", TEN, on_file(lambda objs: []), False, lambda objs: []),
]


def run_guard(case, row):
    case.start_in_step(row.start)
    if row.quiet_sync_first:
        case.sync()
    row.act(case)
    before_file = case.file_bytes()
    before_server = {u: t.raw for u, t in case.phone.tasks().items()}
    if row.stops:
        run = case.sync(expect=2)
        case.assertIn("--allow-removals", run.err)
        case.assertEqual(case.file_bytes(), before_file, "the guard let the file change")
        case.assertEqual({u: t.raw for u, t in case.phone.tasks().items()}, before_server,
                         "the guard let the server change")
        case.sync(expect=2)  # it keeps stopping until the user confirms
        case.sync("--allow-removals")
    else:
        case.sync()
    case.assert_file_holds(row.after(list(row.start)))
    case.assert_settled()


class RemovalGuard(SyncCase):
    """A sync that would remove many objectives because the server shows far fewer tasks stops."""


add_tests(RemovalGuard, GUARDS, run_guard)


# Settings, the password file and the transport.

def password_mode(mode):
    def make(case):
        os.chmod(case.password_file, mode)
        return case.password_file
    return make


def password_without_line_end(case):
    with open(case.password_file, "w") as f:
        f.write(sync_case.World.server.password)
    return case.password_file


def password_ending_in_crlf(case):
    with open(case.password_file, "w", newline="") as f:
        f.write(sync_case.World.server.password + "\r\n")
    return case.password_file


def password_fifo(case):
    path = os.path.join(case.folders["secret"], "fifo")
    os.mkfifo(path, 0o600)
    return path


def password_folder(case):
    path = os.path.join(case.folders["secret"], "folder")
    os.mkdir(path, 0o700)
    return path


def password_missing(case):
    return os.path.join(case.folders["secret"], "none")


def password_link_to_readable(case):
    target = os.path.join(case.folders["secret"], "readable")
    with open(case.password_file) as f, open(target, "w") as out:
        out.write(f.read())
    os.chmod(target, 0o644)
    case.secret_files.add(target)
    link = os.path.join(case.folders["secret"], "link")
    os.symlink(target, link)
    return link


def password_of_another_user(case):
    if os.geteuid() != 0:
        case.skipTest("needs root to give the file to another user")
    os.chown(case.password_file, 65534, 65534)
    return case.password_file


@dataclass
class Secret:
    label: str
    make: Callable
    works: bool


SECRETS = [Secret(f"password file of mode {mode:o}", password_mode(mode), False)
           for mode in (0o644, 0o640, 0o604, 0o620, 0o602, 0o660)] + [
    Secret("password file of mode 600", password_mode(0o600), True),
    Secret("password file of mode 400", password_mode(0o400), True),
    Secret("password file without a line end", password_without_line_end, True),
    Secret("password file ending in CR LF", password_ending_in_crlf, True),
    Secret("password file that is a FIFO", password_fifo, False),
    Secret("password file that is a folder", password_folder, False),
    Secret("password file that does not exist", password_missing, False),
    Secret("password file linked to a readable file", password_link_to_readable, False),
    Secret("password file of another user", password_of_another_user, False),
]


def run_secret(case, row):
    case.write_schedule(BASE)
    before = case.file_bytes()
    case.write_settings(password_file=row.make(case))
    if row.works:
        case.sync()
        case.assert_in_step()
        return
    run = case.sync(expect=1, timeout=30)
    case.assertEqual(case.file_bytes(), before)
    case.assertIn("password", run.err.lower())
    case.assertEqual(case.phone.tasks(), {}, "the sync went on without a usable password")


class PasswordFile(SyncCase):
    """Only a regular file of the user's own that no one else can read is taken."""


add_tests(PasswordFile, SECRETS, run_secret)


class Transport(SyncCase):
    def test_wrong_password(self):
        with open(self.password_file, "w") as f:
            f.write("not-the-password\n")
        self.write_schedule(BASE)
        before = self.file_bytes()
        self.sync(expect=1)
        self.assertEqual(self.file_bytes(), before)
        self.assertEqual(self.phone.tasks(), {})

    def test_self_signed_certificate(self):
        key = os.path.join(self.tmp, "key.pem")
        cert = os.path.join(self.tmp, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                        "-keyout", key, "-out", cert], check=True, capture_output=True, timeout=60)
        tls = Proxy(sync_case.World.server.port, tls=(cert, key))
        self.addCleanup(tls.stop)
        self.write_settings(url=f"https://127.0.0.1:{tls.port}{self.collection_path}")
        self.write_schedule(BASE)
        before = self.file_bytes()
        self.sync(expect=1)
        self.assertEqual(self.file_bytes(), before)
        self.assertEqual(tls.requests, [], "a request went over a connection with a bad certificate")
        self.assertEqual(self.phone.tasks(), {})

    def test_plain_http_to_another_machine(self):
        self.write_settings(url="http://192.0.2.10/phone-owner/tasks/")
        self.write_schedule(BASE)
        before = self.file_bytes()
        self.sync(expect=1, timeout=30)
        self.assertEqual(self.file_bytes(), before)

    def test_a_url_holding_a_password(self):
        self.write_settings(url=f"http://someone:url-secret-77@127.0.0.1:{self.proxy.port}{self.collection_path}")
        self.write_schedule(BASE)
        run = self.sync(expect=1)
        self.assertNotIn("url-secret-77", run.out + run.err)
        self.assertEqual(self.proxy.requests, [])

    def test_a_collection_url_without_its_closing_slash(self):
        self.write_settings(url=self.url.rstrip("/"))
        self.start_in_step(BASE)
        self.assert_settled()

    def test_a_localhost_url(self):
        self.write_settings(url=self.url.replace("127.0.0.1", "localhost"))
        self.start_in_step(BASE)

    def test_nothing_listening(self):
        self.proxy.stop()
        self.write_schedule(BASE)
        before = self.file_bytes()
        self.sync(expect=1)
        self.assertEqual(self.file_bytes(), before)

    def test_the_password_is_in_no_process_arguments_or_environment(self):
        found = []

        def look(request):
            for entry in os.listdir("/proc"):
                if not entry.isdigit():
                    continue
                for part in ("cmdline", "environ"):
                    try:
                        with open(f"/proc/{entry}/{part}", "rb") as f:
                            data = f.read()
                    except OSError:
                        continue
                    if any(secret in data for secret in sync_case.secret_forms()):
                        found.append(f"/proc/{entry}/{part}")
        rule = self.proxy.add(any_request, "hook", hook=look)
        self.start_in_step(BASE)
        self.assertTrue(rule.fired)
        self.assertEqual(found, [])

    def test_no_password_file_and_no_secret_service(self):
        self.write_settings(text=f"[Sync]\nUrl={self.url}\nUser={sync_case.World.server.user}\n")
        self.write_schedule(BASE)
        before = self.file_bytes()
        self.sync(expect=1, timeout=60)
        self.assertEqual(self.file_bytes(), before)
        self.assertEqual(self.phone.tasks(), {})

    def test_no_settings(self):
        os.remove(self.settings_path)
        self.write_schedule(BASE)
        before = self.file_bytes()
        self.sync(expect=1)
        self.assertEqual(self.file_bytes(), before)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sync", required=True, help="the orvane-sync executable")
    args, rest = parser.parse_known_args()
    sync_case.start_world(args.sync)
    try:
        program = unittest.main(module=sys.modules[__name__], argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    finally:
        sync_case.stop_world()
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
