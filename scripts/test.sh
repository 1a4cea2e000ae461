#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test: the normal build, the address and
# undefined-behaviour sanitizer build, and the thread sanitizer build of the concurrent parts.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
start=$(date +%s)
jobs="$(nproc)"

"$root/scripts/build.sh" release
(cd "$root/build" && ctest --output-on-failure -j "$jobs")

"$root/scripts/build.sh" asan
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs")

"$root/scripts/build.sh" tsan tsan_tests
(cd "$root/build-tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --output-on-failure -j "$jobs" -L tsan --no-tests=ignore)

if [ -x "$root/scripts/fuzz.sh" ]; then
  "$root/scripts/fuzz.sh"
fi
echo "all test runs finished in $(( $(date +%s) - start )) s"
