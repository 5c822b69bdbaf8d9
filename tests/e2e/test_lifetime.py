"""Which windows exist and when the program ends, driven by closes through the
window manager and by the commands that refresh both windows.

States (main window / All Objectives window / mainOpen / allOpen):
S1 shown/hidden/T/F, S2 shown/shown/T/F, S3 shown/none/T/F, S4 shown/shown/T/T,
S5 shown/hidden/T/T, S6 none/shown/F/T, S7 hidden/shown/T/F.
From S5 closing the main window, and from S7 closing the All Objectives window,
would leave only a hidden window; the program ends there.
"""

import datetime
import itertools
import time

from e2ecase import E2ECase
from program import ALL_TITLE, MAIN_TITLE, SETTLE

MAIN_ONLY = [MAIN_TITLE]            # S1, S3, S5
BOTH = [ALL_TITLE, MAIN_TITLE]      # S2, S4
ALL_ONLY = [ALL_TITLE]              # S6, S7
ENDS = "ends"

# Each scenario starts in S1 and lists (event, what is shown afterwards or ENDS).
SCENARIOS = {
    "S1 close main ends, the hidden window goes with it": [
        ("close main", ENDS)],
    "S2 close main ends, the shown window goes with it": [
        ("view all", BOTH), ("close main", ENDS)],
    "S3 close main ends": [
        ("view all", BOTH), ("close all", MAIN_ONLY), ("close main", ENDS)],
    "S3 view all makes S4, whose main can close: S6, then closing All ends": [
        ("view all", BOTH), ("close all", MAIN_ONLY), ("view all", BOTH),
        ("close main", ALL_ONLY), ("close all", ENDS)],
    "S1 and S2 survive refreshes and a second view all": [
        ("main refresh", MAIN_ONLY), ("view all", BOTH), ("main refresh", BOTH),
        ("all refresh", BOTH), ("view all", BOTH), ("close main", ENDS)],
    "S4 survives refreshes; closing All returns to S3 and never ends": [
        ("view all", BOTH), ("close all", MAIN_ONLY), ("view all", BOTH),
        ("main refresh", BOTH), ("all refresh", BOTH), ("view all", BOTH),
        ("close all", MAIN_ONLY), ("close main", ENDS)],
    "S3 main refresh makes S5 (All hidden); view all shows it as S4": [
        ("view all", BOTH), ("close all", MAIN_ONLY), ("main refresh", MAIN_ONLY),
        ("view all", BOTH), ("close main", ALL_ONLY), ("close all", ENDS)],
    "S5 close main leaves only a hidden window: the program ends": [
        ("view all", BOTH), ("close all", MAIN_ONLY), ("main refresh", MAIN_ONLY),
        ("main refresh", MAIN_ONLY), ("close main", ENDS)],
    "S6 all add makes S7 (main hidden); close All leaves only it: ends": [
        ("view all", BOTH), ("close all", MAIN_ONLY), ("view all", BOTH),
        ("close main", ALL_ONLY), ("all refresh", ALL_ONLY), ("all refresh", ALL_ONLY),
        ("close all", ENDS)],
    "S6 remove makes S7": [
        ("view all", BOTH), ("close all", MAIN_ONLY), ("view all", BOTH),
        ("close main", ALL_ONLY), ("all remove", ALL_ONLY), ("close all", ENDS)],
    "S6 set makes S7": [
        ("view all", BOTH), ("close all", MAIN_ONLY), ("view all", BOTH),
        ("close main", ALL_ONLY), ("all set", ALL_ONLY), ("close all", ENDS)],
}

MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August",
          "September", "October", "November", "December"]
ALL_LIST = "All Objectives"


