#!/usr/bin/env python3
"""Smoke test of quorin-session-bench: the refusals of bad arguments and of steps the session
cannot take, a name that is not UTF-8 through scan, clean, status and put back, and a short run of
the kill check (each step killed at random points and run again).

    session_bench_smoke.py PATH/TO/quorin-session-bench
"""

import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scan_vs_peers import import_path_text  # noqa: E402

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f"FAILED: {what}", file=sys.stderr)
    return condition


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main(binary):
    parent = os.environ.get("QUORIN_TEST_TMP")
    if parent:
        os.makedirs(parent, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=parent) as temp:
        base = os.fsencode(os.path.realpath(temp))
        home = base + b"/home"
        env = dict(os.environ, HOME=os.fsdecode(home), XDG_DATA_HOME=os.fsdecode(home + b"/.local/share"),
                   XDG_CONFIG_HOME=os.fsdecode(home + b"/.config"), XDG_CACHE_HOME=os.fsdecode(home + b"/.cache"),
                   XDG_STATE_HOME=os.fsdecode(home + b"/.local/state"))

        def run(*arguments):
            return subprocess.run([binary, *arguments], capture_output=True, env=env)

        state = base + b"/state"
        tree = base + b"/tree"
        name = b"\xff\xfe photo.jpg"
        write(tree + b"/a/" + name, b"p" * 5000)
        write(tree + b"/b/\xff\xfe photo copy.jpg", b"p" * 5000)
        write(tree + b"/a/own.txt", b"a" * 300)
        write(tree + b"/b/own.txt", b"b" * 300)

        # Bad arguments: a message and exit status 2, and no state folder made.
        for arguments in ([], ["scan", tree], ["--state", state], ["--state", state, "bogus"],
                          ["--state", state, "scan"], ["--state", state, "clean"],
                          ["--state", state, "clean", "--option", "shred"],
                          ["--state", state, "clean", "--option", "folder:" + os.fsdecode(base) + "/no-such-folder"],
                          ["--state", state, "status", "--option", "trash"],
                          ["--state", state, "status", "--min-size", "0"],
                          ["--state", state, "scan", "--min-size", "12kb", tree],
                          ["--state", state, "putback", "extra"],
                          ["--state", state, "--bogus", "status"]):
            done = run(*arguments)
            check(done.returncode == 2 and done.stderr.startswith(b"quorin-session-bench: "),
                  f"{arguments} is refused with status 2: {done.returncode} {done.stderr!r}")
            check(not os.path.exists(state), f"{arguments} makes no state folder")
        done = run("--state", state, "scan", base + b"/no-such-folder")
        check(done.returncode == 2 and b"no-such-folder" in done.stderr, f"a missing folder is named: {done.stderr!r}")

        # Steps without a scan fail with a message.
        for step in (["status"], ["clean", "--option", "trash"], ["putback"]):
            done = run("--state", state, *step)
            check(done.returncode == 1 and b"cannot restore the session" in done.stderr,
                  f"{step} without a scan fails: {done.returncode} {done.stderr!r}")

        done = run("--state", state, "scan", "--min-size", "0", tree)
        check(done.returncode == 0 and b"1 groups, 2 copies, 1 selected" in done.stderr, f"the scan finds the pair: {done.stderr!r}")
        done = run("--state", state, "clean", "--option", "trash")
        check(done.returncode == 0 and b"1 removed, 0 failed" in done.stderr, f"the clean removes the copy: {done.stderr!r}")
        done = run("--state", state, "status")
        if check(done.returncode == 0, f"status succeeds: {done.stderr!r}"):
            status = json.loads(done.stdout)
            check([import_path_text(location) for location in status["locations"]] == [tree], f"locations {status['locations']}")
            copies = {import_path_text(copy["path"]): copy for group in status["groups"] for copy in group["copies"]}
            check(set(copies) == {tree + b"/a/" + name, tree + b"/b/\xff\xfe photo copy.jpg"}, f"paths kept as bytes: {set(copies)}")
            removed = copies.get(tree + b"/b/\xff\xfe photo copy.jpg", {})
            check(removed.get("state") == "cleaned" and [a["kind"] for a in removed.get("actions", [])] == ["CleaningMovedToTrashAction"],
                  f"the copy is recorded as moved to the Trash: {removed}")
            destination = import_path_text(removed.get("actions", [{}])[0].get("destination", ""))
            check(destination.startswith(home + b"/.local/share/Trash/files/") and os.path.isfile(destination),
                  f"the copy is in the home trash: {destination!r}")
        # A second clean finds nothing left to remove.
        done = run("--state", state, "clean", "--option", "trash")
        check(done.returncode == 0 and b"0 removed, 0 failed" in done.stderr, f"a second clean removes nothing: {done.stderr!r}")
        done = run("--state", state, "putback")
        check(done.returncode == 0 and b"1 put back, 0 failed" in done.stderr, f"the copy is put back: {done.stderr!r}")
        check(os.path.isfile(tree + b"/b/\xff\xfe photo copy.jpg"), "the copy is back in place")
        check(os.listdir(home + b"/.local/share/Trash/files") == [] and os.listdir(home + b"/.local/share/Trash/info") == [],
              "the trash holds nothing of it")

    # Each step killed at random points and run again; a few rounds on a small tree.
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "session_kill_check.py")
    done = subprocess.run([sys.executable, script, binary, "--kills", "2", "--files", "60", "--copies", "20"])
    check(done.returncode == 0, "the kill check passes")

    if failures:
        sys.exit(f"{len(failures)} check(s) failed")
    print("quorin-session-bench smoke test passed")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
