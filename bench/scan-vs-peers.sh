#!/usr/bin/env bash
# Times quorin-scan-bench (--exact-only and the default rules) against jdupes -r, duff -r -z,
# rdfind, fdupes -rn and rmlint -T df on one generated tree, as whole processes, in one run, with a
# warm and a cold cache, beside floors, and checks that every tool finds the same groups of
# identical files.
#
#   bench/scan-vs-peers.sh [--profile home|content|small] [--files N] [--seed S] [--runs W[,C]]
#                          [--cache warm|cold|both] [--tools "T..."] [--lock FILE] [--bin PATH]
#                          [--floor PATH] [--floor-threads N] [--baseline PATH] [WORKDIR]
#
# WORKDIR (default /tmp/quorin-scan-vs-peers) holds the tree (WORKDIR/tree, kept between runs; a
# WORKDIR holding a tree of other parameters is refused, never replaced) and the tools' outputs
# (WORKDIR/out). Never point it into the repository. The trees (scan_vs_peers.py), all made from
# --seed (default 20240226; the same arguments make the same tree, byte for byte):
#   home     (default) --files ordinary files (default 100000, about 20% of them copies) in nested
#            folders of 10 to 2,000 entries; the tree adds same-size files that differ only in their
#            first or last bytes, empty files, hard links, symbolic links, names that are not UTF-8
#            and seven large files (64 and 128 MiB) of which some differ only in the first, middle
#            or last byte. A tree of a million files takes about 8 GB.
#   content  heavy in content: --files files (default 20000, about 3.5 GB) whose sizes spread on a log
#            scale from 1 KiB to 256 MiB, about half of them in same-size sets of copies and
#            near-copies that differ only in the first, middle or last byte, with hard links,
#            symbolic links, empty files and names that are not UTF-8.
#   small    --files files of 1 to 8 KiB (default 250000), a third of them copies.
# --runs: every tool runs W times with a warm cache and C times with a cold one (default 1,1; C
# defaults to W), the tools one after another in each round, so that what else the machine does
# falls on all of them alike; a warm row is the best of its runs, a cold row the median.
# --cache: warm (every byte read beforehand), cold (the page cache dropped before every run, which
# needs root) or both (default). --tools: the peers to run (default "jdupes duff rdfind fdupes
# rmlint"). --lock: every timed run (with its cache preparation) holds FILE with flock, so that runs
# of other benchmarks on a shared machine never overlap one of ours. --bin is the scanner (default
# build/bench/quorin-scan-bench), --floor the floor program (default build/bench/quorin-read-floor;
# scripts/build.sh release quorin-scan-bench quorin-read-floor builds both), run with
# --floor-threads readers (default 8). --baseline: another build of quorin-scan-bench (the one before
# a change) timed beside ours, --exact-only, in the same rounds. Missing peers are installed with apt-get (needs root). Pin a
# run to some processors by starting the script under taskset: every tool inherits them.
#
# Rows, per cache state: every tool's wall time and peak RSS (GNU time; per entry of the tree too);
# three floors: a walk (find -printf of size and inode), a read of every file that shares its size
# with another one (the bytes an exact matcher must read; head -c rather than cat, which maps and
# unmaps a buffer per file, dear on some virtual machines), and quorin-read-floor (a walk like find,
# then those files read and digested by N threads with our digest and buffer size); and our scan
# with the default rules (exact groups compared; a group of identical files inside duplicate
# folders is reported as the folders then). Each tool's groups are checked against ours and
# against the truth (size and SHA-256 of every colliding file). Our scan's "[scan]" phase lines go
# to standard error. Last, our walls over the fastest peer's and over quorin-read-floor's.
#
# Groups are compared in one normal form (scan_vs_peers.py): exact groups only, paths mapped to
# (dev, inode) by lstat, hard links of one file collapsed into one member, zero-size files left out
# (no tool reports them by default), anything that is not a regular file kept as a member of its
# own (so reporting a symbolic link counts as a difference), groups of fewer than 2 members dropped.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/.." && pwd)"
profile=home
files=""
seed=20240226
runs=1,1
cache=both
tools="jdupes duff rdfind fdupes rmlint"
bin="$repo/build/bench/quorin-scan-bench"
floor="$repo/build/bench/quorin-read-floor"
floor_threads=8
baseline=""
lock=""
workdir=/tmp/quorin-scan-vs-peers
while [[ $# -gt 0 ]]; do
  case "$1" in
    --profile) profile="$2"; shift 2 ;;
    --files) files="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --cache) cache="$2"; shift 2 ;;
    --tools) tools="$2"; shift 2 ;;
    --lock) lock="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    --floor) floor="$2"; shift 2 ;;
    --floor-threads) floor_threads="$2"; shift 2 ;;
    --baseline) baseline="$2"; shift 2 ;;
    -h|--help) awk 'NR > 1 && /^#/ { print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    -*) echo "scan-vs-peers: unknown option $1" >&2; exit 2 ;;
    *) workdir="$1"; shift ;;
  esac
