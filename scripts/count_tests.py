#!/usr/bin/env python3
"""Sums the results of ctest runs:  count_tests.py <ctest junit file> <gtest results folder> ...

Pairs of arguments, one per run. A test program's shard counts its own test cases from the
results file GoogleTest wrote (test-results/<ctest name>.xml). A shard that failed without a
failing case on record (a crash, a sanitizer report at exit, a timeout) counts one failure more;
a test that is no test program counts as one test. Prints "tests: N passed, N failed" and, when
there are any, the skipped cases; exits 1 when anything failed or nothing ran."""
import pathlib
import sys
import xml.etree.ElementTree as ElementTree


def case_counts(results_file):
    """(passed, failed, skipped) of one GoogleTest results file, or None when there is none."""
    try:
        root = ElementTree.parse(results_file).getroot()
    except (OSError, ElementTree.ParseError):
        return None
    passed = failed = skipped = 0
    for case in root.iter("testcase"):
        if case.find("failure") is not None:
            failed += 1
        elif case.get("result") == "skipped" or case.find("skipped") is not None:
            skipped += 1
        elif case.get("status", "run") == "run":
            passed += 1
    return passed, failed, skipped


def run_counts(junit_file, results_folder):
    passed = failed = skipped = 0
    for test in ElementTree.parse(junit_file).getroot().iter("testcase"):
        status = test.get("status")
        if status in ("notrun", "disabled"):
            continue
        shard_failed = status != "run"
        counts = case_counts(pathlib.Path(results_folder) / (test.get("name") + ".xml"))
        if counts is None:
            passed, failed = passed + (not shard_failed), failed + shard_failed
            continue
        passed += counts[0]
        failed += counts[1] + (1 if shard_failed and counts[1] == 0 else 0)
        skipped += counts[2]
    return passed, failed, skipped


def main(arguments):
    if len(arguments) == 0 or len(arguments) % 2:
        sys.exit(__doc__)
    totals = [0, 0, 0]
    for junit_file, results_folder in zip(arguments[::2], arguments[1::2]):
        if not pathlib.Path(junit_file).is_file():
            continue
        for index, count in enumerate(run_counts(junit_file, results_folder)):
            totals[index] += count
    passed, failed, skipped = totals
    if skipped:
        print(f"skipped: {skipped}")
    print(f"tests: {passed} passed, {failed} failed")
    return 1 if failed or passed == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
