"""The file stays the user's: another program changing it, a second copy of
this one on the same file, a full disk, something at the file's place that is
not a file, editors that save without the lock in the middle of a command, a
lock held elsewhere, a link planted for root.

The fixture holds Groceries (due), Taxes (due in 2099) and Dentist (due), in
that order.
"""

import ctypes
import ctypes.util
import fcntl
import os
import pwd
import select
import shutil
import struct
import threading
import time

import e2ecase
from e2ecase import E2ECase
from harness import wait_for
from program import ALL_TITLE, BOX_TITLE, FIXTURES, MAIN_TITLE, SETTLE, Program, objectives

TODAY_LIST = "Today's Objectives"
ALL_LIST = "All Objectives"
OUTSIDE = b"Name4=Outside\r\nObjective4=added by an editor\r\nDate4=1/1/2020\r\n"


WAITING_TITLE = MAIN_TITLE + " (waiting for the schedule file)"
# The most objectives the classic lists hold.
BIG = 32766

IN_OPEN = 0x20
IN_CREATE = 0x100
_libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)


def names(program):
    return [o[0] for o in objectives(program)]


def big_schedule(count=BIG, first_todo="Milk"):
    """A schedule of count objectives, all due, generated at run time."""
    lines = [b"[Schedule]"]
    for i in range(1, count + 1):
        todo = first_todo.encode() if i == 1 else b"objective number %d" % i
        lines += [b"Name%d=Task %d" % (i, i), b"Objective%d=%s" % (i, todo), b"Date%d=1/2/2020" % i]
    return b"\r\n".join(lines) + b"\r\n"


class FolderWatch:
    """Tells when a file of a folder is opened or made (inotify), so that an
    outside save can be timed into the middle of the program's command."""

    def __init__(self, folder, mask):
        self.fd = _libc.inotify_init1(os.O_CLOEXEC)
        if self.fd < 0 or _libc.inotify_add_watch(self.fd, folder.encode(), mask) < 0:
            raise OSError(ctypes.get_errno(), "inotify")

    def wait(self, accept, timeout=20.0):
        """The name of the first event's file for which accept(name) is true."""
        deadline = time.monotonic() + timeout
        buffered = b""
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if not ready:
                continue
            buffered += os.read(self.fd, 65536)
            while len(buffered) >= 16:
                _, _, _, length = struct.unpack("iIII", buffered[:16])
                name = buffered[16:16 + length].rstrip(b"\0").decode()
                buffered = buffered[16 + length:]
                if accept(name):
                    return name
        return None

    def close(self):
        os.close(self.fd)


def nobody():
    try:
        user = pwd.getpwnam("nobody")
    except KeyError:
        return None
    return user.pw_uid, user.pw_gid


