"""Both windows at scale 1.5 and 2, by QT_SCALE_FACTOR and by the X server's Xft.dpi.

The client areas must grow by the factor at their scaled places, and the
controls must sit where the scaled layout puts them: the test types and
clicks at scaled layout positions. Screenshots at 2 go to the artifacts folder
for a look at clipped text.
"""

from e2ecase import E2ECase
from program import ALL_TITLE, MAIN_TITLE, expected_client_rect, objectives

CASES = [
    ("QT_SCALE_FACTOR=1.5", {"QT_SCALE_FACTOR": "1.5"}, None, 1.5),
    ("QT_SCALE_FACTOR=2", {"QT_SCALE_FACTOR": "2"}, None, 2.0),
    ("Xft.dpi 144", {}, 144, 1.5),
    ("Xft.dpi 192", {}, 192, 2.0),
]


class HighDpi(E2ECase):
    accessible = False

    def test_windows_scale_in_proportion(self):
        for case, env, dpi, factor in CASES:
            with self.subTest(case):
                self.session.set_xft_dpi(dpi)
                try:
                    self.check_scaled(case, env, factor)
                finally:
                    self.session.set_xft_dpi(None)

    def check_scaled(self, case, env, factor):
        program = self.launch("schedule.ini", env=env)
        program.scale = factor
        self.assert_rect(program, MAIN_TITLE, factor)
        program.click(MAIN_TITLE, "View All")
        program.wait_shown(ALL_TITLE)
        self.assert_rect(program, ALL_TITLE, factor)

        # Typing and clicking at the scaled places of the controls works.
        before = program.read_ini()
        program.fill(MAIN_TITLE, "ObjectiveName", "Scaled")
        program.click(MAIN_TITLE, "Add")
        program.wait_ini_changed(before)
        self.assertEqual(objectives(program)[-1][0], "Scaled")

        if factor == 2.0:
            tag = "xft-dpi-192" if "dpi" in case else "qt-scale-factor-2"
            self.shot(program, MAIN_TITLE, f"main-window-{tag}")
            # The widest month name, for a look at the narrow drop-down.
            program.click(ALL_TITLE, "whichDay")
            self.session.key("shift+Tab", "Home", *["Down"] * 8)
            self.shot(program, ALL_TITLE, f"all-objectives-window-{tag}")
        program.stop()

    def assert_rect(self, program, title, factor):
        actual = self.session.geometry(program.window(title))
        expected = expected_client_rect(title, factor)
        for name, got, want in zip(("left", "top", "width", "height"), actual, expected):
            self.assertLessEqual(abs(got - want), 1,
                                 f"{title}: client {name} {got}, layout x {factor} gives {want} "
                                 f"(client area {actual}, expected {expected})")
