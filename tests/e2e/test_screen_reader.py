"""What Debian's Orca says while a user Tabs through both windows and the lists."""

import datetime

import screen_reader
from e2ecase import E2ECase
from program import ALL_TITLE, MAIN_TITLE, numbered
from test_lifetime import MONTHS

MAIN_LIST = ["Today's Objectives.", "List with 2 items."]
ALL_LIST = ["All Objectives.", "List with 3 items."]


def main_tour(name, description):
    """Tab once round the main window from its list: (key, what Orca says)."""
    return [
        ("Tab", ["Description text."] + description),
        ("Tab", ["Done push button."]),
        ("Tab", ["Add push button."]),
        ("Tab", ["View All push button."]),
        ("Tab", ["Name text."] + name),
        ("Tab", ["Set push button."]),
    ]


def all_tour(month, day, year, name, description):
    """Tab once round the All Objectives window from its list."""
    return [
        ("Tab", ["Month combo box.", f"{month}."]),
        ("Tab", ["Day text.", f"{day} selected."]),
        ("Tab", ["Year text.", f"{year} selected."]),
        ("Tab", ["Name text."] + name),
        ("Tab", ["Description text."] + description),
        ("Tab", ["Add push button."]),
        ("Tab", ["Remove push button."]),
        ("Tab", ["Set push button."]),
    ]


