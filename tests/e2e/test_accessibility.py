"""What a screen reader hears, read over the desktop accessibility bus."""

import datetime

from e2ecase import E2ECase
from harness import wait_for
from program import ALL_TITLE, MAIN_TITLE
from test_lifetime import MONTHS

# (role, accessible name) of every control of each window.
CONTROLS = {
    MAIN_TITLE: [
        ("panel", "Today's Objectives"), ("list", "Today's Objectives"), ("text", "Name"),
        ("text", "Description"), ("push button", "Done"), ("push button", "Add"),
        ("push button", "Set"), ("push button", "View All"),
        ("status bar", ""), ("notification", ""),  # the unseen status line, quiet so far
    ],
    ALL_TITLE: [
        ("panel", "All Objectives"), ("list", "All Objectives"), ("text", "Name"),
        ("text", "Description"), ("text", "Day"), ("text", "Year"),
        ("push button", "Add"), ("push button", "Remove"), ("push button", "Set"),
        ("combo box", "Month"),
        ("status bar", ""), ("notification", ""),
    ],
}
# Parts of composite controls (list entries, scroll bars, the drop-down's popup list).
PARTS = {"list item", "filler", "scroll bar"}


class Accessibility(E2ECase):

    def test_every_control_is_named(self):
        program = self.launch("schedule.ini")
        program.click(MAIN_TITLE, "View All")
        program.wait_shown(ALL_TITLE)
        for title, expected in CONTROLS.items():
            with self.subTest(window=title):
                found = [(role, name) for role, name in self.tree.controls(title)[1:]
                         if role not in PARTS and (role, name) != ("list", "")]
                self.assertEqual(sorted(found, key=str), sorted(expected, key=str))
                self.assertEqual(self.tree.window(title).name, title)
                # Every control that takes the focus says something.
                focusable = self.tree.pyatspi.STATE_FOCUSABLE
                for node in self.tree.walk(self.tree.window(title)):
                    role = node.getRoleName()
                    if node.getState().contains(focusable) and role not in PARTS and (
                            role, node.name) != ("list", ""):
                        self.assertTrue(self.tree.spoken(node), f"silent {node.getRoleName()}")

    def test_month_drop_down_is_named_month_and_says_its_entry(self):
        # Qt on Linux would name a drop-down by its current entry: the program keeps
        # "Month" as its name and gives the entry as its description.
        program = self.launch("schedule.ini")
        program.click(MAIN_TITLE, "View All")
        program.wait_shown(ALL_TITLE)
        today = datetime.date.today()
        combo = self.tree.combo(ALL_TITLE)
        self.assertEqual((combo.name, combo.description), ("Month", MONTHS[today.month - 1]))
        actions = combo.queryAction()
        self.assertIn("ShowMenu", [actions.getName(i) for i in range(actions.nActions)])
        # The entry follows the selected objective (Groceries is due in March), and the
        # name stays; a screen reader that listens is told of the change.
        self.tree.hear("object:property-change:accessible-description",
                       lambda: program.select_row(ALL_TITLE, 0), ("combo box", "Month"))
        self.tree.wait_text(ALL_TITLE, "Name", "Groceries")
        self.tree.wait_combo_value(ALL_TITLE, "March")
        self.assertEqual(self.tree.combo(ALL_TITLE).name, "Month")
        # The keyboard moves the entry too; the focused drop-down says its name.
        self.session.key("Tab")
        wait_for(lambda: self.tree.focused(ALL_TITLE) == ("combo box", "Month"),
                 "the focus on the drop-down named Month")
        self.session.key("Down")
        self.tree.wait_combo_value(ALL_TITLE, "April")

    def test_list_entries_read_as_the_objectives_names(self):
        program = self.launch("same-names.ini")
        # The load made the names unique: Walk, Walk, Walk1 read as Walk, Walk1, Walk11.
        self.tree.wait_list(MAIN_TITLE, "Today's Objectives", ["Walk", "Walk1", "Walk11"])
        program.click(MAIN_TITLE, "View All")
        program.wait_shown(ALL_TITLE)
        self.tree.wait_list(ALL_TITLE, "All Objectives", ["Walk", "Walk1", "Walk11", "Later"])
        # After a command the bus reads the refilled lists.
        program.select_row(ALL_TITLE, 3)
        self.tree.wait_text(ALL_TITLE, "Name", "Later")
        self.assertEqual(self.tree.selected_entries(ALL_TITLE, "All Objectives"), ["Later"])
        before = program.read_ini()
        program.click(ALL_TITLE, "Remove")
        program.wait_ini_changed(before)
        self.tree.wait_list(ALL_TITLE, "All Objectives", ["Walk", "Walk1", "Walk11"])
        self.assertEqual(self.tree.selected_entries(ALL_TITLE, "All Objectives"), [])
