"""The file stays the user's: another program changing it, a second copy of
this one on the same file, a full disk, something at the file's place that is
not a file.

The fixture holds Groceries (due), Taxes (due in 2099) and Dentist (due), in
that order.
"""

import os
import time

import e2ecase
from e2ecase import E2ECase
from program import ALL_TITLE, BOX_TITLE, MAIN_TITLE, SETTLE, Program, objectives

TODAY_LIST = "Today's Objectives"
ALL_LIST = "All Objectives"
OUTSIDE = b"Name4=Outside\r\nObjective4=added by an editor\r\nDate4=1/1/2020\r\n"


def names(program):
    return [o[0] for o in objectives(program)]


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
