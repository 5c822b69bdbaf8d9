"""Start-up, the today's list, "View All", the show steps and the tab order."""

import datetime
import os
import time

import e2ecase
from e2ecase import E2ECase
from harness import write_png
from program import ALL_TITLE, MAIN_TITLE, SETTLE, expected_client_rect

TODAY_LIST = "Today's Objectives"
ALL_LIST = "All Objectives"
MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August",
          "September", "October", "November", "December"]


class StartUp(E2ECase):

    def test_main_window_alone_at_its_place_with_the_due_objectives(self):
        program = self.launch("schedule.ini")
        before = program.read_ini()
        time.sleep(SETTLE)  # the hidden All Objectives window must not appear
        self.assertEqual(program.shown_titles(), [MAIN_TITLE])
        wid = program.window(MAIN_TITLE)
        self.shot(program, MAIN_TITLE, "main-window")
        self.assertEqual(self.session.geometry(wid), expected_client_rect(MAIN_TITLE))
        # Due ones only, in file order (the later one due stands first), none selected.
        self.assertEqual(self.tree.list_entries(MAIN_TITLE, TODAY_LIST), ["Groceries", "Dentist"])
        self.assertEqual(self.tree.selected_entries(MAIN_TITLE, TODAY_LIST), [])
        self.assertEqual(self.tree.text(MAIN_TITLE, "Name"), "")
        self.assertEqual(self.tree.text(MAIN_TITLE, "Description"), "")
        self.assertEqual(program.read_ini(), before, "start-up wrote the schedule")
        self.assertTrue(program.decoy_untouched())

    def test_nothing_due_lists_the_earliest_first_in_file_order(self):
        program = self.launch("nothing-due.ini")
        self.assertEqual(self.tree.list_entries(MAIN_TITLE, TODAY_LIST), ["Soon"])

    def test_without_a_file_starts_empty_and_creates_none(self):
        program = self.launch(fixture=None)
        self.assertEqual(self.tree.list_entries(MAIN_TITLE, TODAY_LIST), [])
        program.click(MAIN_TITLE, "View All")
        program.wait_shown(ALL_TITLE)
        self.assertEqual(self.tree.list_entries(ALL_TITLE, ALL_LIST), [])
        # Clicking into the empty lists selects and shows nothing.
        program.click(ALL_TITLE, "Objectives")
        program.click(MAIN_TITLE, "Objectives")
        time.sleep(SETTLE)
        self.assertEqual(self.tree.text(MAIN_TITLE, "Name"), "")
        self.assertIsNone(program.read_ini())

    def test_view_all_shows_the_hidden_window_filled_with_today(self):
        program = self.launch("schedule.ini")
        program.click(MAIN_TITLE, "View All")
        wid = program.wait_shown(ALL_TITLE)
        self.assert_runs(program, [ALL_TITLE, MAIN_TITLE])
        self.shot(program, ALL_TITLE, "all-objectives-window")
        self.assertEqual(self.session.geometry(wid), expected_client_rect(ALL_TITLE))
        self.assertEqual(self.tree.list_entries(ALL_TITLE, ALL_LIST),
                         ["Groceries", "Taxes", "Dentist"])
        self.assertEqual(self.tree.selected_entries(ALL_TITLE, ALL_LIST), [])
        self.assert_date_fields(datetime.date.today())
        self.assertEqual(self.tree.text(ALL_TITLE, "Name"), "")
        self.assertEqual(self.tree.text(ALL_TITLE, "Description"), "")

    def test_windows_are_fixed_size_with_minimise_close_and_their_own_icons(self):
        program = self.launch("schedule.ini")
        program.click(MAIN_TITLE, "View All")
        program.wait_shown(ALL_TITLE)
        icons = {}
        for title in (MAIN_TITLE, ALL_TITLE):
            with self.subTest(window=title):
                wid = program.window(title)
                actions = self.session.atoms(wid, "_NET_WM_ALLOWED_ACTIONS")
                self.assertLessEqual({"_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MINIMIZE",
                                      "_NET_WM_ACTION_MOVE"}, actions)
                self.assertEqual(actions & {"_NET_WM_ACTION_RESIZE",
                                            "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                            "_NET_WM_ACTION_MAXIMIZE_VERT"}, set())
                images = {(w, h): argb for w, h, argb in self.session.icons(wid)}
                self.assertLessEqual({(16, 16), (32, 32)}, set(images))
                icons[title] = images
                for (w, h), argb in images.items():
                    name = "main" if title == MAIN_TITLE else "all"
                    write_png(os.path.join(e2ecase.ARTIFACTS, f"icon-{name}-{w}.png"), w, h, argb)
        self.assertNotEqual(icons[MAIN_TITLE][(32, 32)], icons[ALL_TITLE][(32, 32)])

    def test_selecting_an_entry_shows_its_objective(self):
        program = self.launch("schedule.ini")
        program.select_row(MAIN_TITLE, 0)
        self.tree.wait_text(MAIN_TITLE, "Name", "Groceries")
        self.tree.wait_text(MAIN_TITLE, "Description", "Milk, eggs; bread\nand coffee")
        self.session.key("Down")  # the show step follows the keyboard too
        self.tree.wait_text(MAIN_TITLE, "Name", "Dentist")
        self.tree.wait_text(MAIN_TITLE, "Description", "Call first")

        program.click(MAIN_TITLE, "View All")
        program.wait_shown(ALL_TITLE)
        program.select_row(ALL_TITLE, 1)
        self.tree.wait_text(ALL_TITLE, "Name", "Taxes")
        self.tree.wait_text(ALL_TITLE, "Description", "File the return")
        self.assert_date_fields(datetime.date(2099, 12, 31))
        self.session.key("Up")
        self.tree.wait_text(ALL_TITLE, "Name", "Groceries")
        self.assert_date_fields(datetime.date(2021, 3, 4))

    def test_tab_moves_through_the_tab_order(self):
        cases = {
            MAIN_TITLE: [("list", TODAY_LIST), ("text", "Description"), ("push button", "Done"),
                         ("push button", "Add"), ("push button", "View All"), ("text", "Name"),
                         ("push button", "Set"), ("list", TODAY_LIST)],
            ALL_TITLE: [("list", ALL_LIST), ("combo box", "Month"), ("text", "Day"),
                        ("text", "Year"), ("text", "Name"), ("text", "Description"),
                        ("push button", "Add"), ("push button", "Remove"),
                        ("push button", "Set"), ("list", ALL_LIST)],
        }
        program = self.launch("schedule.ini")
        for title, order in cases.items():
            with self.subTest(window=title):
                self.session.activate(program.window(title))
                self.assertEqual(self.tree.focused(title), order[0], "focus on opening")
                for expected in order[1:]:
                    self.session.key("Tab")
                    time.sleep(0.15)
                    self.assertEqual(self.tree.focused(title), expected)
            if title == MAIN_TITLE:
                # "View All" by keyboard: four Tabs from the list, then Space.
                self.session.key(*["Tab"] * 4, "space")
                program.wait_shown(ALL_TITLE)

    def assert_date_fields(self, date):
        self.assertEqual(self.tree.text(ALL_TITLE, "Day"), str(date.day))
        self.assertEqual(self.tree.text(ALL_TITLE, "Year"), str(date.year))
        self.assertEqual(self.tree.combo_value(ALL_TITLE), MONTHS[date.month - 1])
