#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test:
# - the address and undefined-behaviour sanitizer flavour builds everything (the application, the
#   benchmark programs and every test) and runs every test, the benchmark programs' smoke tests too;
#   the release flavour differs only in its flags and is left to scripts/run.sh and benchmarking;
# - the thread sanitizer flavour builds and runs the tests of the concurrent parts;
# - the fuzz targets run for a while each.
# Ends with one line "tests: N passed, N failed" summed over all runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
# The sanitizers' reports name files and lines through the symbolizer of the compiler's release.
export PATH="/usr/lib/llvm-16/bin:$PATH"
start=$(date +%s)
jobs="$(nproc)"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

phase_start=$start
phase_done() {  # phase_done <what>: how long the step since the previous one took
  local now; now=$(date +%s)
  echo "== $1 took $((now - phase_start)) s"
  phase_start=$now
}

counted=()  # pairs of a run's ctest report and its test programs' results folder
run_ctest() {  # run_ctest <name> <build dir> [ctest args...]
  local name="$1" dir="$2"; shift 2
  rm -rf "$dir/test-results" && mkdir -p "$dir/test-results"
  counted+=("$logs/$name.xml" "$dir/test-results")
  # A test that hangs fails after a quarter of an hour rather than holding the run to its end.
  (cd "$dir" && ctest --output-on-failure --timeout 900 --output-junit "$logs/$name.xml" -j "$jobs" "$@") 2>&1 \
    | tee "$logs/$name.log"
}

"$root/scripts/build.sh" asan
phase_done "asan build"
# LLVM 16's __tls_get_addr interceptor takes a dynamic TLS block that happens to start 16 bytes past
# a page for the header of a glibc older than 2.25 and hands the leak check a range made of the two
# words before it: the check's tracer then crashes at exit now and then ("Tracer caught signal 11")
# in a test program that passed. Without the interceptor the check scans the static TLS and the
# threads' stacks as before; the whole suite reports no leak more with it off.
ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 run_ctest asan "$root/build-asan"
phase_done "asan tests"

"$root/scripts/build.sh" tsan tsan_tests
phase_done "tsan build"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_ctest tsan "$root/build-tsan" -L tsan --no-tests=ignore
phase_done "tsan tests"

if [ -x "$root/scripts/fuzz.sh" ]; then
  "$root/scripts/fuzz.sh"
  phase_done "fuzzing"
fi

echo "all test runs finished in $(( $(date +%s) - start )) s"
python3 "$root/scripts/count_tests.py" "${counted[@]}"
