#!/usr/bin/env python3
"""Kills each step of a detection session with SIGKILL at random points and runs it again, then
checks that nothing was lost and that the session's status agrees with the disk.

    session_kill_check.py BENCH [--files N] [--copies N] [--kills K] [--option trash|hardlink|folder|delete]
                          [--folder-on DIR] [--seed S] [--work DIR] [--keep]

BENCH is quorin-session-bench. Each of the K rounds generates a fresh tree (N unique files, and a
"NAME copy" of N of them that the automatic selection picks), then for scan, clean and put back in
turn: runs the step and kills it, checks that every file's content is still somewhere (in place,
in a trash or in the chosen folder) and that every trashed item has its info file, then (for clean
and put back) reads the status before anything runs again, as a launch after a crash would show
it, and checks it against the disk: every copy recorded as cleaned has its recorded actions on
disk, every copy recorded as untouched is in place and unchanged with no trash record naming it.
The bench writes its state as not to be restored while a clean or a put back runs, so the status
comes from a launch without a saved session. The step is then run again to its end and the status
checked against the disk:
- after the scan: one group per copy, every copy untouched and in place;
- after the clean: every selected copy cleaned, each recorded action found on disk (a trashed copy
  in a trash with an info file naming its path, a moved copy in the folder, a hard link in place
  of the copy), every other copy untouched and unchanged;
- after the put back (not for "delete"): the tree exactly as generated, no trace of it in the trash.
A permanent removal leaves no record on disk: a copy a killed clean deleted before its note was
saved is recorded as removed by the launch that follows (the status shows it removed, never
untouched or failed).
A clean or a put back is killed at one of its calls that change a file (QUORIN_SESSION_BENCH_KILL_AT),
drawn up to the number of such calls of the longest full run seen of that step; before a full run
of the step was seen, up to the number of copies (each takes at least one such call). The scan is
killed at a random moment up to the longest full run seen. HOME and the XDG folders point below the
work folder, on the tree's filesystem, so the home trash is the trash used. The destination of
"folder" is on another file system than the tree when one can be written (--folder-on, else the
first of /dev/shm, $XDG_RUNTIME_DIR and /tmp on another device), so each move there is a copy.
Exit status 0 when every check held.
"""

import argparse
import hashlib
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scan_vs_peers import import_path_text  # noqa: E402


class Checker:
    def __init__(self):
        self.failures = []

    def check(self, condition, what):
        if not condition:
            self.failures.append(what)
            print(f"FAILED: {what}", file=sys.stderr)
        return condition


