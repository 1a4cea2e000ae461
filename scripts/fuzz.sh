#!/usr/bin/env bash
# Builds and runs the libFuzzer targets of the platform layers:  scripts/fuzz.sh [name-filter]
#
# Convention
# - A fuzz target is platform/<layer>/fuzz/<Name>Fuzz.cpp and defines LLVMFuzzerTestOneInput.
# - It is compiled with clang++ -std=c++20 -fsanitize=fuzzer,address,undefined together with the
#   layer's own sources (every .cpp below platform/<layer>/ outside tests/, fuzz/ and bench/, as the
#   CMake build globs them), with the same include roots (the repository root and package/Sources).
# - Anything else the targets of a layer need goes into platform/<layer>/fuzz/build.env, a bash file
#   this script sources, which may set:
#     FUZZ_SOURCES  globs of further sources, relative to the repository root ("platform/error/*.cpp")
#     FUZZ_PKGS     pkg-config packages whose cflags and libs are added ("taglib")
#     FUZZ_LIBS     further linker arguments ("-lcrypto")
#     FUZZ_FLAGS    further compiler flags
# - Optional per target: fuzz/<Name>.dict (a libFuzzer dictionary) and fuzz/corpus/<Name>/ (seed
#   inputs, read only).
# Each target runs for FUZZ_SECONDS seconds (default 30). A crash, leak, timeout or sanitizer report
# in any target makes the script exit non-zero; its reproducer stays in build-fuzz/<layer>/<Name>/.
# The fuzz build is separate from the CMake build, which never sees fuzz/ folders.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
filter="${1:-}"
seconds="${FUZZ_SECONDS:-30}"
cxx="${FUZZ_CXX:-clang++-16}"
out="$root/build-fuzz"
failed=()
ran=0

# fuzz_one <target>: builds one target and runs it, its output in <work>/log.
fuzz_one() {
  local target="$1" fuzzdir layerdir layer name work
  fuzzdir="$(dirname "$target")"
  layerdir="$(dirname "$fuzzdir")"
  layer="$(basename "$layerdir")"
  name="$(basename "$target" .cpp)"
  work="$out/$layer/$name"

  FUZZ_SOURCES="" FUZZ_PKGS="" FUZZ_LIBS="" FUZZ_FLAGS=""
  if [[ -f "$fuzzdir/build.env" ]]; then
    # shellcheck disable=SC1091
    source "$fuzzdir/build.env"
  fi

  local sources pkgflags=() args seeds=()
  mapfile -t sources < <(find "$layerdir" -name '*.cpp' -not -path '*/tests/*' -not -path '*/fuzz/*' \
                              -not -path '*/bench/*' | sort)
  for pattern in $FUZZ_SOURCES; do
    sources+=( "$root"/$pattern )
  done
  if [[ -n "$FUZZ_PKGS" ]]; then
    read -r -a pkgflags <<< "$(pkg-config --cflags --libs $FUZZ_PKGS)"
  fi

  echo "== building $layer/$name"
  # shellcheck disable=SC2086
  "$cxx" -std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
    -fno-sanitize-recover=all -D_GLIBCXX_ASSERTIONS -I"$root" -I"$root/package/Sources" $FUZZ_FLAGS \
    "$target" "${sources[@]}" "${pkgflags[@]}" $FUZZ_LIBS -o "$work/$name"

  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$work/")
  [[ -f "$fuzzdir/$name.dict" ]] && args+=(-dict="$fuzzdir/$name.dict")
  [[ -d "$fuzzdir/corpus/$name" ]] && seeds+=("$fuzzdir/corpus/$name")

  echo "== running $layer/$name for ${seconds}s"
  "$work/$name" "${args[@]}" "$work/corpus" "${seeds[@]}"
}

# The targets build and run side by side, as many at once as there are cores: each is one
# compiler and then one fuzzing process.
shopt -s nullglob
declare -A running=()  # pid -> layer/name
finish_one() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  cat "$out/${running[$pid]}/log"
  [[ $status -eq 0 ]] || failed+=("${running[$pid]}")
  unset "running[$pid]"
}
for target in "$root"/platform/*/fuzz/*Fuzz.cpp; do
  layer="$(basename "$(dirname "$(dirname "$target")")")"
  name="$(basename "$target" .cpp)"
  [[ -n "$filter" && "$name" != *"$filter"* && "$layer" != *"$filter"* ]] && continue
  mkdir -p "$out/$layer/$name/corpus"
  while [[ ${#running[@]} -ge $(nproc) ]]; do finish_one; done
  (set -e; fuzz_one "$target") > "$out/$layer/$name/log" 2>&1 &
  running[$!]="$layer/$name"
  ran=$((ran + 1))
done
while [[ ${#running[@]} -gt 0 ]]; do finish_one; done

if [[ $ran -eq 0 ]]; then
  echo "no fuzz targets${filter:+ matching $filter}" >&2
  [[ -z "$filter" ]] || exit 2  # a filter that matches nothing is a typo, not a pass
  exit 0
fi
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzz targets that failed: ${failed[*]}" >&2
  exit 1
fi
echo "all $ran fuzz targets ran clean"
