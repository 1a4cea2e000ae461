#!/usr/bin/env bash
# Draws the window galleries once under a real X server (Xvfb), not in CI:
#   screenshots.sh [output folder] [build folder]
# Every test program that has gallery tests (tests named *Gallery*) runs them with the xcb platform
# and QUORIN_SCREENSHOT_DIR set; each gallery is saved at pixel ratios 1 and 2. The programs are
# built first (asan flavour by default, as the tests are).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/screenshots}")"
build="${2:-$root/build-asan}"
programs=(SpecificToolsUI_tests platform_layers_tests)
if [[ "$build" == "$root/build-asan" ]]; then
  "$root/scripts/build.sh" asan "${programs[@]}"
fi
mkdir -p "$out"
status=0
for program in "${programs[@]}"; do
  path="$(find "$build" -name "$program" -type f -perm -u+x | head -n 1)"
  if [[ -z "$path" ]]; then
    echo "no $program in $build" >&2
    status=1
    continue
  fi
  QUORIN_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$path" --gtest_filter='*Gallery*' || status=1
done
echo "galleries in $out:"
ls "$out"
exit $status
