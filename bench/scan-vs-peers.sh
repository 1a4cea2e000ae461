#!/usr/bin/env bash
# Times quorin-scan-bench (--exact-only and the default rules) against jdupes -r, duff -r -z,
# rdfind, fdupes -rn and rmlint -T df on one generated tree, as whole processes, in one run, with a
# warm and a cold cache, and checks that every tool finds the same groups of identical files.
#
#   bench/scan-vs-peers.sh [--files N] [--runs R] [--cache warm|cold|both] [--tools "T..."]
#                          [--lock FILE] [--bin PATH] [WORKDIR]
#
# WORKDIR (default /tmp/quorin-scan-vs-peers) holds the tree (WORKDIR/tree, kept between runs; a
# WORKDIR holding a tree of another --files is refused, never replaced) and the tools' outputs
# (WORKDIR/out). Never point it into the repository. --files is the number of ordinary files (default 100000, about 20% of them
# copies) in nested folders of 10 to 2,000 entries; the tree adds same-size files that differ only
# in their first or last bytes, empty files, hard links, symbolic links, names that are not UTF-8
# and seven large files (64 and 128 MiB) of which some differ only in the first, middle or last
# byte. The same --files makes the same tree. A tree of a million files takes about 8 GB.
# --cache: warm (every byte read beforehand), cold (the page cache dropped before every run, which
# needs root) or both (default). --tools: the peers to run (default "jdupes duff rdfind fdupes
# rmlint"). --lock: every timed run (with its cache preparation) holds FILE with flock, so that runs
# of other benchmarks on a shared machine never overlap one of ours. --bin is the scanner (default build/bench/quorin-scan-bench; build it with
# scripts/build.sh release quorin-scan-bench). Missing peers are installed with apt-get (needs root).
#
# Rows, per cache state: every tool's wall time and peak RSS (GNU time; per entry of the tree too)
# with the best of R runs; the floor: a walk (find -printf of size and inode) and a read of every
# file that shares its size with another one (the bytes an exact matcher must read; head -c rather
# than cat, which maps and unmaps a buffer per file, dear on some virtual machines); and our scan
# with the default rules (exact groups compared; a group of identical files inside duplicate
# folders is reported as the folders then). Each tool's groups are checked against ours and
# against the truth (size and SHA-256 of every colliding file). Our scan's "[scan]" phase lines go
# to standard error. Last, our walls over the fastest peer's.
#
# Groups are compared in one normal form (scan_vs_peers.py): exact groups only, paths mapped to
# (dev, inode) by lstat, hard links of one file collapsed into one member, zero-size files left out
# (no tool reports them by default), anything that is not a regular file kept as a member of its
# own (so reporting a symbolic link counts as a difference), groups of fewer than 2 members dropped.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/.." && pwd)"
files=100000
runs=1
cache=both
tools="jdupes duff rdfind fdupes rmlint"
bin="$repo/build/bench/quorin-scan-bench"
lock=""
workdir=/tmp/quorin-scan-vs-peers
while [[ $# -gt 0 ]]; do
  case "$1" in
    --files) files="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --cache) cache="$2"; shift 2 ;;
    --tools) tools="$2"; shift 2 ;;
    --lock) lock="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    -h|--help) awk 'NR > 1 && /^#/ { print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    -*) echo "scan-vs-peers: unknown option $1" >&2; exit 2 ;;
    *) workdir="$1"; shift ;;
  esac
done
case "$cache" in
  warm) caches=(warm) ;;
  cold) caches=(cold) ;;
  both) caches=(warm cold) ;;
  *) echo "scan-vs-peers: --cache takes warm, cold or both" >&2; exit 2 ;;
esac
for tool in $tools; do
  case "$tool" in
    jdupes|duff|rdfind|fdupes|rmlint) ;;
    *) echo "scan-vs-peers: unknown peer $tool (jdupes, duff, rdfind, fdupes, rmlint)" >&2; exit 2 ;;
  esac
