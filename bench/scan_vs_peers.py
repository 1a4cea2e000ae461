#!/usr/bin/env python3
"""Helpers of scan-vs-peers.sh: the generated tree, the floor's file list, reading each tool's
groups in one normal form, and the table.

Normal form of a tool's groups (the same rules for every tool, ours included):
  - exact-content groups only (our export: groups of type "exact hash");
  - every path is mapped to (st_dev, st_ino) with lstat, so hard links of one file are one member
    and a symbolic link is itself, never its target;
  - zero-size files are left out (every peer ignores them by default, and so does our scan);
  - a path that no longer exists, or is not a regular file, stays in as a member of its own, so a
    tool that reports one differs from the truth;
  - groups of fewer than 2 members are dropped.
The normal form is a sorted list of sorted member lists, written one group per line.

Subcommands:
  make-tree DIR FILES        build the tree (deterministic; skipped when DIR/complete matches;
                             refused when DIR holds a tree of other parameters)
  colliding DIR              NUL-separated paths of the non-empty regular files that share their
                             size with another file (one path per inode): the bytes any exact
                             matcher has to look at
  truth DIR NORMAL           the true groups (size and SHA-256 of the content) in normal form
  groups KIND OUTPUT NORMAL  read a tool's OUTPUT (KIND: ours, fdupes, jdupes, duff, rdfind, rmlint)
                             and write its normal form to NORMAL
  table ROWS ENTRIES         print the table of a tab-separated rows file; ENTRIES: the tree's
                             number of entries, for the peak RSS per entry
"""

import hashlib
import json
import math
import os
import random
import stat
import sys

TREE_VERSION = "4"
SEED = 20240226
MiB = 1024 * 1024


# --- The tree ---------------------------------------------------------------------------------

def folder_layout(rng, files_root, total_files):
    """Folders of 10 to 2,000 entries nested three or four deep, like a home folder: leaf folders of
    files (sizes spread evenly on a log scale, so most are small and a few are large), gathered 10
    to 40 at a time into parent folders, until one level fits below the root. Returns one leaf
    folder per file, in a shuffled order, so that copies land far from their originals."""
    capacities = []
    while sum(capacities) < total_files:
        capacities.append(round(math.exp(rng.uniform(math.log(10), math.log(2000)))))
    above = [""] * len(capacities)  # per leaf folder, the folders above it
    nodes = [[leaf] for leaf in range(len(capacities))]  # the top level: the leaf folders below each
    depth = 0
    while depth < 2 or len(nodes) > 40:
        parents = []
        start = 0
        while start < len(nodes):
            count = rng.randint(10, 40)
            name = f"d{depth}-{len(parents):04d}"
            members = [leaf for node in nodes[start:start + count] for leaf in node]
            for leaf in members:
                above[leaf] = os.path.join(name, above[leaf])
            parents.append(members)
            start += count
        nodes = parents
        depth += 1
    leaves = [os.path.join(files_root, above[leaf], f"f{leaf:05d}") for leaf in range(len(capacities))]
    for leaf in leaves:
        os.makedirs(leaf, exist_ok=True)
    slots = [index for index, capacity in enumerate(capacities) for _ in range(capacity)]
    rng.shuffle(slots)
    return [leaves[slot] for slot in slots[:total_files]]