done
case "$profile" in
  home|content|small) ;;
  *) echo "scan-vs-peers: --profile takes home, content or small" >&2; exit 2 ;;
esac
case "$cache" in
  warm) caches=(warm) ;;
  cold) caches=(cold) ;;
  both) caches=(warm cold) ;;
  *) echo "scan-vs-peers: --cache takes warm, cold or both" >&2; exit 2 ;;
esac
[[ "$runs" =~ ^[1-9][0-9]*(,[1-9][0-9]*)?$ ]] || { echo "scan-vs-peers: --runs takes W or W,C (counts from 1)" >&2; exit 2; }
warm_runs="${runs%%,*}"
cold_runs="${runs#*,}"
[[ "$seed" =~ ^[0-9]+$ ]] || { echo "scan-vs-peers: --seed takes a number" >&2; exit 2; }
[[ -z "$files" || "$files" =~ ^[1-9][0-9]*$ ]] || { echo "scan-vs-peers: --files takes a count" >&2; exit 2; }
[[ "$floor_threads" =~ ^[1-9][0-9]*$ ]] || { echo "scan-vs-peers: --floor-threads takes a count" >&2; exit 2; }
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
for program in "$bin" "$floor" ${baseline:+"$baseline"}; do
  [[ -x "$program" ]] || { echo "scan-vs-peers: no program at $program (scripts/build.sh release quorin-scan-bench quorin-read-floor)" >&2; exit 2; }
done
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

[[ -n "$files" ]] || files="$(py default-files "$profile")"
echo "scan-vs-peers: $profile tree in $workdir/tree ($files files, seed $seed)" >&2
py make-tree "$workdir" "$files" "$profile" "$seed"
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

# Runs a command once under GNU time (after dropping the caches, for a cold run) and adds its wall
# time and peak RSS (KB) to the tool's list of this cache state.
timed() {
  local name="$1"; shift
  [[ -n "$lock" ]] && { exec 4> "$lock"; flock 4; }
  [[ "$state" == cold ]] && prepare_cache
  /usr/bin/time -f '%e %M' -o "$out/$name.time" "$@" || { echo "scan-vs-peers: $name failed (see $out)" >&3; return 1; }
  [[ -n "$lock" ]] && exec 4>&-
  tail -n 1 "$out/$name.time" >> "$out/$name-$state.walls"
}

