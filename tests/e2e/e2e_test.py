#!/usr/bin/env python3
"""End-to-end test of the built player, driven from outside as an operator would use it.

It starts an X server of its own (Xvfb), the openbox window manager (so the window gets a real
title bar and close box) and the player with a settings folder of its own and SDL's disk audio
driver, which writes everything the player mixes to a file at the pace of a sound card. It then
presses the mouse at screen points (xdotool), reads screenshots back as pixels (ImageMagick's
import, PPM) and reads the recording, and at last closes the window with its close box.

A second part feeds the user buttons with files that the test makes itself, good and broken:
good ones must play for their length, broken ones must show nothing and leave the player working.

Only the Python standard library is used. Every process started here runs in a process group of
its own and is ended in a finally block; every wait has a deadline.

The parts: harness.py (desktop, processes, recording, player), predicates.py (the window as
seen from outside), made_files.py (the user buttons' sound files), scenarios.py.
"""

import argparse
import os
import shutil
import signal
import sys
import tempfile
import time

from harness import Checks, Desktop, Fatal, Processes, log
from made_files import SoundMaker, make_cases
from scenarios import scenario_bad_input, scenario_main


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--player", required=True)
    parser.add_argument("--make-sound", required=True)
    parser.add_argument("--settings-tool", required=True)
    parser.add_argument("--work-dir", help="kept for inspection; a temporary folder when not given")
    parser.add_argument(
        "--rate", type=int, default=48000, help="sample rate of the player's output device"
    )
    parser.add_argument(
        "--channels", type=int, default=2, help="channels of the player's output device"
    )
    parser.add_argument("--only", choices=("main", "files"), help="run one part only")
    args = parser.parse_args()

    for tool in ("Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "import"):
        if shutil.which(tool) is None:
            print(f"FAIL: {tool} is not installed (scripts/setup.sh installs it)")
            return 1
    args.player, args.make_sound, args.settings_tool = (
        os.path.abspath(p) for p in (args.player, args.make_sound, args.settings_tool)
    )
    for path in (args.player, args.make_sound, args.settings_tool):
        if not os.access(path, os.X_OK):
            print(f"FAIL: {path} is not an executable (build it first)")
            return 1

    if args.work_dir:
        shutil.rmtree(args.work_dir, ignore_errors=True)
        os.makedirs(args.work_dir)
        workdir = os.path.abspath(args.work_dir)
    else:
        workdir = tempfile.mkdtemp(prefix="selvio-e2e-")
    log(f"work folder (logs, recordings): {workdir}")

    checks = Checks()
    procs = Processes(workdir)
    began = time.monotonic()

    def on_signal(signum, _frame):
        raise Fatal(f"stopped by signal {signum}")

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    try:
        desktop = Desktop(procs, workdir)
        desktop.start()
        maker = SoundMaker(args.make_sound, os.path.join(workdir, "sounds"))
        if args.only in (None, "main"):
            scenario_main(args, desktop, procs, checks, workdir, maker)
        if args.only in (None, "files"):
            as_root = os.geteuid() == 0
            cases = make_cases(maker, workdir, as_root)
            if as_root:
                checks.skip(
                    "a file without read permission: running as root, which reads every "
                    "file; a missing file and a dangling link stand in for it"
                )
            # Good and broken mixed, five to a run of the program.
            good = [c for c in cases if c["kind"] == "good"]
            other = [c for c in cases if c["kind"] != "good"]
            ordered = []
            while good or other:
                if good:
                    ordered.append(good.pop(0))
                if other:
                    ordered.append(other.pop(0))
            for number, first in enumerate(range(0, len(ordered), 5), start=1):
                scenario_bad_input(
                    args, desktop, procs, checks, workdir, maker, ordered[first : first + 5], number
                )
    except Fatal as error:
        checks.failures.append(str(error))
        print(f"  FAIL  {error}", flush=True)
    finally:
        # A second signal must not cut the clean-up short; every step of it has its own deadline.
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        procs.end_all()

    seconds = time.monotonic() - began
    log(f"{checks.passed} checks passed, {len(checks.failures)} failed, in {seconds:.0f} s")
    for failure in checks.failures:
        log(f"FAILED: {failure}")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