def make_tree(root, total_files):
    """Regular files (about 20% of them copies) in nested folders of 10 to 2,000 entries, same-size
    files that differ only in their first or last bytes, zero-size files, hard links, symbolic
    links, names that are not UTF-8, and large files that differ only in their last or middle byte.
    No name starts with a dot. The same parameters make the same tree, byte for byte."""
    marker = os.path.join(root, "complete")
    stamp = f"{TREE_VERSION} {SEED} {total_files}\n"
    if os.path.exists(marker):
        made = open(marker).read()
        if made == stamp:
            return
        # A million files take minutes to make: a mistyped count must not throw them away.
        version, _, files = made.split()
        sys.exit(f"scan_vs_peers: {root} holds a tree of {files} files (version {version}); give that count, "
                 f"another folder, or remove {root} first")
    if os.path.exists(root) and os.listdir(root):
        sys.exit(f"scan_vs_peers: {root} holds something else; give an empty or new folder")
    os.makedirs(root, exist_ok=True)
    rng = random.Random(SEED)
    files_root = os.path.join(root, "tree")
    folder_of_file = folder_layout(rng, files_root, total_files)

    def place(index, suffix=".dat"):
        return os.path.join(folder_of_file[index], f"f{index:07d}{suffix}")

    def write(path, data):
        with open(path, "wb") as f:
            f.write(data)

    # Sizes shared by many different files, and one common body per shared size.
    shared_sizes = sorted({rng.randint(512, 16 * 1024) for _ in range(300)})
    bodies = {size: rng.randbytes(size) for size in shared_sizes}
    originals = []  # paths of files that copies may be made of
    copies_wanted = total_files // 5
    for index in range(total_files - copies_wanted):
        kind = rng.random()
        if kind < 0.5:  # a size of its own, mostly
            data = rng.randbytes(int(rng.lognormvariate(8.0, 1.0)) + 1)
        else:  # a shared size: same body, a unique stamp at the start or at the end
            size = rng.choice(shared_sizes)
            stamp_bytes = index.to_bytes(8, "little")
            body = bodies[size]
            data = stamp_bytes + body[8:] if kind < 0.75 else body[:-8] + stamp_bytes
        path = place(index)
        write(path, data)
        originals.append(path)
    for n in range(copies_wanted):
        source = originals[rng.randrange(len(originals))]
        with open(source, "rb") as f:
            data = f.read()
        write(place(len(originals) + n, ".copy"), data)

    extras = os.path.join(files_root, "extras")
    os.makedirs(extras, exist_ok=True)
    for n in range(30):
        write(os.path.join(extras, f"empty{n:02d}"), b"")
    # Hard links: of files that may have copies, and of files that surely have none.
    for n in range(20):
        os.link(originals[rng.randrange(len(originals))], os.path.join(extras, f"hardlink{n:02d}"))
    for n in range(10):
        lonely = os.path.join(extras, f"lonely{n:02d}")
        write(lonely, b"lonely " + rng.randbytes(4000) + n.to_bytes(2, "little"))
        os.link(lonely, os.path.join(extras, f"lonely{n:02d}-link"))
    # Symbolic links, each to a different file.
    for n in range(20):
        os.symlink(originals[n * 7], os.path.join(extras, f"symlink{n:02d}"))
    # Names that are not UTF-8.
    odd = rng.randbytes(3000)
    write(os.fsencode(extras) + b"/\xff\xfe-odd.dat", odd)
    write(os.fsencode(extras) + b"/\xff\xfe-odd-copy.dat", odd)

    large = os.path.join(files_root, "large")
    os.makedirs(large, exist_ok=True)
    big = bytearray(rng.randbytes(128 * MiB))
    write(os.path.join(large, "big-a.bin"), big)
    write(os.path.join(large, "big-a-copy.bin"), big)
    big[-1] ^= 1
    write(os.path.join(large, "big-a-last-byte.bin"), big)
    big[-1] ^= 1
    big[len(big) // 2] ^= 1
    write(os.path.join(large, "big-a-middle-byte.bin"), big)
    medium = bytearray(rng.randbytes(64 * MiB))
    write(os.path.join(large, "big-b.bin"), medium)
    medium[0] ^= 1
    write(os.path.join(large, "big-b-first-byte.bin"), medium)
    medium[0] ^= 1
    medium[-1] ^= 1
    write(os.path.join(large, "big-b-last-byte.bin"), medium)

    with open(marker, "w") as f:
        f.write(stamp)


def files_sharing_a_size(root):
    """The non-empty regular files of the tree that share their size with another one, one path per
    inode, grouped by size."""
    by_size = {}
    seen = set()
    for folder, _, names in os.walk(os.fsencode(os.path.join(root, "tree"))):
        for name in names:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            if not stat.S_ISREG(st.st_mode) or st.st_size == 0 or (st.st_dev, st.st_ino) in seen:
                continue
            seen.add((st.st_dev, st.st_ino))
            by_size.setdefault(st.st_size, []).append(path)
    return [paths for paths in by_size.values() if len(paths) > 1]


def colliding(root):
    out = sys.stdout.buffer
    for paths in files_sharing_a_size(root):
        for path in paths:
            out.write(path + b"\0")


def truth(root, normal_path):
    """The true groups, by size and SHA-256 of the whole content."""
    groups = {}
    for paths in files_sharing_a_size(root):
        for path in paths:
            digest = hashlib.sha256()
            with open(path, "rb") as f:
                while chunk := f.read(4 * MiB):
                    digest.update(chunk)
            groups.setdefault((os.lstat(path).st_size, digest.digest()), []).append(path)
    write_normal_form(list(groups.values()), normal_path)


# --- Reading the tools' groups -----------------------------------------------------------------

def blank_line_groups(output):
    """fdupes, jdupes and rmlint's fdupes formatter: one path per line, groups separated by an empty
    line."""
    groups, current = [], []
    with open(output, "rb") as f:
        for line in f.read().split(b"\n"):
            if line:
                current.append(line)
            elif current:
                groups.append(current)
                current = []
    if current:
        groups.append(current)
    return groups


def duff_groups(output):
    """duff -0 -f '#': a header "#" before each cluster, then its paths, all NUL-terminated (the tree
    holds no name "#")."""
    groups = []
    with open(output, "rb") as f:
        for field in f.read().split(b"\0"):
            if field == b"#":
                groups.append([])
            elif field:
                groups[-1].append(field)
    return groups


def rdfind_groups(output):
    """results.txt: "duptype id depth size device inode priority name"; a group's first occurrence
    has id N, its other members -N."""
    groups = {}
    with open(output, "rb") as f:
        for line in f:
            if line.startswith(b"#"):
                continue
            fields = line.rstrip(b"\n").split(b" ", 7)
            if len(fields) < 8:
                continue
            groups.setdefault(abs(int(fields[1])), []).append(fields[7])
    return list(groups.values())


def import_path_text(text):
    """Undoes the export's escaping: U+10FF80..U+10FFFF stand for the bytes 0x80..0xFF."""
    out = bytearray()
    for ch in text:
        code = ord(ch)
        if 0x10FF80 <= code <= 0x10FFFF:
            out.append(code - 0x10FF00)
        else:
            out += ch.encode("utf-8", "surrogatepass")
    return bytes(out)


def our_groups(output):
    with open(output, "rb") as f:
        export = json.loads(f.read())
    groups = []
    for equivalence in export["equivalences"]:
        if equivalence["type"] != "exact hash":
            continue
        members = []
        for duplicate in equivalence["duplicates"]:
            base = import_path_text(duplicate["scanLocation"])
            if base.startswith(b"~"):
                base = os.path.expanduser(base)
            relative = import_path_text(duplicate["path"])
            members.append(os.path.join(base, relative) if relative else base.rstrip(b"/"))
        groups.append(members)
    return groups


READERS = {"ours": our_groups, "fdupes": blank_line_groups, "jdupes": blank_line_groups,
           "duff": duff_groups, "rdfind": rdfind_groups, "rmlint": blank_line_groups}


def member(path):
    try:
        st = os.lstat(path)
    except OSError:
        return f"missing:{os.fsdecode(path)}"
    if not stat.S_ISREG(st.st_mode):
        return f"not-a-file:{os.fsdecode(path)}"
    if st.st_size == 0:
        return None
    return f"{st.st_dev}:{st.st_ino}"


def normal_form(groups):
    normal = []
    for group in groups:
        members = {m for m in (member(path) for path in group) if m is not None}
        if len(members) >= 2:
            normal.append(sorted(members))
    return sorted(normal)


def write_groups(kind, output, normal_path):
    write_normal_form(READERS[kind](output), normal_path)


def write_normal_form(groups, normal_path):
    normal = normal_form(groups)
    with open(normal_path, "w") as f:
        for group in normal:
            f.write(" ".join(group) + "\n")


def table(rows_path, entries):
    """Rows: cache, tool, wall s, peak RSS KB, groups, = ours?, = truth?. Adds the peak RSS per entry
    of the tree and, per cache state, our exact-only and default-rules walls over the fastest peer's."""
    rows = [line.rstrip("\n").split("\t") for line in open(rows_path) if line.strip()]
    header = ["cache", "tool", "wall s", "peak RSS MB", "RSS B/entry", "groups", "= ours?", "= truth?"]
    shown = [[r[0], r[1], r[2], f"{int(r[3]) / 1024:.0f}", f"{int(r[3]) * 1024 / entries:.0f}", *r[4:]] for r in rows]
    widths = [max(len(header[i]), *(len(r[i]) for r in shown)) for i in range(len(header))]
    print("  ".join(h.ljust(w) for h, w in zip(header, widths)))
    for row in shown:
        print("  ".join(c.ljust(w) for c, w in zip(row, widths)))
    for cache in dict.fromkeys(r[0] for r in rows):
        walls = {r[1]: float(r[2]) for r in rows if r[0] == cache}
        peers = {tool: wall for tool, wall in walls.items() if not tool.startswith(("quorin", "floor"))}
        if not peers:
            continue
        fastest = min(peers, key=peers.get)
        ratios = ", ".join(f"{tool} {wall / peers[fastest]:.2f}x" for tool, wall in walls.items()
                           if tool.startswith("quorin"))
        print(f"{cache}: against the fastest peer ({fastest}, {peers[fastest]:.2f} s): {ratios}")


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    if command == "make-tree" and len(argv) == 4:
        make_tree(argv[2], int(argv[3]))
    elif command == "colliding" and len(argv) == 3:
        colliding(argv[2])
    elif command == "truth" and len(argv) == 4:
        truth(argv[2], argv[3])
    elif command == "groups" and len(argv) == 5 and argv[2] in READERS:
        write_groups(argv[2], argv[3], argv[4])
    elif command == "table" and len(argv) == 4:
        table(argv[2], int(argv[3]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
