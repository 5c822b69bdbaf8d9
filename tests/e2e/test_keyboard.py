"""The keyboard path a newcomer takes, and the window's tie to its desktop entry.

Tab to the list, Down, Done by keyboard alone; arrow keys on a one-entry
list; Enter on a focused button. The fixture holds Groceries (due), Taxes
(due in 2099) and Dentist (due), in that order.
"""

import os
import time

from e2ecase import E2ECase
from program import MAIN_TITLE, SETTLE, objectives

TODAY_LIST = "Today's Objectives"
ENTRY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                     "io.github.orvane.Orvane.desktop.in")


class Keyboard(E2ECase):

    def test_tab_to_the_list_down_and_done(self):
        program = self.launch("schedule.ini")
        before = program.read_ini()
        # From the name box the tab order goes on to "Set", then to the list.
        program.click(MAIN_TITLE, "ObjectiveName")
        self.session.key("Tab", "Tab")
        time.sleep(0.15)
        self.assertEqual(self.tree.focused(MAIN_TITLE), ("list", TODAY_LIST))
        self.assertEqual(self.tree.selected_entries(MAIN_TITLE, TODAY_LIST), [])
        # The caret waits on the first entry: Down selects the second and shows it.
        self.session.key("Down")
        self.tree.wait_text(MAIN_TITLE, "Name", "Dentist")
        self.tree.wait_text(MAIN_TITLE, "Description", "Call first")
        self.assertEqual(self.tree.selected_entries(MAIN_TITLE, TODAY_LIST), ["Dentist"])
        # Two Tabs on to "Done"; Enter presses it, as Space does.
        self.session.key("Tab", "Tab")
        time.sleep(0.15)
        self.assertEqual(self.tree.focused(MAIN_TITLE), ("push button", "Done"))
        self.session.key("Return")
        program.wait_ini_changed(before)
        self.assertEqual([o[0] for o in objectives(program)], ["Groceries", "Taxes"])
        self.tree.wait_list(MAIN_TITLE, TODAY_LIST, ["Groceries"])
        self.tree.wait_text(MAIN_TITLE, "Name", "")

    def test_arrow_keys_select_the_only_entry(self):
        for key in ("Up", "Home", "Down"):
            with self.subTest(key=key):
                program = self.launch("nothing-due.ini")  # one entry: "Soon"
                self.session.activate(program.window(MAIN_TITLE))
                self.assertEqual(self.tree.focused(MAIN_TITLE), ("list", TODAY_LIST))
                self.session.key(key)
                self.tree.wait_text(MAIN_TITLE, "Name", "Soon")
                self.assertEqual(self.tree.selected_entries(MAIN_TITLE, TODAY_LIST), ["Soon"])
                program.stop()

    def test_enter_in_the_name_box_presses_nothing(self):
        program = self.launch("schedule.ini")
        before = program.read_ini()
        program.fill(MAIN_TITLE, "ObjectiveName", "Typed")
        self.session.key("Return")
        time.sleep(SETTLE)
        self.assertEqual(program.read_ini(), before)
        self.assertEqual(self.tree.text(MAIN_TITLE, "Name"), "Typed")

    def test_window_class_is_the_desktop_entry_startup_class(self):
        program = self.launch("schedule.ini")
        out = self.session.tool("xprop", "-id", hex(program.window(MAIN_TITLE)), "-notype", "WM_CLASS")
        classes = [part.strip().strip('"') for part in out.partition("=")[2].split(",")]
        with open(ENTRY, encoding="utf-8") as entry:
            startup_class = [line.split("=", 1)[1].strip() for line in entry
                             if line.startswith("StartupWMClass=")]
        self.assertEqual(startup_class, ["Orvane"])
        self.assertEqual(classes[-1:], startup_class)
