"""The six commands, typed and clicked as a person would, checking the file after each.

The fixture holds Groceries (due), Taxes (due in 2099) and Dentist (due), in
that order.
"""

import datetime
import time

from e2ecase import E2ECase
from program import ALL_TITLE, BOX_TITLE, MAIN_TITLE, SETTLE, objectives

TODAY_LIST = "Today's Objectives"
ALL_LIST = "All Objectives"
PLACEHOLDER = "Put something here."
GROCERIES = ("Groceries", "Milk, eggs; bread\\nand coffee", "3/4/2021 5:30:00 PM")
TAXES = ("Taxes", "File the return", "12/31/2099")
DENTIST = ("Dentist", "Call first", "1/15/2020 9:00:00 AM")


class Commands(E2ECase):

    # --- helpers --------------------------------------------------------------

    def press(self, program, title, button):
        """Clicks a command button and waits for the file to be written."""
        before = program.read_ini()
        program.click(title, button)
        program.wait_ini_changed(before)

    def answer_box(self, program, key, shot=None):
        """Waits for the program's message box, screenshots it and closes it with key."""
        box = program.wait_shown(BOX_TITLE)
        self.assertEqual(self.session.title(box), BOX_TITLE)
        if shot:
            self.shot(program, BOX_TITLE, shot)
        self.session.activate(box)
        self.session.key(key)
        program.wait_gone(BOX_TITLE)

    def refused(self, program, title, button, shot=None, key="space"):
        """Clicks a button that must answer with a message box and write nothing."""
        before = program.read_ini()
        program.click(title, button)
        self.answer_box(program, key, shot)
        time.sleep(SETTLE)
        self.assertEqual(program.read_ini(), before, "a refused command wrote the file")

    def choose_month(self, program, month):
        """Picks a month (1 to 12) by keyboard: the drop-down sits before the day box."""
        program.click(ALL_TITLE, "whichDay")
        self.session.key("shift+Tab", "Home", *["Down"] * (month - 1))

    def fill_date(self, program, month, day, year):
        self.choose_month(program, month)
        program.fill(ALL_TITLE, "whichDay", day)
        program.fill(ALL_TITLE, "whichYear", year)

    def view_all(self, program):
        program.click(MAIN_TITLE, "View All")
        program.wait_shown(ALL_TITLE)

    def assert_due_about_now(self, text):
        due = datetime.datetime.strptime(text, "%m/%d/%Y %I:%M:%S %p")
        self.assertLess(abs((due - datetime.datetime.now()).total_seconds()), 120, text)

    # --- the main window --------------------------------------------------------

    def test_main_add_placeholder_duplicate_and_letter_case(self):
        program = self.launch()
        program.select_row(MAIN_TITLE, 0)  # the selection plays no part in Add
        program.fill(MAIN_TITLE, "ObjectiveName", "Call mum")
        program.fill(MAIN_TITLE, "Objective", "")
        self.press(program, MAIN_TITLE, "Add")
        stored = objectives(program)
        self.assertEqual(stored[:3], [GROCERIES, TAXES, DENTIST])
        self.assertEqual(stored[3][:2], ("Call mum", PLACEHOLDER))
        self.assert_due_about_now(stored[3][2])
        self.tree.wait_list(MAIN_TITLE, TODAY_LIST, ["Groceries", "Dentist", "Call mum"])
        self.assertEqual(self.tree.selected_entries(MAIN_TITLE, TODAY_LIST), [])
        self.assertEqual(self.tree.text(MAIN_TITLE, "Name"), "Call mum")
        self.assertEqual(self.tree.text(MAIN_TITLE, "Description"), PLACEHOLDER)

        # Pressed again with the same name: the duplicate-name box, nothing written.
        self.refused(program, MAIN_TITLE, "Add", shot="message-duplicate-name")
        # Another letter case is another name.
        program.fill(MAIN_TITLE, "ObjectiveName", "call mum")
        self.press(program, MAIN_TITLE, "Add")
        self.assertEqual([o[0] for o in objectives(program)],
                         ["Groceries", "Taxes", "Dentist", "Call mum", "call mum"])
        self.tree.wait_list(MAIN_TITLE, TODAY_LIST,
                            ["Groceries", "Dentist", "Call mum", "call mum"])
        # The All Objectives window was refilled too.
        self.view_all(program)
        self.tree.wait_list(ALL_TITLE, ALL_LIST,
                            ["Groceries", "Taxes", "Dentist", "Call mum", "call mum"])

    def test_main_add_keeps_typed_line_breaks(self):
        program = self.launch()
        program.fill(MAIN_TITLE, "ObjectiveName", "Letter")
        program.fill(MAIN_TITLE, "Objective", "Dear Sir,\nYours")
        self.press(program, MAIN_TITLE, "Add")
        self.assertEqual(objectives(program)[3][:2], ("Letter", "Dear Sir,\\nYours"))
        program.fill(MAIN_TITLE, "Objective", "")
        program.select_row(MAIN_TITLE, 2)
        self.tree.wait_text(MAIN_TITLE, "Description", "Dear Sir,\nYours")

    def test_main_refuses_an_empty_name(self):
        program = self.launch()
        program.fill(MAIN_TITLE, "ObjectiveName", "")
        self.refused(program, MAIN_TITLE, "Add", shot="message-empty-name", key="Return")
        program.select_row(MAIN_TITLE, 0)
        self.tree.wait_text(MAIN_TITLE, "Name", "Groceries")
        program.fill(MAIN_TITLE, "ObjectiveName", "")
        self.refused(program, MAIN_TITLE, "Set")

    def test_main_done_removes_the_selected_entry_not_the_named_one(self):
        program = self.launch()
        program.select_row(MAIN_TITLE, 1)
        self.tree.wait_text(MAIN_TITLE, "Name", "Dentist")
        program.fill(MAIN_TITLE, "ObjectiveName", "Groceries")
        self.press(program, MAIN_TITLE, "Done")
        self.assertEqual(objectives(program), [GROCERIES, TAXES])
        self.tree.wait_list(MAIN_TITLE, TODAY_LIST, ["Groceries"])
        self.assertEqual(self.tree.text(MAIN_TITLE, "Name"), "")
        self.assertEqual(self.tree.text(MAIN_TITLE, "Description"), "")
        # With nothing selected after the refresh, Done does nothing.
        before = program.read_ini()
        program.click(MAIN_TITLE, "Done")
        time.sleep(SETTLE)
        self.assertEqual(program.read_ini(), before)

    def test_main_set_renames_and_the_load_numbers_a_clash(self):
        program = self.launch()
        program.select_row(MAIN_TITLE, 0)
        self.tree.wait_text(MAIN_TITLE, "Name", "Groceries")
        program.fill(MAIN_TITLE, "ObjectiveName", "Shopping")
        program.fill(MAIN_TITLE, "Objective", "Oat milk")
        self.press(program, MAIN_TITLE, "Set")
        self.assertEqual(objectives(program),
                         [("Shopping", "Oat milk", GROCERIES[2]), TAXES, DENTIST])
        self.tree.wait_list(MAIN_TITLE, TODAY_LIST, ["Shopping", "Dentist"])
        self.assertEqual(self.tree.selected_entries(MAIN_TITLE, TODAY_LIST), [])
        self.assertEqual(self.tree.text(MAIN_TITLE, "Name"), "Shopping")

        # Set to the name of a later objective: written as typed; the load numbers the later.
        program.select_row(MAIN_TITLE, 0)
        program.fill(MAIN_TITLE, "ObjectiveName", "Dentist")
        self.press(program, MAIN_TITLE, "Set")
        self.assertEqual([o[0] for o in objectives(program)], ["Dentist", "Taxes", "Dentist"])
        self.tree.wait_list(MAIN_TITLE, TODAY_LIST, ["Dentist", "Dentist1"])

    # --- the All Objectives window --------------------------------------------

    def test_all_add_takes_the_date_fields_and_refuses_a_taken_name(self):
        program = self.launch()
        self.view_all(program)
        self.fill_date(program, 3, "4", "2030")
        program.fill(ALL_TITLE, "ObjectiveName", "Passport")
        program.fill(ALL_TITLE, "Objective", "Renew\nin person")
        self.press(program, ALL_TITLE, "Add")
        self.assertEqual(objectives(program),
                         [GROCERIES, TAXES, DENTIST, ("Passport", "Renew\\nin person", "3/4/2030")])
        self.tree.wait_list(ALL_TITLE, ALL_LIST, ["Groceries", "Taxes", "Dentist", "Passport"])
        self.tree.wait_list(MAIN_TITLE, TODAY_LIST, ["Groceries", "Dentist"])  # not due
        self.assertEqual(self.tree.text(ALL_TITLE, "Name"), "Passport")
        self.shot(program, ALL_TITLE, "all-objectives-after-add")

        self.refused(program, ALL_TITLE, "Add", shot="message-duplicate-name-all")

        # The new entry has its record behind it: selecting it shows it.
        program.fill(ALL_TITLE, "ObjectiveName", "")
        program.select_row(ALL_TITLE, 3)
        self.tree.wait_text(ALL_TITLE, "Name", "Passport")
        self.tree.wait_text(ALL_TITLE, "Description", "Renew\nin person")
        self.assertEqual(self.tree.text(ALL_TITLE, "Year"), "2030")
        self.assertEqual(self.tree.combo_value(ALL_TITLE), "March")

    def test_all_add_with_todays_fields_is_due_at_once(self):
        program = self.launch()
        self.view_all(program)
        program.fill(ALL_TITLE, "ObjectiveName", "Today")
        self.press(program, ALL_TITLE, "Add")
        today = datetime.date.today()
        self.assertEqual(objectives(program)[3],
                         ("Today", PLACEHOLDER, f"{today.month}/{today.day}/{today.year}"))
        self.tree.wait_list(MAIN_TITLE, TODAY_LIST, ["Groceries", "Dentist", "Today"])

    def test_all_add_reads_short_years_and_refuses_dates_that_do_not_exist(self):
        good = [("29", "2029"), ("30", "1930"), ("7", "2007")]
        bad = [(4, "31", "2030"), (2, "29", "2023"), (1, "0", "2030"), (1, "", "2030"),
               (1, "x", "2030"), (1, "1", "10000")]
        program = self.launch()
        self.view_all(program)
        for n, (year_text, year) in enumerate(good):
            with self.subTest(year=year_text):
                self.fill_date(program, 2, "28", year_text)
                program.fill(ALL_TITLE, "ObjectiveName", f"Year {year_text}")
                self.press(program, ALL_TITLE, "Add")
                self.assertEqual(objectives(program)[3 + n][2], f"2/28/{year}")
        for month, day, year in bad:
            with self.subTest(month=month, day=day, year=year):
                self.fill_date(program, month, day, year)
                program.fill(ALL_TITLE, "ObjectiveName", f"Bad {month}/{day}/{year}")
                self.refused(program, ALL_TITLE, "Add",
                             shot="message-bad-date" if month == 4 else None)

    def test_all_remove_empties_the_fields_and_resets_the_date(self):
        program = self.launch()
        self.view_all(program)
        program.select_row(ALL_TITLE, 1)
        self.tree.wait_text(ALL_TITLE, "Name", "Taxes")
        self.press(program, ALL_TITLE, "Remove")
        self.assertEqual(objectives(program), [GROCERIES, DENTIST])
        self.tree.wait_list(ALL_TITLE, ALL_LIST, ["Groceries", "Dentist"])
        self.tree.wait_list(MAIN_TITLE, TODAY_LIST, ["Groceries", "Dentist"])
        self.assertEqual(self.tree.text(ALL_TITLE, "Name"), "")
        self.assertEqual(self.tree.text(ALL_TITLE, "Description"), "")
        today = datetime.date.today()
        self.assertEqual(self.tree.text(ALL_TITLE, "Year"), str(today.year))
        self.assertEqual(self.tree.text(ALL_TITLE, "Day"), str(today.day))
        # Nothing selected now: Remove and Set do nothing.
        before = program.read_ini()
        program.click(ALL_TITLE, "Remove")
        program.click(ALL_TITLE, "Set")
        time.sleep(SETTLE)
        self.assertEqual(program.read_ini(), before)
        self.assertEqual(program.shown_titles(), [ALL_TITLE, MAIN_TITLE])

    def test_all_set_replaces_name_description_and_whole_date(self):
        program = self.launch()
        self.view_all(program)
        program.select_row(ALL_TITLE, 0)
        self.tree.wait_text(ALL_TITLE, "Name", "Groceries")
        # Another entry's name is refused; an invalid date is refused before anything.
        program.fill(ALL_TITLE, "ObjectiveName", "Taxes")
        self.refused(program, ALL_TITLE, "Set", shot="message-duplicate-name-set")
        program.fill(ALL_TITLE, "ObjectiveName", "Market")
        program.fill(ALL_TITLE, "whichDay", "31")
        self.choose_month(program, 4)
        self.refused(program, ALL_TITLE, "Set")
        # The fields as the selection filled them, but a new name: the time of day goes.
        self.choose_month(program, 3)
        program.fill(ALL_TITLE, "whichDay", "4")
        program.fill(ALL_TITLE, "Objective", "Saturday")
        self.press(program, ALL_TITLE, "Set")
        self.assertEqual(objectives(program), [("Market", "Saturday", "3/4/2021"), TAXES, DENTIST])
        self.tree.wait_list(ALL_TITLE, ALL_LIST, ["Market", "Taxes", "Dentist"])
        self.tree.wait_list(MAIN_TITLE, TODAY_LIST, ["Market", "Dentist"])
        self.assertEqual(self.tree.selected_entries(ALL_TITLE, ALL_LIST), [])
        self.assertEqual(self.tree.text(ALL_TITLE, "Name"), "Market")
        # Its own name is no clash; an empty description becomes the placeholder.
        program.select_row(ALL_TITLE, 0)
        program.fill(ALL_TITLE, "Objective", "")
        self.press(program, ALL_TITLE, "Set")
        self.assertEqual(objectives(program)[0], ("Market", PLACEHOLDER, "3/4/2021"))
