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
  make-tree DIR FILES [PROFILE [SEED]]
                             build the tree of PROFILE (home, content or small; default home) from
                             SEED (default 20240226): the same arguments make the same tree, byte
                             for byte; skipped when DIR/complete matches, refused when DIR holds a
                             tree of other parameters
  default-files PROFILE      the number of files a PROFILE's tree has when none is given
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


def make_tree(root, total_files, profile="home", seed=SEED):
    """The tree of `profile` (PROFILES) with `total_files` files, made from `seed`. No name starts
    with a dot. The same parameters make the same tree, byte for byte."""
    marker = os.path.join(root, "complete")
    # A home tree's stamp is the one of the time before profiles: the trees made then are kept.
    stamp = f"{TREE_VERSION} {seed} {total_files}" + ("" if profile == "home" else f" {profile}") + "\n"
    if os.path.exists(marker):
        made = open(marker).read()
        if made == stamp:
            return
        # A million files take minutes to make: a mistyped count must not throw them away.
        version, made_seed, files, *made_profile = made.split()
        sys.exit(f"scan_vs_peers: {root} holds a {(made_profile or ['home'])[0]} tree of {files} files (seed "
                 f"{made_seed}, version {version}); give those, another folder, or remove {root} first")
    if os.path.exists(root) and os.listdir(root):
        sys.exit(f"scan_vs_peers: {root} holds something else; give an empty or new folder")
    os.makedirs(root, exist_ok=True)
    PROFILES[profile][1](random.Random(seed), os.path.join(root, "tree"), total_files)
    with open(marker, "w") as f:
        f.write(stamp)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def placer(folder_of_file):
    """Where the file of each index goes: its leaf folder, a name of its own."""
    return lambda index, suffix=".dat": os.path.join(folder_of_file[index], f"f{index:07d}{suffix}")


def make_home_tree(rng, files_root, total_files):
    """Regular files (about 20% of them copies) in nested folders of 10 to 2,000 entries, same-size
    files that differ only in their first or last bytes, zero-size files, hard links, symbolic
    links, names that are not UTF-8, and large files that differ only in their last or middle byte."""
    place = placer(folder_layout(rng, files_root, total_files))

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


def random_bytes(rng, size):
    """`size` bytes of `rng`, made 16 MiB at a time (randbytes refuses 256 MiB at once)."""
    piece = 16 * MiB
    return bytearray().join(rng.randbytes(min(piece, size - done)) for done in range(0, size, piece))


# The content tree's sizes: doublings from 1 KiB up, the last one [128 MiB, 256 MiB], and the part
# of the files each holds: fewer below 8 KiB (their sizes would nearly all be shared), as many in
# each up to 128 KiB, half as many in each above, so that each doubling above 128 KiB holds about
# as many bytes as the next: 20,000 files take about 3.5 GB.
CONTENT_DOUBLINGS = 18
CONTENT_WEIGHTS = [0.25, 0.5, 0.75] + [1.0] * 4 + [0.5 ** (k - 6) for k in range(7, CONTENT_DOUBLINGS)]
# What a member of a same-size set is beside its set's first file: a copy, or a near-copy that
# differs only in the byte named.
NEAR_COPY_BYTES = ("first", "middle", "last")


