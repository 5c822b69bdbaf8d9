#!/usr/bin/python3
"""Starts Debian's Orca with its debug log written line by line.

    orca_launcher.py LOG [orca options]

Orca's own --debug-file opens the log block-buffered, so the last utterances
of a burst can sit in the buffer for as long as Orca stays idle. This opens the
log line-buffered at the level that holds every utterance ("SPEECH OUTPUT")
and every event, then runs /usr/bin/orca as it is.
"""

import os
import runpy
import sys

ORCA = "/usr/bin/orca"

sys.dont_write_bytecode = True
# Orca's own modules, not the test helpers beside this file.
here = os.path.dirname(os.path.abspath(__file__))
sys.path = [p for p in sys.path if os.path.abspath(p or ".") != here]
sys.path.insert(0, "/usr/lib/python3/dist-packages")  # where Orca's own script looks

from orca import debug  # noqa: E402  (after the path is set)

debug.debugLevel = debug.LEVEL_INFO
debug.debugFile = open(sys.argv[1], "w", buffering=1, encoding="utf-8")
sys.argv = [ORCA] + sys.argv[2:]
runpy.run_path(ORCA, run_name="__main__")