class ScreenReader(E2ECase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.reader = screen_reader.Reader(cls.session).start()

    @classmethod
    def tearDownClass(cls):
        cls.reader.stop()
        super().tearDownClass()

    def start(self, fixture):
        """The program beside fixture, its main window active; returns what Orca said."""
        program = self.launch(fixture)
        self.session.activate(program.window(MAIN_TITLE))
        return program, self.reader.heard()

    def assert_says(self, said, expected, context):
        # Orca names the frame too when the focus enters it from outside: that
        # is the reader's own context, not what the control says.
        spoken = [s for s in said if not s.endswith(" panel.")]
        self.assertEqual(spoken, expected, f"{context}; Orca said {said}")

    def walk(self, steps):
        """Presses each key and checks what Orca says about it; reports every step that
        differs, not only the first."""
        for n, (key, expected) in enumerate(steps):
            with self.subTest(step=n, key=key, expected=expected):
                said = self.reader.press(key, first=screen_reader.KEY_TIMEOUT if expected else 1.5)
                self.assert_says(said, expected, f"after {key} (step {n})")

    def test_main_window_controls_on_first_and_later_visits(self):
        _, said = self.start("spoken.ini")
        with self.subTest("the window opens on its list"):
            # The entry under the list's caret is read too.
            self.assertEqual(said[0], "Orvane 1.0.", said)
            self.assert_says(said[1:], MAIN_LIST + ["Groceries."], "the window opened")
        self.walk(
            main_tour(name=[], description=[])  # first visits, both boxes empty
            + [("Tab", MAIN_LIST + ["Groceries."]),
               ("Down", ["Dentist."])]  # selects Dentist: both boxes filled
            + main_tour(name=["Dentist selected."], description=["Call first."])
            + [("Tab", MAIN_LIST + ["Dentist."]),
               ("Up", ["Groceries."])]
            + main_tour(name=["Groceries selected."], description=["Milk and eggs."])
            + [("Tab", MAIN_LIST + ["Groceries."])])

    def test_all_objectives_controls_on_first_and_later_visits(self):
        program, _ = self.start("spoken.ini")
        today = datetime.date.today()
        self.walk([
            ("Tab", ["Description text."]), ("Tab", ["Done push button."]),
            ("Tab", ["Add push button."]), ("Tab", ["View All push button."])])
        said = self.reader.press("space")
        with self.subTest("View All shows the window"):
            self.assertEqual(said[:1], ["All Objectives."], said)
            self.assert_says(said[1:], ALL_LIST + ["Groceries."], "the window shown")
        self.walk(
            # first visits: today's date, empty name and description
            all_tour(MONTHS[today.month - 1], today.day, today.year, name=[], description=[])
            + [("Tab", ALL_LIST + ["Groceries."]),
               ("Down", ["Taxes."]), ("Down", ["Dentist."])]
            + all_tour("January", 15, 2020, name=["Dentist selected."],
                       description=["Call first."])
            + [("Tab", ALL_LIST + ["Dentist."]),
               ("Home", ["Groceries."])]
            # a one-digit day is read whole too
            + all_tour("March", 2, 2021, name=["Groceries selected."],
                       description=["Milk and eggs."])
            + [("Tab", ALL_LIST + ["Groceries."]),
               ("shift+Tab", ["Set push button."]),
               ("shift+Tab", ["Remove push button."])])
        self.assertTrue(program.running())

    def go(self, *keys):
        """Presses keys on the way to the next check, whatever Orca says about them."""
        for key in keys:
            self.reader.press(key)

    def type(self, text):
        self.session.type(text)
        self.reader.heard()

    def test_main_window_commands_are_confirmed(self):
        # Each command is confirmed in this window alone; the focus stays on the
        # pressed button, and nothing is read from the hidden All Objectives window.
        program, _ = self.start("spoken.ini")
        self.go("Tab", "Tab", "Tab", "Tab", "Tab")  # the name box
        self.type("Bread")
        self.go("shift+Tab", "shift+Tab")  # Add
        self.walk([("space", ["Added Bread."])])
        self.go("Tab", "Tab", "Tab")  # the list, now Groceries, Dentist, Bread
        self.walk([("Tab", MAIN_LIST[:1] + ["List with 3 items.", "Groceries."]),
                   ("Down", ["Dentist."]),
                   ("Tab", ["Description text.", "Call first."]),
                   ("Tab", ["Done push button."]),
                   ("space", ["Dentist done."])])
        self.go("Tab", "Tab", "Tab", "Tab")  # Set
        self.walk([("Tab", MAIN_LIST + ["Groceries."]), ("Down", ["Bread."])])
        self.go("Tab", "Tab", "Tab", "Tab", "Tab")  # the name box, its text selected
        self.type("Rye bread")
        self.walk([("Tab", ["Set push button."]),
                   ("space", ["Rye bread set."])])
        self.assertEqual(numbered(program.schedule(), "Name"), ["Groceries", "Taxes", "Rye bread"])

    def test_all_objectives_commands_and_month_keys(self):
        program, _ = self.start("spoken.ini")
        self.go("Tab", "Tab", "Tab", "Tab", "space")  # View All
        month = datetime.date.today().month
        # A key that changes the month is followed by the month's name; one that
        # leaves it (End on December) by nothing.
        self.walk([("Tab", ["Month combo box.", f"{MONTHS[month - 1]}."]),
                   ("End", [] if month == 12 else ["December."]),
                   ("End", []),
                   ("Home", ["January."]), ("Down", ["February."]),
                   ("End", ["December."]), ("Up", ["November."])])
        self.go("Tab", "Tab", "Tab")  # the name box
        self.type("Milk")
        self.go("Tab")
        self.walk([("Tab", ["Add push button."]), ("space", ["Added Milk."])])
        self.go("Tab", "Tab")  # the list: Groceries, Taxes, Dentist, Milk
        self.walk([("Tab", ALL_LIST[:1] + ["List with 4 items.", "Groceries."]),
                   ("Down", ["Taxes."])])
        self.go(*["Tab"] * 7)  # Remove
        self.walk([("space", ["Removed Taxes."])])
        self.go("Tab", "Tab")  # the list: Groceries, Dentist, Milk
        self.walk([("Down", ["Dentist."])])
        self.go("Tab", "Tab", "Tab", "Tab")  # the name box
        self.type("Doctor")
        self.go("Tab", "Tab", "Tab")
        self.walk([("Tab", ["Set push button."]), ("space", ["Doctor set."])])
        self.assertEqual(numbered(program.schedule(), "Name"), ["Groceries", "Doctor", "Milk"])

    def test_empty_lists(self):
        _, said = self.start(None)
        with self.subTest("the window opens on its empty list"):
            # A list without entries is read by its name and role alone (Orca's wording).
            self.assert_says(said, ["Orvane 1.0.", "Today's Objectives.", "list."], "opened")
        self.walk(main_tour(name=[], description=[])
                  + [("Tab", ["Today's Objectives.", "list."])])