def make_content_tree(rng, files_root, total_files):
    """Content-heavy: about `total_files` regular files whose sizes spread on a log scale from 1 KiB
    to 256 MiB (CONTENT_WEIGHTS) in nested folders of 10 to 2,000 entries. In each doubling about
    half of the files have a size of their own (as far as the doubling has sizes enough), the other
    half are in sets of 2 to 4 files of one size: a first file, and members that are its copies (half
    of them) or near-copies that differ from it only in the first, middle or last byte, which a tool
    must read to the end, or close to it, to tell apart. Then hard links (of about 1% of the files),
    symbolic links (0.5%), empty files, names that are not UTF-8, and a WAV file with copies under
    other names."""
    used_sizes = set()

    def size_in(doubling):
        # A size not used yet when one is found in a few draws: the smallest doublings have few.
        for _ in range(20):
            size = min(int(1024 * 2 ** (doubling + rng.random())), 256 * MiB)
            if size not in used_sizes:
                break
        used_sizes.add(size)
        return size

    plan = []  # per group: its size and its members beside the first ("copy" or a NEAR_COPY_BYTES)
    total_weight = sum(CONTENT_WEIGHTS)
    for doubling, weight in enumerate(CONTENT_WEIGHTS):
        count = round(total_files * weight / total_weight)
        # The largest doublings hold two or three files: two of them are a set.
        in_sets = max(count - count // 2, 2) if count >= 2 else 0
        for _ in range(count - in_sets):
            plan.append((size_in(doubling), []))
        while in_sets > 0:
            members = min(rng.randint(2, 4), in_sets)
            if in_sets - members == 1:
                members += 1
            in_sets -= members
            others = ["copy" if rng.random() < 0.5 else rng.choice(NEAR_COPY_BYTES) for _ in range(members - 1)]
            plan.append((size_in(doubling), others))
    place = placer(folder_layout(rng, files_root, sum(1 + len(others) for _, others in plan)))

    regular = []
    for size, others in plan:
        data = random_bytes(rng, size)
        first = place(len(regular))
        write(first, data)
        regular.append(first)
        for other in others:
            at = {"copy": None, "first": 0, "middle": size // 2, "last": size - 1}[other]
            if at is not None:
                data[at] ^= 1
            path = place(len(regular), ".copy" if at is None else f".{other}")
            write(path, data)
            regular.append(path)
            if at is not None:
                data[at] ^= 1

    extras = os.path.join(files_root, "extras")
    os.makedirs(extras, exist_ok=True)
    for n in range(20):
        write(os.path.join(extras, f"empty{n:02d}"), b"")
    for n in range(max(1, len(regular) // 100)):
        os.link(regular[rng.randrange(len(regular))], os.path.join(extras, f"hardlink{n:04d}"))
    for n in range(max(1, len(regular) // 200)):
        os.symlink(regular[rng.randrange(len(regular))], os.path.join(extras, f"symlink{n:04d}"))
    odd = rng.randbytes(5000)
    write(os.fsencode(extras) + b"/\xff\xfe-odd.dat", odd)
    write(os.fsencode(extras) + b"/\xff\xfe-odd-copy.dat", odd)
    # A WAV file larger than a sample and its copies under other names.
    take = random_bytes(rng, 9 * MiB)
    for name in ("take.wav", "TAKE-copy.WAV", "take-copy.bin"):
        write(os.path.join(extras, name), take)


def make_small_tree(rng, files_root, total_files):
    """Small files only: `total_files` regular files of 1 to 8 KiB (sizes spread evenly), a third of
    them copies of others, in nested folders of 10 to 2,000 entries. Nearly every size is shared, so
    nearly every file is read: the walk and the per-file cost of a read are what is measured."""
    place = placer(folder_layout(rng, files_root, total_files))
    copies_wanted = total_files // 3
    originals = []
    for index in range(total_files - copies_wanted):
        path = place(index)
        write(path, rng.randbytes(rng.randint(1024, 8192)))
        originals.append(path)
    for n in range(copies_wanted):
        with open(originals[rng.randrange(len(originals))], "rb") as f:
            data = f.read()
        write(place(len(originals) + n, ".copy"), data)


# Per profile: the number of files when none is given, and the builder of the tree.
PROFILES = {
    "home": (100000, make_home_tree),
    "content": (20000, make_content_tree),
    "small": (250000, make_small_tree),
}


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


# The row of the floor program, whose wall our walls are set beside.
READ_FLOOR_ROW = "floor: quorin-read-floor"


def table(rows_path, entries):
    """Rows: cache, tool, wall s, peak RSS KB, groups, = ours?, = truth?. Adds the peak RSS per entry
    of the tree and, per cache state, our exact-only and default-rules walls over the fastest peer's
    and over the floor program's."""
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
        floor = next((wall for tool, wall in walls.items() if tool.startswith(READ_FLOOR_ROW)), None)
        ours = {tool: wall for tool, wall in walls.items() if tool.startswith("quorin")}
        if peers:
            fastest = min(peers, key=peers.get)
            ratios = ", ".join(f"{tool} {wall / peers[fastest]:.2f}x" for tool, wall in ours.items())
            print(f"{cache}: against the fastest peer ({fastest}, {peers[fastest]:.2f} s): {ratios}")
        if floor:
            ratios = ", ".join(f"{tool} {wall / floor:.2f}x" for tool, wall in ours.items())
            print(f"{cache}: against the floor ({READ_FLOOR_ROW}, {floor:.2f} s): {ratios}")


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    if command == "make-tree" and 4 <= len(argv) <= 6 and (len(argv) < 5 or argv[4] in PROFILES):
        make_tree(argv[2], int(argv[3]), *argv[4:5], *(int(seed) for seed in argv[5:6]))
    elif command == "default-files" and len(argv) == 3 and argv[2] in PROFILES:
        print(PROFILES[argv[2]][0])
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
