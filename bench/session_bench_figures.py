#!/usr/bin/env python3
"""Times a detection session's steps over a generated tree: scan, clean (the automatic selection,
one copy of each duplicated file) and put back, each a run of quorin-session-bench.

    session_bench_figures.py BENCH [--files N] [--copies N] [--option trash|hardlink|folder|delete] [--work DIR]

The tree holds N files of 64 B to 4 KiB, COPIES of them being "NAME copy" duplicates of others
(default 100000 files, 20000 copies). HOME and the XDG folders point below the work folder, so the
home trash is on the tree's filesystem. Prints, per step, the wall time seen from outside, the
bench's own time and its peak resident size, and what the step reported.
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from session_kill_check import make_tree, Run  # noqa: E402

STEP_LINE = re.compile(rb"quorin-session-bench: (\w+): ([0-9.]+) s, peak RSS ([0-9.]+) MiB")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bench")
    parser.add_argument("--files", type=int, default=100000)
    parser.add_argument("--copies", type=int, default=20000)
    parser.add_argument("--option", choices=["trash", "hardlink", "folder", "delete"], default="trash")
    parser.add_argument("--work", default=os.environ.get("QUORIN_TEST_TMP"))
    arguments = parser.parse_args()
    work = os.fsencode(os.path.realpath(tempfile.mkdtemp(prefix="session-figures-", dir=arguments.work)))
    try:
        run = Run(arguments.bench, work, arguments.option, random.Random(1), checker=None)
        root, state = work + b"/tree", work + b"/state"
        start = time.monotonic()
        # The copies are part of the file count.
        make_tree(root, arguments.files - arguments.copies, arguments.copies, random.Random(1))
        print(f"tree: {arguments.files} files, {arguments.copies} copies, made in {time.monotonic() - start:.1f} s")
        steps = ["scan", "clean"] + ([] if arguments.option == "delete" else ["putback"])
        print(f"{'step':8} {'wall s':>8} {'own s':>8} {'peak RSS MiB':>13}  reported")
        for step in steps:
            start = time.monotonic()
            rc, _, err = run.run(run.command(state, step, root))
            wall = time.monotonic() - start
            timing = STEP_LINE.search(err)
            reported = [line for line in err.split(b"\n") if line.startswith(b"quorin-session-bench: " + step.encode() + b": ")
                        and not STEP_LINE.match(line)]
            own, rss = (float(timing.group(2)), float(timing.group(3))) if timing else (float("nan"), float("nan"))
            text = b"; ".join(line.split(b": ", 2)[2] for line in reported).decode(errors="replace")
            print(f"{step:8} {wall:8.2f} {own:8.2f} {rss:13.1f}  {text}")
            if rc != 0:
                sys.exit(f"{step} failed ({rc}): {err.decode(errors='replace')[-2000:]}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
