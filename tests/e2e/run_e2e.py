#!/usr/bin/python3
"""Runs one suite of the end-to-end tests against a built program.

    /usr/bin/python3 tests/e2e/run_e2e.py --orvane build/src/orvane \
        --artifacts build/e2e-screenshots startup [lifetime commands hidpi accessibility]

Each suite is the module test_<suite>.py beside this file. The runner puts
itself inside a private session bus (dbus-run-session) so the program and the
accessibility reads never touch the caller's desktop.
"""

import argparse
import os
import shutil
import sys
import unittest

sys.dont_write_bytecode = True  # keep the source folder clean

HERE = os.path.dirname(os.path.abspath(__file__))
PRIVATE_BUS_MARK = "ORVANE_E2E_PRIVATE_BUS"

# The tools the harness drives, and the Debian packages that bring them.
TOOLS = {
    "Xvfb": "xvfb", "openbox": "openbox", "xdotool": "xdotool", "wmctrl": "wmctrl",
    "xwininfo": "x11-utils", "xprop": "x11-utils", "import": "imagemagick",
    "dbus-run-session": "dbus-daemon", "/usr/libexec/at-spi-bus-launcher": "at-spi2-core",
}


def missing_tools():
    missing = {pkg for tool, pkg in TOOLS.items() if not shutil.which(tool)}
    try:
        import gi  # noqa: F401  (python3-pyatspi depends on it)
        import importlib.util
        if importlib.util.find_spec("pyatspi") is None:
            missing.add("python3-pyatspi")
    except ImportError:
        missing.add("python3-pyatspi")
    return sorted(missing)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--orvane", required=True, help="the built program")
    parser.add_argument("--artifacts", required=True, help="folder for the screenshots")
    parser.add_argument("suites", nargs="+", help="startup, lifetime, commands, hidpi, accessibility, keyboard, filesafety, screen_reader")
    parser.add_argument("-k", dest="patterns", action="append", default=None,
                        help="only tests whose name holds this text")
    args = parser.parse_args()

    missing = missing_tools()
    if missing:
        sys.exit("the end-to-end tests need these Debian packages: " + " ".join(missing))

    if os.environ.get(PRIVATE_BUS_MARK) != "1":
        env = dict(os.environ, **{PRIVATE_BUS_MARK: "1"})
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        os.execvpe("dbus-run-session", ["dbus-run-session", "--", sys.executable, *sys.argv], env)

    sys.path.insert(0, HERE)
    import e2ecase
    e2ecase.ORVANE = os.path.abspath(args.orvane)
    e2ecase.ARTIFACTS = os.path.abspath(args.artifacts)
    os.makedirs(e2ecase.ARTIFACTS, exist_ok=True)
    if not os.access(e2ecase.ORVANE, os.X_OK):
        sys.exit(f"no program at {e2ecase.ORVANE}")

    loader = unittest.TestLoader()
    if args.patterns:
        loader.testNamePatterns = [f"*{p}*" for p in args.patterns]
    suite = unittest.TestSuite(loader.loadTestsFromName(f"test_{name}") for name in args.suites)
    try:
        result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    finally:
        e2ecase.stop_session()
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