class LifetimeSteps(E2ECase):
    """The events of the state table, done as a user would."""
    names = itertools.count(1)

    def run_event(self, program, event):
        before = program.read_ini()
        if event == "view all":
            program.click(MAIN_TITLE, "View All")
        elif event in ("close main", "close all"):
            title = MAIN_TITLE if event == "close main" else ALL_TITLE
            self.session.close(program.window(title))
            program.wait_gone(title)
        elif event in ("main refresh", "all refresh"):
            title = MAIN_TITLE if event == "main refresh" else ALL_TITLE
            name = f"{event.split()[0].title()} {next(self.names)}"
            program.fill(title, "ObjectiveName", name)
            program.click(title, "Add")
            program.wait_ini_changed(before)
            return name
        elif event in ("all remove", "all set"):
            program.select_row(ALL_TITLE, 0)  # Groceries, due at 17:30: Set moves it to 00:00
            program.click(ALL_TITLE, "Remove" if event == "all remove" else "Set")
            program.wait_ini_changed(before)
        else:
            raise ValueError(event)

    def assert_stays(self, program, shown, where):
        self.assertTrue(program.running(), f"{where}: the program ended:\n{program.log()}")
        program.wait_titles(shown)
        time.sleep(0.3)  # a window that shows up late counts too
        self.assertEqual(program.shown_titles(), sorted(shown), where)
        self.assertTrue(program.running(), f"{where}: the program ended:\n{program.log()}")


class WindowLifetime(LifetimeSteps):
    accessible = False  # the ordinary path: no accessibility bridge in the program

    def test_state_table(self):
        for scenario, steps in SCENARIOS.items():
            with self.subTest(scenario):
                program = self.launch("schedule.ini")
                for n, (event, expected) in enumerate(steps, 1):
                    where = f"step {n} ({event})"
                    self.run_event(program, event)
                    if expected == ENDS:
                        self.assert_ends(program)
                    else:
                        self.assert_stays(program, expected, where)
                program.stop()


class WindowContents(LifetimeSteps):
    """What a window holds when it is shown again, read over the accessibility bus."""

    def test_view_all_on_a_shown_window_keeps_what_was_typed(self):
        program = self.launch("schedule.ini")
        program.click(MAIN_TITLE, "View All")
        program.wait_shown(ALL_TITLE)
        program.fill(ALL_TITLE, "ObjectiveName", "typed, not saved")
        program.fill(ALL_TITLE, "whichDay", "9")
        program.click(MAIN_TITLE, "View All")
        time.sleep(SETTLE)
        self.assertEqual(self.tree.text(ALL_TITLE, "Name"), "typed, not saved")
        self.assertEqual(self.tree.text(ALL_TITLE, "Day"), "9")

    def test_all_window_made_again_holds_its_layout_texts_and_today(self):
        cases = {
            "by view all (S3 to S4)": ["close all", "view all"],
            "hidden by a main refresh (S3 to S5), then shown": ["close all", "main refresh",
                                                                "view all"],
        }
        for case, events in cases.items():
            with self.subTest(case):
                program = self.launch("schedule.ini")
                self.run_event(program, "view all")
                program.wait_shown(ALL_TITLE)
                program.fill(ALL_TITLE, "ObjectiveName", "typed, not saved")
                program.fill(ALL_TITLE, "whichYear", "1999")
                added = [self.run_event(program, event) for event in events]
                program.wait_shown(ALL_TITLE)
                today = datetime.date.today()
                self.assertEqual(self.tree.list_entries(ALL_TITLE, ALL_LIST),
                                 ["Groceries", "Taxes", "Dentist"] + [a for a in added if a])
                self.assertEqual(self.tree.text(ALL_TITLE, "Name"), "")
                self.assertEqual(self.tree.text(ALL_TITLE, "Description"), "")
                self.assertEqual(self.tree.text(ALL_TITLE, "Day"), str(today.day))
                self.assertEqual(self.tree.text(ALL_TITLE, "Year"), str(today.year))
                self.assertEqual(self.tree.combo_value(ALL_TITLE), MONTHS[today.month - 1])
                program.stop()
