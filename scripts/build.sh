#!/usr/bin/env bash
# Configures and builds one flavour: build.sh [release|asan|tsan] [ninja targets...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
flavour="${1:-release}"; shift || true
case "$flavour" in
  release) dir=build;      extra=() ;;
  asan)    dir=build-asan; extra=(-DQUORIN_SANITIZE=address,undefined) ;;
  tsan)    dir=build-tsan; extra=(-DQUORIN_SANITIZE=thread -DQUORIN_BUILD_APP=OFF -DQUORIN_BUILD_BENCH=OFF) ;;
  *) echo "unknown flavour $flavour" >&2; exit 2 ;;
esac
# One compiler for every flavour, the fuzz targets too: what the tests compile is what users run.
# Another one can be named (CXX=g++ CC=gcc) for a build folder configured anew.
export CC="${CC:-clang-16}" CXX="${CXX:-clang++-16}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Three flavours of every object: a smaller cache evicts one flavour while building the next.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
# Paths below the checkout hash as relative ones, and the build folder is left out of the hash
# (every flavour carries debug information), so a fresh clone elsewhere reuses the cache: the unity
# batches name their sources by relative paths (cmake/QuorinUnity.cmake).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
# A miss compiles at once, from the dependencies the compiler writes (-MD), instead of first running
# the preprocessor to look the result up a second way: on a cold cache that was a third of a second
# of a core per unit, twice over.
export CCACHE_DEPEND="${CCACHE_DEPEND:-true}"
cmake -S "$root" -B "$root/$dir" -G Ninja "${extra[@]}" >/dev/null
cmake --build "$root/$dir" --parallel "${QUORIN_JOBS:-$(nproc)}" ${@:+--target "$@"}
