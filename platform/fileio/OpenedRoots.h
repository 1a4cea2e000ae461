#pragma once
// OpenedRoots: the folders of a walk's roots, each opened (O_PATH) the first time a file below it
// is opened and kept open until the OpenedRoots goes. Opening a file beneath its root then resolves
// only the part of its path below the root: without it, every file's open resolves the root's
// path again and opens and closes its folder, two system calls of the eight a small file's digest
// makes.
//
// A root is resolved once per OpenedRoots, as ReadOnlyFile resolves it (a root that is a link
// stands for the folder it named then); a root renamed or replaced afterwards is still the folder
// first opened. Keep one only as long as the walk whose roots it holds: one scan's digests. A root
// that cannot be opened is not kept, so the next file below it tries again.
//
// Thread-safe; each distinct root costs one descriptor. Looking a root up is O(roots) under a lock:
// a scan has a few roots.

#include <filesystem>
#include <mutex>
#include <vector>

namespace quorin::fileio {

class OpenedRoots {
public:
    OpenedRoots() = default;
    ~OpenedRoots();
    OpenedRoots(const OpenedRoots&) = delete;
    OpenedRoots& operator=(const OpenedRoots&) = delete;

    // The descriptor of `root`'s folder, open until this object goes; -1 with errno set when the
    // folder cannot be opened.
    int descriptorOf(const std::filesystem::path& root);

private:
    struct Root {
        std::filesystem::path path;
        int fd;
    };

    std::mutex mutex_;
    std::vector<Root> roots_;
};

}  // namespace quorin::fileio
