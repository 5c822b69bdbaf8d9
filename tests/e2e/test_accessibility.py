"""What a screen reader hears, read over the desktop accessibility bus."""

from e2ecase import E2ECase
from program import ALL_TITLE, MAIN_TITLE

# (role, accessible name) of every control of each window; a drop-down is named by
# its current entry, so it stands here by its role alone.
CONTROLS = {
    MAIN_TITLE: [
        ("panel", "Today's Objectives"), ("list", "Today's Objectives"), ("text", "Name"),
        ("text", "Description"), ("push button", "Done"), ("push button", "Add"),
        ("push button", "Set"), ("push button", "View All"),
    ],
    ALL_TITLE: [
        ("panel", "All Objectives"), ("list", "All Objectives"), ("text", "Name"),
        ("text", "Description"), ("text", "Day"), ("text", "Year"),
        ("push button", "Add"), ("push button", "Remove"), ("push button", "Set"),
        ("combo box", None),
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
                found = [(role, None if role == "combo box" else name)
                         for role, name in self.tree.controls(title)[1:]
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
        # Qt on Linux names a drop-down by its current entry; "Month" must still be
        # said, as its name, its description or the name of a label for it.
        combo = self.tree.combo(ALL_TITLE)
        self.assertIn("Month", self.tree.spoken(combo),
                      f"the month drop-down says only {self.tree.spoken(combo)}")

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