class FileSafety(E2ECase):

    def press(self, program, title, button):
        before = program.read_ini()
        program.click(title, button)
        program.wait_ini_changed(before)

    def answer_box(self, program):
        box = program.wait_shown(BOX_TITLE)
        self.session.activate(box)
        self.session.key("space")
        program.wait_gone(BOX_TITLE)

    def rewrite(self, program, transform):
        """Another program rewrites the file, as an editor saves it."""
        data = transform(program.read_ini())
        with open(program.ini + ".editor", "wb") as f:
            f.write(data)
        os.replace(program.ini + ".editor", program.ini)

    def start_big(self, count=BIG):
        program = Program(self.session, e2ecase.ORVANE, None)
        with open(program.ini, "wb") as f:
            f.write(big_schedule(count))
        old = time.time() - 60
        os.utime(program.ini, (old, old))
        self.addCleanup(self._finish, program)
        program.start(timeout=60)
        program.fill(MAIN_TITLE, "ObjectiveName", "Call mum")
        wid = program.window(MAIN_TITLE)
        self.session.activate(wid)
        return program, program.point(MAIN_TITLE, "Add")

    def run_outside(self, work):
        outcome = {}

        def run():
            try:
                outcome["result"] = work()
            except BaseException as e:  # noqa: BLE001  (reported by the test)
                outcome["error"] = e
        thread = threading.Thread(target=run, daemon=True)
        thread.start()
        return thread, outcome

    def check_big_add(self, program, thread, outcome, edited):
        thread.join(30)
        self.assertNotIn("error", outcome, outcome.get("error"))
        wait_for(lambda: len(objectives(program)) == BIG + 1, "the Add to reach the file", 30)
        got = objectives(program)
        self.assertEqual(len(got), BIG + 1)
        self.assertEqual(got[0][1], edited, "the editor's save was undone")
        self.assertEqual([o[0] for o in got[:3]], ["Task 1", "Task 2", "Task 3"])
        self.assertEqual(got[-1][0], "Call mum")
        self.assertEqual(got[BIG - 1][0], f"Task {BIG}")

    def test_an_editor_saving_in_place_during_an_add_loses_nothing(self):
        # The editor starts its save (cut to nothing, then written in two parts
        # 40 ms apart) the moment the Add takes the lock, before it reads.
        program, add = self.start_big()
        theirs = big_schedule(first_todo="Edited in place")
        watch = FolderWatch(program.folder, IN_OPEN)
        self.addCleanup(watch.close)

        def editor():
            if not watch.wait(lambda name: name == "schedule.ini.lock"):
                raise AssertionError("the Add never took the lock")
            with open(program.ini, "r+b") as f:
                f.truncate(0)
                f.write(theirs[:len(theirs) // 2])
                f.flush()
                time.sleep(0.04)
                f.write(theirs[len(theirs) // 2:])
        thread, outcome = self.run_outside(editor)
        self.session.click(*add)
        self.check_big_add(program, thread, outcome, "Edited in place")

    def test_an_editor_saving_by_rename_during_an_add_loses_nothing(self):
        # The editor renames its file into place while the Add writes its new
        # file, after the Add has read the old one. Tried again when the
        # editor came too late to land in that moment.
        for attempt in range(3):
            program, add = self.start_big()
            edited = f"Edited by rename {attempt}"
            theirs = big_schedule(first_todo=edited)
            staged = os.path.join(program.folder, "editor-copy")
            with open(staged, "wb") as f:
                f.write(theirs)
            watch = FolderWatch(program.folder, IN_CREATE)
            self.addCleanup(watch.close)

            def editor():
                made = watch.wait(lambda name: name.startswith(".schedule.ini.orvane-save-"))
                if not made:
                    raise AssertionError("the Add never wrote its new file")
                os.rename(staged, program.ini)
                # Whether the Add's new file was still waiting for its rename.
                return os.path.exists(os.path.join(program.folder, made))
            thread, outcome = self.run_outside(editor)
            self.session.click(*add)
            thread.join(30)
            if "error" in outcome or outcome.get("result"):
                self.check_big_add(program, thread, outcome, edited)
                return
            program.stop()
        self.skipTest("the editor's save never landed while the Add was writing")

    def test_a_lock_held_elsewhere_shows_the_wait_and_the_add_follows(self):
        program = self.launch()
        lock = open(program.ini + ".lock", "a+b")
        self.addCleanup(lock.close)
        fcntl.flock(lock, fcntl.LOCK_EX)
        before = program.read_ini()
        program.fill(MAIN_TITLE, "ObjectiveName", "Call mum")
        program.click(MAIN_TITLE, "Add")
        wid = program.wait_shown(WAITING_TITLE, timeout=5)
        time.sleep(0.3)
        self.session.screenshot(wid, os.path.join(e2ecase.ARTIFACTS, "waiting-for-the-lock.png"))
        self.assertEqual(program.read_ini(), before)
        fcntl.flock(lock, fcntl.LOCK_UN)
        program.wait_ini_changed(before)
        program.wait_shown(MAIN_TITLE)
        self.assertEqual(program.windows(WAITING_TITLE), [])
        self.assertEqual(names(program), ["Groceries", "Taxes", "Dentist", "Call mum"])

    def test_a_link_another_user_planted_is_not_followed(self):
        user = nobody()
        if os.geteuid() != 0 or user is None:
            self.skipTest("needs root and the user nobody")
        program = Program(self.session, e2ecase.ORVANE, None)
        secret = os.path.join(program.folder, "secret")
        os.mkdir(secret, 0o700)
        target = os.path.join(secret, "private.ini")
        shutil.copyfile(os.path.join(FIXTURES, "schedule.ini"), target)
        os.chmod(target, 0o600)
        with open(target, "rb") as f:
            private = f.read()
        os.symlink(target, program.ini)
        os.lchown(program.ini, *user)
        self.addCleanup(self._finish, program)
        program.start(first=BOX_TITLE)
        self.shot(program, BOX_TITLE, "message-planted-link")
        self.answer_box(program)
        program.wait_shown(MAIN_TITLE)
        program.fill(MAIN_TITLE, "ObjectiveName", "Call mum")
        program.click(MAIN_TITLE, "Add")
        self.answer_box(program)
        time.sleep(SETTLE)
        self.assertTrue(program.running())
        with open(target, "rb") as f:
            self.assertEqual(f.read(), private)
        self.assertEqual(sorted(os.listdir(secret)), ["private.ini"])
        self.assertTrue(os.path.islink(program.ini))

    def test_outside_edits_survive_the_commands_of_both_windows(self):
        program = self.launch()
        self.rewrite(program, lambda data: data + OUTSIDE)
        program.fill(MAIN_TITLE, "ObjectiveName", "Call mum")
        self.press(program, MAIN_TITLE, "Add")
        self.assertEqual(names(program), ["Groceries", "Taxes", "Dentist", "Outside", "Call mum"])
        self.assertEqual(objectives(program)[3][1], "added by an editor")
        self.tree.wait_list(MAIN_TITLE, TODAY_LIST, ["Groceries", "Dentist", "Outside", "Call mum"])

        # In the All Objectives window: Taxes is selected, then removed elsewhere;
        # its Set changes nothing and the lists show the file.
        program.click(MAIN_TITLE, "View All")
        program.wait_shown(ALL_TITLE)
        program.select_row(ALL_TITLE, 1)
        self.tree.wait_text(ALL_TITLE, "Name", "Taxes")
        self.rewrite(program, lambda data: data.replace(b"Name2=Taxes", b"Name2=Tax return"))
        program.fill(ALL_TITLE, "ObjectiveName", "Taxes 2099")
        before = program.read_ini()
        program.click(ALL_TITLE, "Set")
        time.sleep(SETTLE)
        self.assertEqual(program.read_ini(), before, "a Set of an objective gone from the file wrote it")
        self.tree.wait_list(ALL_TITLE, ALL_LIST, ["Groceries", "Tax return", "Dentist", "Outside", "Call mum"])

        # Remove in the All Objectives window keeps another outside change.
        self.rewrite(program, lambda data: data.replace(b"Objective3=Call first", b"Objective3=Call twice"))
        program.select_row(ALL_TITLE, 0)
        self.tree.wait_text(ALL_TITLE, "Name", "Groceries")
        self.press(program, ALL_TITLE, "Remove")
        self.assertEqual(names(program), ["Tax return", "Dentist", "Outside", "Call mum"])
        self.assertEqual(objectives(program)[1][1], "Call twice")

    def test_two_copies_on_one_file_lose_no_add(self):
        first = self.launch()
        second = Program(self.session, e2ecase.ORVANE, None)
        second.executable, second.ini = first.executable, first.ini
        self.addCleanup(second.stop)
        second.start()
        for program, name in ((first, "From the first"), (second, "From the second"),
                              (first, "First again")):
            program.fill(MAIN_TITLE, "ObjectiveName", name)
            self.press(program, MAIN_TITLE, "Add")
        self.assertEqual(names(first), ["Groceries", "Taxes", "Dentist",
                                        "From the first", "From the second", "First again"])
        # Done in the second copy, which has not seen the first copy's last Add:
        # Dentist goes, "First again" stays.
        second.select_row(MAIN_TITLE, 1)
        self.press(second, MAIN_TITLE, "Done")
        self.assertEqual(names(first), ["Groceries", "Taxes", "From the first", "From the second",
                                        "First again"])

    def test_full_disk_reports_and_keeps_the_file(self):
        program = Program(self.session, e2ecase.ORVANE, "schedule.ini")
        program.wrapper = ["prlimit", "--fsize=64:64", "--"]
        self.addCleanup(self._finish, program)
        program.start()
        before = program.read_ini()
        program.fill(MAIN_TITLE, "ObjectiveName", "Call mum")
        program.click(MAIN_TITLE, "Add")
        box = program.wait_shown(BOX_TITLE)
        self.shot(program, BOX_TITLE, "message-disk-full")
        self.session.activate(box)
        self.session.key("space")
        program.wait_gone(BOX_TITLE)
        time.sleep(SETTLE)
        self.assertTrue(program.running())
        self.assertEqual(program.read_ini(), before)
        self.assertEqual([f for f in os.listdir(program.folder) if "orvane-save" in f], [])

    def test_a_fifo_in_the_files_place_is_reported_and_left_alone(self):
        program = Program(self.session, e2ecase.ORVANE, None)
        os.mkfifo(program.ini)
        self.addCleanup(self._finish, program)
        program.start(first=BOX_TITLE)
        self.shot(program, BOX_TITLE, "message-not-a-file")
        self.answer_box(program)
        program.wait_shown(MAIN_TITLE)
        program.fill(MAIN_TITLE, "ObjectiveName", "Call mum")
        program.click(MAIN_TITLE, "Add")
        self.answer_box(program)
        self.assertTrue(program.running())
        self.assertTrue(os.path.exists(program.ini) and not os.path.isfile(program.ini))

    def test_all_add_refuses_a_name_an_editor_just_gave(self):
        # The Add checks the name on the file as it finds it: its list entry must
        # not come to stand for the editor's objective (a Remove of it would then
        # delete theirs and keep the user's).
        program = self.launch()
        program.click(MAIN_TITLE, "View All")
        program.wait_shown(ALL_TITLE)
        program.fill(ALL_TITLE, "ObjectiveName", "Outside")
        self.rewrite(program, lambda data: data + OUTSIDE)
        before = program.read_ini()
        program.click(ALL_TITLE, "Add")
        self.shot(program, BOX_TITLE, "message-all-add-name-taken-in-the-file")
        self.answer_box(program)
        time.sleep(SETTLE)
        self.assertEqual(program.read_ini(), before)
        self.tree.wait_list(ALL_TITLE, ALL_LIST, ["Groceries", "Taxes", "Dentist"])