# The tool's runs of this cache state taken together, in $wall and $rss: the best warm run, the
# median cold one (of an even count, the faster of the two middle ones).
pick() {
  read -r wall rss < <(sort -n "$out/$1-$state.walls" | awk -v warm="$([[ "$state" == warm ]] && echo 1)" \
    '{ w[NR] = $1; m[NR] = $2 } END { i = warm ? 1 : int((NR + 1) / 2); print w[i], m[i] }')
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

# One run of a tool; standard error (progress displays) goes to a file for every tool.
run_tool() {  # tool
  local o="$out/$1-$state"
  case "$1" in
    ours)   timed ours "$bin" --exact-only --json "$o.json" "$tree" > "$o.stdout" 2> "$o.stderr" ;;
    fdupes) timed "$1" sh -c 'fdupes -rn "$1" > "$2"' sh "$tree" "$o.txt" 2> "$o.stderr" ;;
    jdupes) timed "$1" sh -c 'jdupes -r "$1" > "$2"' sh "$tree" "$o.txt" 2> "$o.stderr" ;;
    # A "#" header before each cluster, names NUL-terminated: any byte may stand in a name.
    duff)   timed "$1" sh -c 'duff -r -z -0 -f "#" "$1" > "$2"' sh "$tree" "$o.txt" 2> "$o.stderr" ;;
    rdfind) timed "$1" rdfind -outputname "$o.txt" "$tree" > "$o.stdout" 2> "$o.stderr" ;;
    # Groups in rmlint's fdupes-like format; no rmlint.sh or rmlint.json is written.
    rmlint) timed "$1" rmlint -T df -o fdupes:"$o.txt" "$tree" > "$o.stdout" 2> "$o.stderr" ;;
    find)   timed find find "$tree" -printf '%s %i %p\n' > /dev/null ;;
    read)   timed read sh -c 'xargs -0 head -q -c 1T < "$1" > /dev/null' sh "$out/colliding.list" ;;
    floor)  timed floor "$floor" --threads "$floor_threads" "$tree" > "$o.stdout" 2> "$o.stderr" ;;
    ours-default) timed ours-default "$bin" --json "$o.json" "$tree" > "$o.stdout" 2> "$o.stderr" ;;
    baseline) timed baseline "$baseline" --exact-only --json "$o.json" "$tree" > "$o.stdout" 2> "$o.stderr" ;;
  esac
}

# The row of a tool from its runs, its groups from its last run's output.
report_tool() {  # tool
  local o="$out/$1-$state"
  pick "$1"
  case "$1" in
    ours)   py groups ours "$o.json" "$out/ours.groups"
            row "quorin-scan-bench --exact-only" "$(wc -l < "$out/ours.groups")" "-" "$(same "$out/truth.groups" "$out/ours.groups")"
            grep '^\[scan\]' "$o.stdout" | sed "s/^/  ours ($state, last run): /" >&2 ;;
    fdupes) compare "fdupes -rn" fdupes "$o.txt" "$o.groups" ;;
    jdupes) compare "jdupes -r" jdupes "$o.txt" "$o.groups" ;;
    duff)   compare "duff -r -z" duff "$o.txt" "$o.groups" ;;
    rdfind) compare "rdfind" rdfind "$o.txt" "$o.groups" ;;
    rmlint) compare "rmlint -T df" rmlint "$o.txt" "$o.groups" ;;
    find)   row "floor: find -printf walk" "-" "-" "-" ;;
    read)   row "floor: read of colliding files ($(tr -cd '\0' < "$out/colliding.list" | wc -c) files)" "-" "-" "-" ;;
    floor)  row "floor: quorin-read-floor ($floor_threads threads)" "-" "-" "-"
            sed "s/^/  floor ($state, last run): /" "$o.stdout" >&2 ;;
    ours-default) compare "quorin-scan-bench (default rules)" ours "$o.json" "$o.groups"
            grep '^\[scan\]' "$o.stdout" | sed "s/^/  ours, default rules ($state, last run): /" >&2 ;;
    baseline) compare "quorin-scan-bench --exact-only (baseline)" ours "$o.json" "$o.groups" ;;
  esac
}

# Ours first: the others' groups are compared with its.
lineup=(ours $tools find read floor ours-default ${baseline:+baseline})
for state in "${caches[@]}"; do
  count="$warm_runs"
  [[ "$state" == cold ]] && count="$cold_runs"
  echo "scan-vs-peers: $state cache, $count round(s)" >&2
  [[ "$state" == warm ]] && prepare_cache
  for ((round = 0; round < count; round++)); do
    for tool in "${lineup[@]}"; do run_tool "$tool"; done
  done
  for tool in "${lineup[@]}"; do report_tool "$tool"; done
done

echo
rounds=()
for state in "${caches[@]}"; do
  if [[ "$state" == warm ]]; then rounds+=("warm: best of $warm_runs run(s)"); else rounds+=("cold: median of $cold_runs run(s)"); fi
done
echo "$(nproc) processors; load average: $(cut -d' ' -f1-3 /proc/loadavg); $(IFS=,; echo "${rounds[*]}" | sed 's/,/, /g'); $entries entries"
py table "$rows" "$entries"
