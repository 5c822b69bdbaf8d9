"""Regional settings: a file written under US English, used under German and back.

The fixture, as the program writes it under en_US: Concert (20 December 2031,
17:30:05), Rent (4 March 2031, midnight), Dentist (15 January 2020, 09:00, due),
and the record of the form those dates are written in.
"""

import os

import a11y
import e2ecase
from e2ecase import E2ECase
from program import ALL_TITLE, FIXTURES, MAIN_TITLE, Program, objectives

TODAY_LIST = "Today's Objectives"
ALL_LIST = "All Objectives"
GERMAN = {"LANG": "de_DE.UTF-8", "LC_ALL": "de_DE.UTF-8"}
US = {"LANG": "en_US.UTF-8", "LC_ALL": "en_US.UTF-8"}
US_DATES = ["12/20/2031 5:30:05 PM", "3/4/2031", "1/15/2020 9:00:00 AM"]
GERMAN_DATES = ["20.12.2031 17:30:05", "04.03.2031", "15.01.2020 09:00:00"]


def date_form(raw):
    """The DateForm value of the file's Orvane section, or None."""
    section = None
    for line in raw.decode("utf-8").splitlines():
        text = line.strip()
        if text.startswith("[") and text.endswith("]"):
            section = text[1:-1].strip().lower()
        elif section == "orvane" and text.lower().startswith("dateform="):
            return text.partition("=")[2]
    return None


class Regional(E2ECase):

    def launch_on(self, data, env):
        """Starts a fresh copy of the program on a schedule file holding data."""
        program = Program(self.session, e2ecase.ORVANE, None, env=dict(a11y.PROGRAM_ENV, **env))
        self.addCleanup(self._finish, program)
        with open(program.ini, "wb") as f:
            f.write(data)
        program.start()
        self.tree = a11y.Tree(self.session, program.pid)
        return program

    def add(self, program, name):
        before = program.read_ini()
        program.fill(MAIN_TITLE, "ObjectiveName", name)
        program.fill(MAIN_TITLE, "Objective", "typed")
        program.click(MAIN_TITLE, "Add")
        return program.wait_ini_changed(before)

    def test_dates_keep_their_moment_under_german_settings_and_back(self):
        with open(os.path.join(FIXTURES, "written-en-us.ini"), "rb") as f:
            original = f.read()
        german = self.launch_on(original, GERMAN)
        # Only the dentist is due: the 3/4 date is read as 4 March, not 3 April or today.
        self.assertEqual(self.tree.list_entries(MAIN_TITLE, TODAY_LIST), ["Dentist"])
        written = self.add(german, "Under German")
        stored = objectives(german)
        self.assertEqual([o[2] for o in stored[:3]], GERMAN_DATES)
        self.assertEqual(date_form(written), "dd.MM.yyyy|HH:mm:ss")
        german.stop()

        us = self.launch_on(written, US)
        self.tree.wait_list(MAIN_TITLE, TODAY_LIST, ["Dentist", "Under German"])
        self.add(us, "Back home")
        stored = objectives(us)
        self.assertEqual([o[2] for o in stored[:3]], US_DATES)
        self.assertEqual([o[0] for o in stored], ["Concert", "Rent", "Dentist", "Under German", "Back home"])
        us.click(MAIN_TITLE, "View All")
        us.wait_shown(ALL_TITLE)
        self.tree.wait_list(ALL_TITLE, ALL_LIST, ["Concert", "Rent", "Dentist", "Under German", "Back home"])

    def test_a_date_that_cannot_be_read_is_written_back_as_it_was(self):
        # A file from before the record: "12/20/2031" cannot be read as German.
        data = (b"[Schedule]\r\nName1=Concert\r\nObjective1=Tickets\r\nDate1=12/20/2031\r\n")
        german = self.launch_on(data, GERMAN)
        self.assertEqual(self.tree.list_entries(MAIN_TITLE, TODAY_LIST), ["Concert"])
        self.add(german, "New")
        self.assertEqual(objectives(german)[0], ("Concert", "Tickets", "12/20/2031"))
