#!/usr/bin/env python3
"""Ranks where a build's time went:  build_profile.py <build dir> [rows]

Reads the folder's .ninja_log (the last run of every output) and prints the slowest outputs, then
the time summed per target (a CMake target's objects, its archive and its link), then the total of
compiling and of linking. Only a cold build (an empty compiler cache) shows what compiling costs:
a cache hit takes a fraction of a second."""
import collections
import pathlib
import re
import sys

TARGET_OF_OBJECT = re.compile(r"CMakeFiles/([^/]+)\.dir/")


def last_runs(log_file):
    """{output: seconds} of the log's last entry for every output."""
    runs = {}
    for line in log_file.read_text().splitlines():
        if line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) < 4:
            continue
        start, end, output = int(fields[0]), int(fields[1]), fields[3]
        runs[output] = (end - start) / 1000.0
    return runs


def target_of(output):
    """The CMake target an output belongs to: its objects' .dir folder, or the file's own name."""
    match = TARGET_OF_OBJECT.search(output)
    if match:
        return match.group(1)
    name = pathlib.PurePath(output).name
    return re.sub(r"^lib(.+)\.a$", r"\1", name)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 25
    runs = last_runs(pathlib.Path(sys.argv[1]) / ".ninja_log")
    compiling = sum(s for o, s in runs.items() if o.endswith(".o"))
    other = sum(s for o, s in runs.items() if not o.endswith(".o"))
    print(f"outputs: {len(runs)}, compiling {compiling / 60:.1f} min, archiving and linking {other / 60:.1f} min"
          " (summed over jobs)")
    print("-- slowest outputs (s)")
    for output, seconds in sorted(runs.items(), key=lambda item: -item[1])[:rows]:
        print(f"{seconds:8.1f}  {output}")
    per_target = collections.Counter()
    for output, seconds in runs.items():
        per_target[target_of(output)] += seconds
    print("-- per target (s)")
    for target, seconds in per_target.most_common(rows):
        print(f"{seconds:8.1f}  {target}")


if __name__ == "__main__":
    main()
