#!/usr/bin/env bash
# Times quorin-scan-bench --exact-only against fdupes -rn, jdupes -r, rdfind and rmlint -T df on
# one generated tree, as whole processes, in one run with a warm cache, and checks that every tool
# finds the same groups of identical files.
#
#   bench/scan-vs-peers.sh [--files N] [--runs R] [--bin PATH] [WORKDIR]
#
# WORKDIR (default /tmp/quorin-scan-vs-peers) holds the tree (WORKDIR/tree, kept between runs and
# rebuilt only when its parameters change) and the tools' outputs (WORKDIR/out). Never point it
# into the repository. --files is the number of ordinary files (default 100000, about 20% of them
# copies); the tree adds same-size files that differ only in their first or last bytes, empty
# files, hard links, symbolic links, names that are not UTF-8 and seven large files (64 and 128
# MiB) of which some differ only in the first, middle or last byte. --bin is the scanner (default
# build/bench/quorin-scan-bench; build it with scripts/build.sh release quorin-scan-bench).
# Missing peers are installed with apt-get (needs root).
#
# Rows: every tool's wall time and peak RSS (GNU time) with the best of R runs; the floor: a walk
# (find -printf of size and inode) and a read of every file that shares its size with another one
# (the bytes an exact matcher must read; head -c rather than cat, which maps and unmaps a buffer
# per file, dear on some virtual machines); and our scan with the default rules (exact groups compared; a group of
# identical files inside duplicate folders is reported as the folders then). Each tool's groups
# are checked against ours and against the truth (size and SHA-256 of every colliding file).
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
bin="$repo/build/bench/quorin-scan-bench"
workdir=/tmp/quorin-scan-vs-peers
while [[ $# -gt 0 ]]; do
  case "$1" in
    --files) files="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    -h|--help) awk 'NR > 1 && /^#/ { print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    -*) echo "scan-vs-peers: unknown option $1" >&2; exit 2 ;;
    *) workdir="$1"; shift ;;
  esac
done
workdir="$(realpath -m "$workdir")"
case "$workdir/" in
  "$repo"/*) echo "scan-vs-peers: $workdir is inside the repository" >&2; exit 2 ;;
esac
[[ -x "$bin" ]] || { echo "scan-vs-peers: no scanner at $bin (scripts/build.sh release quorin-scan-bench)" >&2; exit 2; }

missing=()
for tool in fdupes jdupes rdfind rmlint python3; do command -v "$tool" >/dev/null || missing+=("$tool"); done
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

# Warm-up: every byte of the tree and every inode into the caches.
find "$tree" -printf '' 
find "$tree" -type f -print0 | xargs -0 cat > /dev/null

exec 3>&2  # the script's own standard error, while a tool's goes to a file
rows="$out/rows.tsv"
: > "$rows"

# Runs a command R times under GNU time; leaves the best wall time and its peak RSS in $wall, $rss.
timed() {
  local name="$1"; shift
  wall=""; rss=""
  for ((r = 0; r < runs; r++)); do
    /usr/bin/time -f '%e %M' -o "$out/$name.time" "$@" || { echo "scan-vs-peers: $name failed (see $out)" >&3; return 1; }
    read -r w m < <(tail -n 1 "$out/$name.time")
    if [[ -z "$wall" ]] || awk -v a="$w" -v b="$wall" 'BEGIN { exit !(a < b) }'; then wall="$w"; rss="$m"; fi
  done
}

# Adds a row: tool, wall s, peak RSS MB, number of groups, whether they equal ours and the truth.
row() {
  local name="$1" groups="$2" ours="$3" truth="$4"
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$wall" "$(awk -v k="$rss" 'BEGIN { printf "%.0f", k / 1024 }')" \
    "$groups" "$ours" "$truth" >> "$rows"
}

same() {  # a b: "yes", or "NO" with the first differing lines on standard error
  if cmp -s "$1" "$2"; then echo yes; else echo NO; diff "$1" "$2" | head -n 6 | sed "s|^|  $(basename "$2"): |" >&2; fi
}

compare() {  # name kind output
  local name="$1" kind="$2" output="$3" file="$out/$2.groups"
  [[ "$name" == *default* ]] && file="$out/$2-default.groups"
  py groups "$kind" "$output" "$file"
  row "$name" "$(wc -l < "$file")" "$(same "$out/ours.groups" "$file")" "$(same "$out/truth.groups" "$file")"
}

py truth "$workdir" "$out/truth.groups"

timed ours "$bin" --exact-only --json "$out/ours.json" "$tree" > "$out/ours.stdout" 2> "$out/ours.stderr"
py groups ours "$out/ours.json" "$out/ours.groups"
row "quorin-scan-bench --exact-only" "$(wc -l < "$out/ours.groups")" "-" "$(same "$out/truth.groups" "$out/ours.groups")"
grep '^\[scan\]' "$out/ours.stdout" | sed 's/^/  ours: /' >&2

# Standard error (progress displays) goes to a file for every tool.
timed fdupes sh -c 'fdupes -rn "$1" > "$2"' sh "$tree" "$out/fdupes.txt" 2> "$out/fdupes.stderr"
compare "fdupes -rn" fdupes "$out/fdupes.txt"

timed jdupes sh -c 'jdupes -r "$1" > "$2"' sh "$tree" "$out/jdupes.txt" 2> "$out/jdupes.stderr"
compare "jdupes -r" jdupes "$out/jdupes.txt"

timed rdfind rdfind -outputname "$out/rdfind.txt" "$tree" > "$out/rdfind.stdout" 2> "$out/rdfind.stderr"
compare "rdfind" rdfind "$out/rdfind.txt"

# Groups in rmlint's fdupes-like format; no rmlint.sh or rmlint.json is written.
timed rmlint rmlint -T df -o fdupes:"$out/rmlint.txt" "$tree" > "$out/rmlint.stdout" 2> "$out/rmlint.stderr"
compare "rmlint -T df" rmlint "$out/rmlint.txt"

timed find find "$tree" -printf '%s %i %p\n' > /dev/null
row "floor: find -printf walk" "-" "-" "-"

timed read sh -c 'xargs -0 head -q -c 1T < "$1" > /dev/null' sh "$out/colliding.list"
row "floor: read of colliding files ($(tr -cd '\0' < "$out/colliding.list" | wc -c) files)" "-" "-" "-"

timed ours-default "$bin" --json "$out/ours-default.json" "$tree" > "$out/ours-default.stdout" 2> "$out/ours-default.stderr"
compare "quorin-scan-bench (default rules)" ours "$out/ours-default.json"

echo
echo "$(nproc) processors; load average: $(cut -d' ' -f1-3 /proc/loadavg); best of $runs run(s); warm cache"
py table "$rows"