def content_hash(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def files_below(root):
    """Every regular file below root (bytes paths), with its content hash."""
    found = {}
    if not os.path.isdir(root):
        return found
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                found[path] = content_hash(path)
    return found


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_tree(root, files, copies, rng):
    """N unique files in a few folders and a "NAME copy" beside a copy of `copies` of them, in
    folders of their own; every folder also holds a file of its own so no two folders match."""
    for index in range(files):
        folder = root + b"/originals/%d" % (index % 20)
        write(folder + b"/file-%d.dat" % index, rng.randbytes(rng.randint(64, 4096)))
    for index in rng.sample(range(files), min(copies, files)):
        source = root + b"/originals/%d/file-%d.dat" % (index % 20, index)
        with open(source, "rb") as f:
            write(root + b"/copies/%d/file-%d copy.dat" % (index % 10, index), f.read())
    # A name that is not UTF-8, and its copy.
    data = rng.randbytes(3000)
    write(root + b"/originals/\xff\xfe name.dat", data)
    write(root + b"/copies/\xff\xfe name copy.dat", data)
    for folder, _, _ in os.walk(root):
        write(folder + b"/own-" + os.path.basename(folder) + b".txt", rng.randbytes(100) + folder)
    return files_below(root)


class Trash:
    """The home trash the bench uses: items in "files", their records in "info"."""

    def __init__(self, folder):
        self.files = os.path.join(folder, b"Trash", b"files")
        self.info = os.path.join(folder, b"Trash", b"info")

    def info_path(self, item):
        return os.path.join(self.info, os.path.basename(item) + b".trashinfo")

    @staticmethod
    def original_path(info_file):
        with open(info_file, "rb") as f:
            for line in f.read().split(b"\n"):
                if line.startswith(b"Path="):
                    return urllib.parse.unquote_to_bytes(line[5:])
        return None

    def items(self):
        return [os.path.join(self.files, name) for name in os.listdir(self.files)] if os.path.isdir(self.files) else []

    def records(self):
        """Original path -> info files naming it."""
        found = {}
        if os.path.isdir(self.info):
            for name in os.listdir(self.info):
                path = os.path.join(self.info, name)
                found.setdefault(self.original_path(path), []).append(path)
        return found


class Run:
    def __init__(self, bench, work, option, rng, checker, folder=None):
        self.bench, self.option, self.rng, self.c = bench, option, rng, checker
        home = os.path.join(work, b"home")
        self.env = dict(os.environ, HOME=os.fsdecode(home), XDG_DATA_HOME=os.fsdecode(home + b"/.local/share"),
                        XDG_CONFIG_HOME=os.fsdecode(home + b"/.config"), XDG_CACHE_HOME=os.fsdecode(home + b"/.cache"),
                        XDG_STATE_HOME=os.fsdecode(home + b"/.local/state"))
        self.trash = Trash(home + b"/.local/share")
        self.folder = folder if folder else os.path.join(work, b"removed")  # the destination of "folder"
        os.makedirs(self.folder, exist_ok=True)
        self.longest = {}  # step -> longest full run seen, seconds
        self.changes = {}  # step -> most calls changing a file in a full run seen
        self.kills = 0
        self.step_kills = 0

    def command(self, state, step, root):
        base = [self.bench, "--state", state, step]
        if step == "scan":
            return base + ["--min-size", "0", root]
        if step == "clean":
            option = "folder:" + os.fsdecode(self.folder) if self.option == "folder" else self.option
            return base + ["--option", option]
        return base

    def run(self, arguments, kill_after=None, kill_at_change=None):
        env = self.env if kill_at_change is None else dict(self.env, QUORIN_SESSION_BENCH_KILL_AT=str(kill_at_change))
        process = subprocess.Popen(arguments, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if kill_at_change is not None:
            out, err = process.communicate()
            if process.returncode == -signal.SIGKILL:
                self.kills += 1
                self.step_kills += 1
            return process.returncode, out, err
        if kill_after is None:
            out, err = process.communicate()
            return process.returncode, out, err
        try:
            out, err = process.communicate(timeout=kill_after)
            return process.returncode, out, err
        except subprocess.TimeoutExpired:
            process.send_signal(signal.SIGKILL)
            out, err = process.communicate()
            self.kills += 1
            return process.returncode, out, err

    def killed_then_full(self, state, step, root, copies):
        """The step killed at one of its file changes (the scan at a random moment), then run to its end."""
        if step != "scan":
            # Before a full run was seen: each copy (and the one of the name that is not UTF-8)
            # takes at least one file change.
            most = self.changes.get(step) or copies + 1
            self.run(self.command(state, step, root), kill_at_change=self.rng.randint(1, most))
        else:
            window = self.longest.get(step, self.longest.get("scan", 2.0))
            self.run(self.command(state, step, root), kill_after=self.rng.uniform(0.0, window * 1.2))
        yield "killed"
        start = time.monotonic()
        rc, _, err = self.run(self.command(state, step, root))
        self.longest[step] = max(self.longest.get(step, 0.0), time.monotonic() - start)
        if step != "scan":
            for line in err.split(b"\n"):
                if line.startswith(b"quorin-session-bench: file changes: "):
                    self.changes[step] = max(self.changes.get(step, 0), int(line.rsplit(b" ", 1)[1]))
        self.c.check(rc == 0, f"{step} run again after a kill succeeds: {err.decode(errors='replace')[-2000:]}")
        yield "done"

    def status(self, state):
        rc, out, err = self.run([self.bench, "--state", state, "status"])
        if not self.c.check(rc == 0, f"status succeeds: {err.decode(errors='replace')[-2000:]}"):
            return None
        return json.loads(out)

    # --- checks

    def nothing_lost(self, inventory, when):
        present = set()
        for place in (self.tree_root, self.trash.files, self.folder):
            present.update(files_below(place).values())
        lost = [path for path, digest in inventory.items() if digest not in present]
        self.c.check(not lost, f"{when}: no content lost, missing {lost[:5]}")

    def trash_items_recorded(self, when):
        records = {path for paths in self.trash.records().values() for path in paths}
        for item in self.trash.items():
            self.c.check(self.trash.info_path(item) in records, f"{when}: trashed {item!r} has its info file")

    def no_lone_records_below(self, root, when):
        for original, infos in self.trash.records().items():
            if original and original.startswith(root + b"/"):
                for info in infos:
                    item = os.path.join(self.trash.files, os.path.basename(info)[: -len(b".trashinfo")])
                    self.c.check(os.path.lexists(item), f"{when}: info file {info!r} has its item")

    def after_scan(self, status, inventory, copies):
        groups = status["groups"]
        self.c.check(len(groups) == copies + 1, f"scan: {len(groups)} groups for {copies + 1} copies")
        for group in groups:
            selected = [copy for copy in group["copies"] if copy["selected"]]
            self.c.check(len(selected) == 1 and b" copy" in import_path_text(selected[0]["path"]),
                         f"scan: the automatic selection picks the copy: {group}")
            for copy in group["copies"]:
                path = import_path_text(copy["path"])
                self.c.check(copy["state"] == "untouched" and inventory.get(path) is not None, f"scan: {copy} untouched, in place")

    def after_clean(self, status, inventory):
        for group in status["groups"]:
            kept = [import_path_text(c["path"]) for c in group["copies"] if c["state"] == "untouched"]
            self.c.check(kept and all(os.path.isfile(p) for p in kept), f"clean: a kept copy stands in {group}")
            for copy in group["copies"]:
                path = import_path_text(copy["path"])
                if not copy["selected"]:
                    self.c.check(copy["state"] == "untouched" and os.path.isfile(path) and content_hash(path) == inventory[path],
                                 f"clean: unselected {path!r} untouched and unchanged")
                    continue
                if not self.c.check(copy["state"] == "cleaned", f"clean: selected {path!r} cleaned: {copy}"):
                    continue
                self.check_actions(path, copy.get("actions", []), inventory[path])

    def check_actions(self, path, actions, digest, when="clean"):
        kinds = [action["kind"] for action in actions]
        linked = "CleaningReplacedWithHardlinkAction" in kinds
        self.c.check(os.path.lexists(path) == linked, f"{when}: {path!r} is {'a hard link' if linked else 'gone'}: {kinds}")
        for action in actions:
            destination = import_path_text(action.get("destination", ""))
            if action["kind"] in ("CleaningMovedToTrashAction", "CleaningMovedAction"):
                self.c.check(os.path.isfile(destination) and content_hash(destination) == digest,
                             f"{when}: {path!r} is at {destination!r}")
            if action["kind"] == "CleaningMovedToTrashAction":
                info = self.trash.info_path(destination)
                self.c.check(os.path.dirname(destination) == self.trash.files and os.path.isfile(info) and
                             Trash.original_path(info) == path, f"{when}: {destination!r} has an info file naming {path!r}")
            if action["kind"] == "CleaningReplacedWithHardlinkAction":
                same = os.path.exists(path) and os.path.exists(destination) and os.stat(path).st_ino == os.stat(destination).st_ino
                self.c.check(same and content_hash(path) == digest, f"{when}: {path!r} is a hard link to {destination!r}")
        if self.option == "delete":
            self.c.check(kinds == ["CleaningRemovedAction"], f"{when}: {path!r} removed: {kinds}")

    def after_kill(self, status, inventory, step):
        """The status a launch shows after a kill agrees with the disk."""
        records = self.trash.records()
        for group in status["groups"]:
            for copy in group["copies"]:
                path = import_path_text(copy["path"])
                when = f"{step} killed, status before a run again"
                if copy["state"] == "cleaned":
                    self.check_actions(path, copy.get("actions", []), inventory[path], when)
                elif copy["state"] == "untouched":
                    self.c.check(os.path.isfile(path) and content_hash(path) == inventory[path], f"{when}: untouched {path!r} in place")
                    self.c.check(path not in records, f"{when}: untouched {path!r} has no trash record: {records.get(path)}")
                else:
                    self.c.check(copy["state"] == "failed" and os.path.isfile(path), f"{when}: {copy} in place")

    def after_put_back(self, status, inventory, root):
        for group in status["groups"]:
            for copy in group["copies"]:
                self.c.check(copy["state"] == "untouched", f"put back: {copy} untouched")
        now = files_below(root)
        self.c.check(now == inventory, f"put back: the tree is as generated; differs at "
                     f"{sorted(set(now.items()) ^ set(inventory.items()))[:5]}")
        for original in self.trash.records():
            self.c.check(not (original or b"").startswith(root + b"/"), f"put back: no record of {original!r} left in the trash")

    # --- one round

    def round(self, number, files, copies):
        root = os.path.join(self.work_trees, b"round-%d" % number)
        self.tree_root = root
        state = os.path.join(self.work_trees, b"state-%d" % number)
        inventory = make_tree(root, files, copies, self.rng)
        steps = ["scan", "clean"] + ([] if self.option == "delete" else ["putback"])
        for step in steps:
            for phase in self.killed_then_full(state, step, root, copies):
                when = f"round {number}, {step} {phase}"
                self.nothing_lost(inventory, when)
                self.trash_items_recorded(when)
                if phase == "killed" and step != "scan":
                    # The status first, as a launch without a saved session shows it.
                    status = self.status(state)
                    if status is None:
                        return
                    self.after_kill(status, inventory, step)
                    self.no_lone_records_below(root, f"{when}, status")
            self.no_lone_records_below(root, f"round {number}, {step} done")
            status = self.status(state)
            if status is None:
                return
            if step == "scan":
                self.after_scan(status, inventory, copies)
            elif step == "clean":
                self.after_clean(status, inventory)
            else:
                self.after_put_back(status, inventory, root)


def folder_on_another_file_system(work, asked):
    """A new folder for "folder" on another device than the work folder; None when none can be made."""
    device = os.stat(work).st_dev
    candidates = [asked] if asked else ["/dev/shm", os.environ.get("XDG_RUNTIME_DIR"), tempfile.gettempdir()]
    for candidate in candidates:
        if not candidate or not os.path.isdir(candidate) or os.stat(candidate).st_dev == device:
            continue
        try:
            return os.fsencode(tempfile.mkdtemp(prefix="session-kill-folder-", dir=candidate))
        except OSError:
            continue
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bench")
    parser.add_argument("--files", type=int, default=200)
    parser.add_argument("--copies", type=int, default=50)
    parser.add_argument("--kills", type=int, default=20, help="rounds, each killing every step once")
    parser.add_argument("--option", choices=["trash", "hardlink", "folder", "delete"], default="trash")
    parser.add_argument("--folder-on", default=None, help='where the destination of "folder" is made (another file system)')
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--work", default=os.environ.get("QUORIN_TEST_TMP"))
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    arguments = parser.parse_args()
    seed = arguments.seed if arguments.seed is not None else random.randrange(1 << 30)
    print(f"session kill check: seed {seed}, option {arguments.option}", file=sys.stderr)
    if arguments.work:
        os.makedirs(arguments.work, exist_ok=True)
    work = os.fsencode(os.path.realpath(tempfile.mkdtemp(prefix="session-kill-", dir=arguments.work)))
    checker = Checker()
    folder = None
    if arguments.option == "folder":
        folder = folder_on_another_file_system(work, arguments.folder_on)
        where = "another file system" if folder else "the tree's file system (no other could be written)"
        print(f"session kill check: the folder is on {where}", file=sys.stderr)
    try:
        run = Run(arguments.bench, work, arguments.option, random.Random(seed), checker, folder)
        run.work_trees = work
        for number in range(arguments.kills):
            run.round(number, arguments.files, arguments.copies)
        print(f"session kill check: {run.kills} runs killed before their end in {arguments.kills} rounds, "
              f"{run.step_kills} of them at a call that changes a file", file=sys.stderr)
    finally:
        if arguments.keep:
            print(f"session kill check: work folder kept at {os.fsdecode(work)}", file=sys.stderr)
            if folder:
                print(f"session kill check: folder kept at {os.fsdecode(folder)}", file=sys.stderr)
        else:
            shutil.rmtree(work, ignore_errors=True)
            if folder:
                shutil.rmtree(folder, ignore_errors=True)
    if checker.failures:
        sys.exit(f"{len(checker.failures)} check(s) failed (seed {seed})")
    print("session kill check passed", file=sys.stderr)


if __name__ == "__main__":
    main()
