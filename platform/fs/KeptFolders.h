#pragma once
// KeptFolders: descriptors of folders below roots, kept so that what lies below a folder is opened
// from the nearest kept folder above it. A walk keeps each folder it lists and opens its subfolders
// from it; a scan's reads keep each file's folder and open its files from it. A folder or file deep
// in a tree then resolves one name, where resolving its whole path from the root made the cost of a
// tree grow with the square of its depth; and a root is opened by its path once, not per file.
//
// Guarantees
// - At most `capacity` descriptors are kept; the least recently used goes first. One a caller still
//   holds stays open until the caller lets it go. So any number of roots, in any order, costs a
//   bounded number of descriptors.
// - A root is opened by its path only when none of its descriptors is kept (a root that is a link
//   stands for what it names then). It must be the folder its path named the first time this object
//   opened it and, when the caller names one, the folder the caller names (the device and inode a
//   walk saw): else the open fails with ESTALE and nothing below the root is opened. Folders kept
//   below a root serve only callers that name the same folder, or none.
// - Below a kept folder everything is opened with a BeneathOpener: never outside that folder, never
//   through a link.
// - Running out of descriptors (EMFILE, ENFILE) closes the kept ones no caller holds and tries again,
//   as openWithinDescriptorLimit does.
//
// Cost: finding the nearest kept folder above a path of n bytes with k names hashes the n bytes once
// and makes at most k + 1 lookups, under one lock that is never held across a system call.
//
// Thread-safe. Every failure returns -1 or null with errno set.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/fs/BeneathOpener.h"
#include "platform/fs/Descriptor.h"
#include "platform/fs/EntryStat.h"
#include "platform/fs/SystemCalls.h"

namespace quorin::fs {

// A root as a caller knows it: its path (spelt the same way by every caller of one KeptFolders)
// and, when known, the folder it named when the walk opened it.
struct FolderRoot {
    const std::filesystem::path& path;
    std::optional<FileIdentity> identity;
};

class KeptFolders {
public:
    static constexpr std::size_t kDefaultCapacity = 64;

    // Null calls: the live system calls.
    explicit KeptFolders(std::size_t capacity = kDefaultCapacity, std::shared_ptr<const SystemCalls> calls = nullptr);
    ~KeptFolders();
    KeptFolders(const KeptFolders&) = delete;
    KeptFolders& operator=(const KeptFolders&) = delete;

    // Opens `relativePath` below the root ("" is the root itself) with `flags`, which hold
    // O_NOFOLLOW, from the nearest kept folder above it. Nothing new is kept.
    int open(const FolderRoot& root, std::string_view relativePath, int flags);

    // The folder `relativePath` below the root, kept: its kept descriptor, or one opened (O_PATH)
    // from the nearest kept folder above it and kept from now on.
    std::shared_ptr<const Descriptor> folder(const FolderRoot& root, std::string_view relativePath);

    // Keeps `fd`, a descriptor of the folder `relativePath` below the root that open() gave; this
    // object closes it. A root's own descriptor ("") may come from elsewhere: opened by the root's
    // path, and the folder `root.identity` names.
    void keep(const FolderRoot& root, std::string_view relativePath, int fd);

    // Closes every kept descriptor no caller holds.
    void release();

    std::size_t keptCount() const;

private:
    struct Root {
        std::optional<FileIdentity> identity;  // what the path named when first opened
    };
    struct Key {
        const Root* root;
        std::string relativePath;
    };
    struct Probe {
        const Root* root;
        std::string_view relativePath;
        std::size_t hash;
    };
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(const Key& key) const;
        std::size_t operator()(const Probe& probe) const { return probe.hash; }
    };
    struct KeyEqual {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            return a.root == b.root && std::string_view(a.relativePath) == std::string_view(b.relativePath);
        }
    };
    struct Entry {
        std::shared_ptr<const Descriptor> descriptor;
        std::list<const Key*>::iterator use;
    };
    // The kept folder nearest above `relativePath` (itself too with `orSelf`), and how many of its
    // bytes it covers.
    struct Base {
        std::shared_ptr<const Descriptor> descriptor;
        std::size_t covered = 0;
    };

    Root* rootLocked(const FolderRoot& root);
    // False when the caller names another folder than the root's.
    static bool agrees(const Root& kept, const FolderRoot& root);
    std::optional<Base> nearest(const FolderRoot& root, std::string_view relativePath, bool orSelf);
    std::optional<Base> openRoot(const FolderRoot& root, Root& kept);
    // The kept descriptor, `fd`'s or one kept already under that key.
    std::shared_ptr<const Descriptor> keepLocked(Root& root, std::string_view relativePath, int fd,
                                                 std::vector<std::shared_ptr<const Descriptor>>& dropped);
    int openBelow(int folderFd, std::string_view relativePath, int flags);

    const std::size_t capacity_;
    const std::shared_ptr<const SystemCalls> calls_;
    const BeneathOpener opener_;

    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::unique_ptr<Root>> roots_;
    std::unordered_map<Key, Entry, KeyHash, KeyEqual> kept_;
    std::list<const Key*> uses_;  // most recent first
};

// Opens the folder at `path` (O_PATH; a link stands for what it names) to open what lies below it;
// with `identity`, it must be that folder, else ESTALE. For a single open: KeptFolders keeps them.
int openRootFolder(const std::filesystem::path& path, const std::optional<FileIdentity>& identity,
                   const SystemCalls& calls);

}  // namespace quorin::fs
