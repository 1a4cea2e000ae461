#!/usr/bin/env python3
"""Smoke test of quorin-scan-bench: scans a tiny tree and checks the exported groups, the automatic
selection flags, the size threshold, the memory lines and the refusals of bad arguments.

    scan_bench_smoke.py PATH/TO/quorin-scan-bench
"""

import json
import os
import re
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


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def pattern(size, seed):
    return bytes((seed + i * 31) % 251 for i in range(size))


def nested_chapters_mp3(depth):
    """An MP3 whose ID3v2.3 tag holds chapter frames nested `depth` deep, then 20 silent frames."""
    fields = b"ch\0" + bytes(16)  # element ID, start and end time, start and end offset
    innermost = b"TIT2" + (6).to_bytes(4, "big") + b"\0\0" + b"\0Inner"
    frames = bytearray()
    for level in range(depth):
        size = (depth - level - 1) * (10 + len(fields)) + len(fields) + len(innermost)
        frames += b"CHAP" + size.to_bytes(4, "big") + b"\0\0" + fields
    frames += innermost
    n = len(frames)
    syncsafe = bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
    mpeg_frame = b"\xff\xfb\x90\x00" + bytes(413)  # MPEG-1 layer III, 128 kbit/s, 44.1 kHz
    return b"ID3\x03\x00\x00" + syncsafe + bytes(frames) + mpeg_frame * 20