done
workdir="$(realpath -m "$workdir")"
case "$workdir/" in
  "$repo"/*) echo "scan-vs-peers: $workdir is inside the repository" >&2; exit 2 ;;
esac
[[ -x "$bin" ]] || { echo "scan-vs-peers: no scanner at $bin (scripts/build.sh release quorin-scan-bench)" >&2; exit 2; }
if [[ " ${caches[*]} " == *" cold "* ]] && ! [[ -w /proc/sys/vm/drop_caches ]]; then
  echo "scan-vs-peers: a cold cache needs root (to write /proc/sys/vm/drop_caches); use --cache warm" >&2
  exit 2
fi

missing=()
for tool in $tools python3; do command -v "$tool" >/dev/null || missing+=("$tool"); done
[[ -x /usr/bin/time ]] || missing+=(time)
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "scan-vs-peers: installing ${missing[*]}" >&2
  apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null || {
    apt-get update >/dev/null && apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; }
fi

py() { python3 "$here/scan_vs_peers.py" "$@"; }

echo "scan-vs-peers: tree in $workdir/tree ($files files)" >&2
py make-tree "$workdir" "$files"
tree="$workdir/tree"
out="$workdir/out"
rm -rf "$out"
mkdir -p "$out"
py colliding "$workdir" > "$out/colliding.list"
entries="$(find "$tree" -mindepth 1 | wc -l)"
py truth "$workdir" "$out/truth.groups"

exec 3>&2  # the script's own standard error, while a tool's goes to a file
rows="$out/rows.tsv"
: > "$rows"
state=""  # the cache state of the rows being made

# Every byte of the tree and every inode into the caches, or out of them.
prepare_cache() {
  if [[ "$state" == warm ]]; then
    find "$tree" -printf ''
    find "$tree" -type f -print0 | xargs -0 cat > /dev/null
  else
    sync
    echo 3 > /proc/sys/vm/drop_caches
  fi
}

# Runs a command R times under GNU time; leaves the best wall time and its peak RSS (KB) in $wall, $rss.
timed() {
  local name="$1"; shift
  wall=""; rss=""
  for ((r = 0; r < runs; r++)); do
    [[ -n "$lock" ]] && { exec 4> "$lock"; flock 4; }
    [[ "$state" == cold ]] && prepare_cache
    /usr/bin/time -f '%e %M' -o "$out/$name.time" "$@" || { echo "scan-vs-peers: $name failed (see $out)" >&3; return 1; }
    [[ -n "$lock" ]] && exec 4>&-
    read -r w m < <(tail -n 1 "$out/$name.time")
    if [[ -z "$wall" ]] || awk -v a="$w" -v b="$wall" 'BEGIN { exit !(a < b) }'; then wall="$w"; rss="$m"; fi
  done
}

# Adds a row: cache, tool, wall s, peak RSS KB, number of groups, whether they equal ours and the truth.
row() {
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$state" "$1" "$wall" "$rss" "$2" "$3" "$4" >> "$rows"
}

same() {  # a b: "yes", or "NO" with the first differing lines on standard error
  if cmp -s "$1" "$2"; then echo yes; else echo NO; diff "$1" "$2" | head -n 6 | sed "s|^|  $(basename "$2"): |" >&2; fi
}

compare() {  # name kind output normal
  local name="$1" kind="$2" output="$3" file="$4"
  py groups "$kind" "$output" "$file"
  row "$name" "$(wc -l < "$file")" "$(same "$out/ours.groups" "$file")" "$(same "$out/truth.groups" "$file")"
}

# Standard error (progress displays) goes to a file for every tool.
run_peer() {  # tool
  local o="$out/$1-$state"
  case "$1" in
    fdupes) timed "$1" sh -c 'fdupes -rn "$1" > "$2"' sh "$tree" "$o.txt" 2> "$o.stderr"
            compare "fdupes -rn" fdupes "$o.txt" "$o.groups" ;;
    jdupes) timed "$1" sh -c 'jdupes -r "$1" > "$2"' sh "$tree" "$o.txt" 2> "$o.stderr"
            compare "jdupes -r" jdupes "$o.txt" "$o.groups" ;;
    # A "#" header before each cluster, names NUL-terminated: any byte may stand in a name.
    duff)   timed "$1" sh -c 'duff -r -z -0 -f "#" "$1" > "$2"' sh "$tree" "$o.txt" 2> "$o.stderr"
            compare "duff -r -z" duff "$o.txt" "$o.groups" ;;
    rdfind) timed "$1" rdfind -outputname "$o.txt" "$tree" > "$o.stdout" 2> "$o.stderr"
            compare "rdfind" rdfind "$o.txt" "$o.groups" ;;
    # Groups in rmlint's fdupes-like format; no rmlint.sh or rmlint.json is written.
    rmlint) timed "$1" rmlint -T df -o fdupes:"$o.txt" "$tree" > "$o.stdout" 2> "$o.stderr"
            compare "rmlint -T df" rmlint "$o.txt" "$o.groups" ;;
  esac
}

for state in "${caches[@]}"; do
  echo "scan-vs-peers: $state cache" >&2
  prepare_cache

  o="$out/ours-$state"
  timed ours "$bin" --exact-only --json "$o.json" "$tree" > "$o.stdout" 2> "$o.stderr"
  py groups ours "$o.json" "$out/ours.groups"
  row "quorin-scan-bench --exact-only" "$(wc -l < "$out/ours.groups")" "-" "$(same "$out/truth.groups" "$out/ours.groups")"
  grep '^\[scan\]' "$o.stdout" | sed "s/^/  ours ($state): /" >&2

  for tool in $tools; do run_peer "$tool"; done

  timed find find "$tree" -printf '%s %i %p\n' > /dev/null
  row "floor: find -printf walk" "-" "-" "-"

  timed read sh -c 'xargs -0 head -q -c 1T < "$1" > /dev/null' sh "$out/colliding.list"
  row "floor: read of colliding files ($(tr -cd '\0' < "$out/colliding.list" | wc -c) files)" "-" "-" "-"

  o="$out/ours-default-$state"
  timed ours-default "$bin" --json "$o.json" "$tree" > "$o.stdout" 2> "$o.stderr"
  compare "quorin-scan-bench (default rules)" ours "$o.json" "$o.groups"
  grep '^\[scan\]' "$o.stdout" | sed "s/^/  ours, default rules ($state): /" >&2
done

echo
echo "$(nproc) processors; load average: $(cut -d' ' -f1-3 /proc/loadavg); best of $runs run(s); $entries entries"
py table "$rows" "$entries"
