#!/usr/bin/env python3
"""Peak memory of quorin-scan-bench by folder depth: empty chains of nested folders, and a number of
small files at the bottom of a deep chain against the same files ten folders deep.

    scan_depth_memory.py PATH/TO/quorin-scan-bench [--depths 250,500,1000,2000] [--files 2000] [--runs 1]

Prints one line per tree: depth, files, nodes scanned, groups, peak resident memory and wall time
(the medians of --runs scans of the tree). The trees are made below a temporary folder
(QUORIN_TEST_TMP when set) and removed afterwards. Folders are one letter long: 2,000 levels stay
below the 4,096-byte path limit, deeper chains pass it (5,000 levels are a 10,000-byte path).
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def make_chain(root, depth, files):
    """`depth` nested folders "d" below root, and `files` files of 64 bytes in the last one, ten
    files sharing each content."""
    os.makedirs(root)
    fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for _ in range(depth):
            os.mkdir("d", dir_fd=fd)
            inner = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = inner
        for i in range(files):
            out = os.open(f"f{i}", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
            os.write(out, (b"%d" % (i // 10)).ljust(64, b"x"))
            os.close(out)
    finally:
        os.close(fd)


def remove_chain(root):
    """shutil.rmtree would build paths longer than the limit, and a descriptor kept per level would
    run out under the usual soft limit of 1,024: walk down keeping one descriptor, then climb back
    through "..", removing each emptied level from its parent."""
    fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    depth = 0
    while "d" in os.listdir(fd):
        inner = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = inner
        depth += 1
    while True:
        for name in os.listdir(fd):
            if name != "d":
                os.unlink(name, dir_fd=fd)
        if depth == 0:
            break
        parent = os.open("..", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = parent
        os.rmdir("d", dir_fd=fd)
        depth -= 1
    os.close(fd)
    os.rmdir(root)


def measure(binary, tree, out):
    """(nodes, groups, peak KiB, seconds) of one scan; the peak of that child alone."""
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        err = os.open(out + ".stderr", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        os.dup2(err, 2)
        os.execv(binary, [binary, "--exact-only", "--json", out, tree])
    _, status, usage = os.wait4(pid, 0)
    seconds = time.monotonic() - start
    with open(out + ".stderr", "rb") as f:
        summary = f.read().decode(errors="replace")
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"the scan of {tree} failed: {summary}")
    match = re.search(r"(\d+) groups, (\d+) nodes scanned", summary)
    groups, nodes = (int(match.group(1)), int(match.group(2))) if match else (-1, -1)
    return nodes, groups, usage.ru_maxrss, seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary")
    parser.add_argument("--depths", default="250,500,1000,2000")
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=1)
    arguments = parser.parse_args()
    depths = [int(d) for d in arguments.depths.split(",")]
    cases = [(d, 0) for d in depths] + [(10, arguments.files), (max(depths), arguments.files)]

    parent = os.environ.get("QUORIN_TEST_TMP") or None
    temp = tempfile.mkdtemp(prefix="scan-depth-", dir=parent)
    try:
        print(f"{'depth':>6} {'files':>6} {'nodes':>6} {'groups':>6} {'peak MiB':>9} {'seconds':>8}")
        for depth, files in cases:
            tree = os.path.join(temp, f"tree-{depth}-{files}")
            make_chain(tree, depth, files)
            runs = [measure(arguments.binary, tree, os.path.join(temp, "out.json")) for _ in range(arguments.runs)]
            nodes, groups = runs[0][0], runs[0][1]
            peak = statistics.median(run[2] for run in runs)
            seconds = statistics.median(run[3] for run in runs)
            print(f"{depth:>6} {files:>6} {nodes:>6} {groups:>6} {peak / 1024:>9.0f} {seconds:>8.2f}", flush=True)
            remove_chain(tree)
    finally:
        shutil.rmtree(temp, ignore_errors=True)


if __name__ == "__main__":
    main()

# Measured on the shared 8-core, 24 GB build machine (release build, loaded by other builds):
#                          before                 a location and URL       later stages refer to
#                                                 keep their path once     the node's location
#   depth  files  nodes groups  peak MiB  seconds  peak MiB  seconds        peak MiB  seconds
#     250      0    251      0        31     0.65        25     0.47              27     1.12
#     500      0    501      0        48     1.20        27     0.46              28     0.87
#    1000      0   1001      0       109     1.91        30     0.78              30     1.77
#    2000      0   2001      0       350     5.13        44     4.43              39     4.30
#      10   2000   2011    200        53     0.94        45     0.44              43     0.59
#    2000   2000   4001    200      1258    16.27       172     7.17              70     9.64
# Before, memory grew with the square of the depth: every node kept its path's components (three
# vectors), several full path texts, and a URL whose std::filesystem::path held a list of every
# component. Then a location made below a folder kept a link to the folder's location and its own
# name, and a URL its path as one string; what was left grew with the length of each path: copies
# of a file's whole path made by later stages, each about 4 KB per file at depth 2,000. Now copies
# of a URL share its text, the accumulator's index and the path difference factor refer to the
# node's location or facts and put the path together when asked, the sampled-digest table keeps
# the node's URL, file entries waiting in the walk keep no path, and the export is written a group
# at a time. What is left per deep file is its URL (one copy of its path) and its folders' URLs.
#
# Past the path limit, 5,000 levels (median of 5 runs, pinned to 2 cores, a soft descriptor limit
# of 1,024, the machine loaded by other builds):
#   depth  files  nodes groups  peak MiB  seconds
#    5000      0   5001      0        33     0.45
#      10   2000   2011    200        29     0.08
#    5000   2000   7001    200        61     1.43
# The last took 33.4 s when every folder and file was opened from the root by its path, and 4.4 s
# once each opened from the nearest kept folder: a deep entry's scan location, its folder's path,
# its walk root and the names of its chain were each found by a step per level, several times per
# entry. An entry now points at the location its chain ends at, a thread keeps the names of the
# folder it put together last (a folder's files and subfolders ask one after another), paths are
# written into one buffer, and a folder's std::filesystem::path, split into every component when
# made, is made only for an error. What grows with the depth is each deep file's path (10 kB
# here), kept once by its URL in the results.