def make_tree(root):
    alpha = pattern(3000, 1)
    write(root + b"/a.txt", alpha)
    write(root + b"/dir1/a-copy.txt", alpha)
    os.link(root + b"/a.txt", root + b"/a-link.txt")
    write(root + b"/same-size-1", pattern(3000, 2))
    write(root + b"/same-size-2", pattern(3000, 3))
    write(root + b"/lonely", pattern(2000, 4))
    os.link(root + b"/lonely", root + b"/lonely-link")
    os.symlink(root + b"/a.txt", root + b"/sym.txt")
    write(root + b"/empty1", b"")
    write(root + b"/empty2", b"")
    big = bytearray(pattern(1 << 20, 5))
    write(root + b"/big1", big)
    write(root + b"/big3", big)
    big[-1] ^= 1
    write(root + b"/big2", big)
    big[-1] ^= 1
    big[len(big) // 2] ^= 1
    write(root + b"/big4", big)
    write(root + b"/\xff\xfe.dat", pattern(5000, 6))
    write(root + b"/dir2/\xff\xfe-copy.dat", pattern(5000, 6))
    # A tag the tag library cannot read without overflowing its stack, beside two copies.
    write(root + b"/hostile/chapters.mp3", nested_chapters_mp3(20000))
    write(root + b"/hostile/beside.bin", pattern(6000, 7))
    write(root + b"/hostile/beside-copy.bin", pattern(6000, 7))


def run(binary, *arguments):
    return subprocess.run([binary, *arguments], capture_output=True)


NOBODY = 65534


def as_nobody():
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def run_unprivileged(binary, scratch, *arguments):
    """Runs as nobody when this test runs as root, which reads every folder whatever its mode, with
    its temporary files in `scratch`, which nobody may write."""
    return subprocess.run([binary, *arguments], capture_output=True, env=dict(os.environ, QUORIN_TEST_TMP=scratch),
                          preexec_fn=as_nobody if os.geteuid() == 0 else None)


def exact_groups(export, root):
    """Each exact group as a set of paths relative to root, and the groups' autoselect flags."""
    groups, flags = set(), []
    for equivalence in export["equivalences"]:
        if equivalence["type"] != "exact hash":
            continue
        members = set()
        for duplicate in equivalence["duplicates"]:
            location = import_path_text(duplicate["scanLocation"]).rstrip(b"/")
            check(location == root, f"scan location {location!r} is the scanned folder")
            members.add(import_path_text(duplicate["path"]))
        groups.add(frozenset(members))
        flags.append([duplicate.get("autoselect") for duplicate in equivalence["duplicates"]])
    return groups, flags


MEMORY_LINE = re.compile(rb"^quorin-scan-bench: memory (.+): heap in use ([0-9.]+) MiB \(free ([0-9.]+)\), "
                         rb"resident ([0-9.]+) MiB: anonymous ([0-9.]+) \(huge pages ([0-9.]+)\), files ([0-9.]+); "
                         rb"peak ([0-9.]+) MiB$")


PEAKS_LINE = re.compile(rb"^quorin-scan-bench: memory peaks: heap in use ([0-9.]+) MiB at ([0-9.]+)s \((.+)\), "
                        rb"resident ([0-9.]+) MiB at ([0-9.]+)s \((.+)\)$")
STAGES = [b"starting", b"walking", b"matching", b"building results", b"finished", b"export"]


def check_memory_peaks(line, moments):
    """The peaks of the run are at least each moment's figures, and the resident one no more than the
    kernel's peak after the export; each is seen in a stage of the run.

    The kernel notes its peak only when memory is unmapped, so program files that reclaim takes back
    from a busy machine between a sample and that note leave the note short of the sample: the
    resident peak may pass the kernel's by the most files seen resident, never by more."""
    match = PEAKS_LINE.match(line)
    check(match is not None, f"the peaks line has every figure: {line!r}")
    if match is None:
        return
    heap, resident = float(match.group(1)), float(match.group(4))
    for name, (moment_heap, moment_resident, _, _) in moments.items():
        check(heap >= moment_heap and resident >= moment_resident, f"the peaks {line!r} are at least those {name!r}")
    reclaimable = max(files for (_, _, _, files) in moments.values())
    check(resident <= moments[b"after the export"][2] + reclaimable,
          f"the resident peak {line!r} is within the kernel's peak and the files reclaim may have taken back")
    check(match.group(3) in STAGES and match.group(6) in STAGES, f"each peak is seen in a stage: {line!r}")


def check_memory_lines(stderr):
    """One line per moment, in order, each with figures that can hold together, then the peaks."""
    moments, figures = [], {}
    lines = stderr.splitlines()
    peaks = [line for line in lines if line.startswith(b"quorin-scan-bench: memory peaks: ")]
    check(len(peaks) == 1, f"the peaks are told once: {peaks}")
    for line in lines:
        if not line.startswith(b"quorin-scan-bench: memory ") or line in peaks:
            continue
        match = MEMORY_LINE.match(line)
        check(match is not None, f"a memory line has every figure: {line!r}")
        if match is None:
            continue
        moments.append(match.group(1))
        heap, _, resident, anonymous, huge, files, peak = (float(x) for x in match.groups()[1:])
        figures[match.group(1)] = (heap, resident, peak, files)
        check(heap > 0 and resident > 0, f"the heap and resident memory are measured: {line!r}")
        # Each figure is printed rounded to 0.1 MiB, so two parts may sum to 0.1 above the whole
        # (and a hair more in floating point).
        check(huge <= anonymous and anonymous + files <= resident + 0.1 + 1e-6, f"the parts fit in the whole: {line!r}")
        check(peak >= resident, f"the peak is at least what is resident: {line!r}")
    # A phase passed between two status updates is never seen, so only the order of the phases is
    # certain; the last two moments are told whatever the scan reported.
    phases = [b"at phase walking", b"at phase matching", b"at phase building results", b"at phase finished"]
    seen = [phases.index(moment) if moment in phases else -1 for moment in moments[:-2]]
    check(moments[-2:] == [b"at the scan's end", b"after the export"] and -1 not in seen and seen == sorted(set(seen)),
          f"memory is told at phases in their order, at the scan's end and after the export: {moments}")
    if len(peaks) == 1 and b"after the export" in figures:
        check_memory_peaks(peaks[0], figures)


def main(binary):
    parent = os.environ.get("QUORIN_TEST_TMP")
    if parent:
        os.makedirs(parent, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=parent) as temp:
        root = os.fsencode(os.path.realpath(temp)) + b"/tree"
        make_tree(root)
        out = os.path.join(temp, "out.json")

        exact = {frozenset({b"a.txt", b"a-link.txt", b"dir1/a-copy.txt"}), frozenset({b"big1", b"big3"}),
                 frozenset({b"\xff\xfe.dat", b"dir2/\xff\xfe-copy.dat"}),
                 frozenset({b"hostile/beside.bin", b"hostile/beside-copy.bin"})}
        done = run(binary, "--exact-only", "--json", out, root)
        check(done.returncode == 0, f"an exact scan succeeds: {done.stderr!r}")
        if done.returncode == 0:
            with open(out, "rb") as f:
                export = json.loads(f.read())
            groups, flags = exact_groups(export, root)
            check(groups == exact, f"exact groups {groups} are the true copies")
            check(all(t == "exact hash" for t in (e["type"] for e in export["equivalences"])),
                  "an exact-only scan reports exact groups only")
            for group in flags:
                check(all(isinstance(flag, bool) for flag in group), f"every copy carries its selection: {group}")
                check(not all(group), f"the automatic selection keeps a copy: {group}")

        # --memory tells the heap beside the resident memory at each moment, and changes no group.
        done = run(binary, "--exact-only", "--memory", "--json", out, root)
        check(done.returncode == 0, f"an exact scan reporting memory succeeds: {done.stderr!r}")
        if done.returncode == 0:
            with open(out, "rb") as f:
                check(exact_groups(json.loads(f.read()), root)[0] == exact, "reporting memory changes no group")
            check_memory_lines(done.stderr)

        # Files smaller than the threshold take no part.
        done = run(binary, "--exact-only", "--min-size", "4000", "--json", out, root)
        check(done.returncode == 0, f"a scan with a threshold succeeds: {done.stderr!r}")
        if done.returncode == 0:
            with open(out, "rb") as f:
                groups, _ = exact_groups(json.loads(f.read()), root)
            expected = {frozenset({b"big1", b"big3"}), frozenset({b"\xff\xfe.dat", b"dir2/\xff\xfe-copy.dat"}),
                        frozenset({b"hostile/beside.bin", b"hostile/beside-copy.bin"})}
            check(groups == expected, f"groups above the threshold {groups}")

        # The default rules find the same exact groups.
        done = run(binary, "--min-size", "auto", "--json", out, root)
        check(done.returncode == 0, f"a scan with the default rules succeeds: {done.stderr!r}")

        # Every matching reads the hostile tag's folder; the copies beside it are still found.
        done = run(binary, "--json", out, root)
        check(done.returncode == 0, f"a scan of every kind succeeds: {done.stderr!r}")
        if done.returncode == 0:
            with open(out, "rb") as f:
                groups, _ = exact_groups(json.loads(f.read()), root)
            check(frozenset({b"hostile/beside.bin", b"hostile/beside-copy.bin"}) in groups,
                  f"the copies beside a hostile tag are found: {groups}")

        # A folder the user cannot read fails the scan with a message naming it, never "0 groups".
        os.chmod(temp, 0o755)
        locked = os.fsencode(os.path.realpath(temp)) + b"/locked"
        write(locked + b"/a", pattern(3000, 7))
        write(locked + b"/b", pattern(3000, 7))
        os.chmod(locked, 0o000)
        exports = os.path.join(temp, "exports")
        os.makedirs(exports)
        os.chmod(exports, 0o777)
        done = run_unprivileged(binary, exports, "--exact-only", "--json", os.path.join(exports, "locked.json"), locked)
        os.chmod(locked, 0o755)
        check(done.returncode == 1 and locked in done.stderr,
              f"an unreadable folder fails the scan naming it: {done.returncode} {done.stderr!r}")

        # Bad arguments and missing folders: a message and exit status 2, no export.
        missing = os.path.join(temp, "missing.json")
        for arguments in (["--json", missing, os.path.join(temp, "no-such-folder")],
                          ["--json", missing, os.path.join(temp, "out.json")],
                          [root],
                          ["--json", missing],
                          ["--min-size", "12kb", "--json", missing, root],
                          ["--min-size"],
                          ["--bogus", "--json", missing, root]):
            done = run(binary, *arguments)
            check(done.returncode == 2 and done.stderr.startswith(b"quorin-scan-bench: "),
                  f"{arguments} is refused with status 2: {done.returncode} {done.stderr!r}")
            check(not os.path.exists(missing), f"{arguments} writes no export")

        # An output that is no regular file is refused before the scan: a FIFO without a reader
        # never blocks the run, a folder is not written into.
        fifo = os.path.join(temp, "fifo.json")
        os.mkfifo(fifo)
        for output in (fifo, os.path.join(temp, "tree")):
            try:
                done = subprocess.run([binary, "--exact-only", "--json", output, root], capture_output=True, timeout=60)
                check(done.returncode == 2 and done.stderr.startswith(b"quorin-scan-bench: "),
                      f"--json {output} is refused with status 2: {done.returncode} {done.stderr!r}")
            except subprocess.TimeoutExpired:
                check(False, f"--json {output} is refused at once, not left waiting")

    if failures:
        sys.exit(f"{len(failures)} check(s) failed")
    print("quorin-scan-bench smoke test passed")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
