/*
 * Keeps a bounded set of open folder descriptors, least recently used dropped first, so that
 * opening a path starts at the deepest folder already kept above it instead of at the root.
 * Lookups go through nearest(), which falls back to openRoot(); whatever is opened to be kept goes
 * through keepLocked(). The map, the use list and the roots share one mutex, which is not held
 * while folders are opened. Failures come back as -1, null or an empty optional, with the cause in
 * errno.
 */
#include "platform/fs/KeptFolders.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "platform/fs/DescriptorLimit.h"

namespace quorin::fs {

namespace {

constexpr int kKeptFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A root that is a link stands for what it names: the user named the link.
constexpr int kRootFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// FNV-1a over the relative path's bytes, so the hash of every folder above a path falls out of one
// pass over it; the root's address tells the roots apart.
constexpr std::uint64_t kHashSeed = 0xCBF29CE484222325ULL;
constexpr std::uint64_t kHashPrime = 0x100000001B3ULL;

// The cast matters where char is signed: a byte such as 0xC3 would otherwise sign-extend and flip
// the upper bits of the hash as well.
std::uint64_t hashStep(std::uint64_t hash, char byte) { return (hash ^ static_cast<unsigned char>(byte)) * kHashPrime; }

// The root is mixed in last, so nearest() can hash all prefixes before it takes the lock and knows
// the Root's address.
std::size_t withRoot(std::uint64_t hash, const void* root) {
    return static_cast<std::size_t>(hash ^ (reinterpret_cast<std::uintptr_t>(root) * 0x9E3779B97F4A7C15ULL));
}

std::optional<FileIdentity> identityOf(int fd, const SystemCalls& calls) {
    struct stat info {};
    if (calls.fstat(fd, &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

// Without an identity whatever opens is accepted. With one, a different folder at the path gives
// ESTALE, and a failed fstat keeps its own errno, saved because close may overwrite it.
int openRootFolder(const std::filesystem::path& path, const std::optional<FileIdentity>& identity, const SystemCalls& calls) {
    const int fd = openWithinDescriptorLimit([&] { return calls.openat(AT_FDCWD, path.c_str(), kRootFolderFlags); });
    if (fd < 0 || !identity) return fd;
    const auto actual = identityOf(fd, calls);
    if (actual == identity) return fd;
    const int error = actual ? ESTALE : errno;
    calls.close(fd);
    errno = error;
    return -1;
}

// Must give the same value as the hashes built in nearest() and keepLocked(), or probes would miss
// entries that are kept.
std::size_t KeptFolders::KeyHash::operator()(const Key& key) const {
    std::uint64_t hash = kHashSeed;
    for (const char byte : key.relativePath) hash = hashStep(hash, byte);
    return withRoot(hash, key.root);
}

// calls_ has to be declared before opener_, which is built from it.
KeptFolders::KeptFolders(std::size_t capacity, std::shared_ptr<const SystemCalls> calls)
    : capacity_(capacity == 0 ? 1 : capacity), calls_(calls ? std::move(calls) : liveSystemCalls()), opener_(calls_) {}

KeptFolders::~KeptFolders() = default;

// Each Root is allocated on its own so its address stays fixed: keys and hashes in kept_ refer to
// it. Call with mutex_ held.
KeptFolders::Root* KeptFolders::rootLocked(const FolderRoot& root) {
    auto& kept = roots_[root.path.native()];
    if (!kept) kept = std::make_unique<Root>();
    return kept.get();
}

// An identity unknown on either side counts as agreement; only two known, different ones conflict.
bool KeptFolders::agrees(const Root& kept, const FolderRoot& root) {
    return !kept.identity || !root.identity || *kept.identity == *root.identity;
}

std::optional<KeptFolders::Base> KeptFolders::nearest(const FolderRoot& root, std::string_view relativePath, bool orSelf) {
    // The folders above the path, as the lengths of their paths ("" is the root) with their hashes.
    std::vector<std::pair<std::size_t, std::uint64_t>> folders;
    // The length is recorded before the slash is hashed, so each hash covers exactly the folder's
    // path. "a/bc/d" gives lengths 0, 1 and 4, and 6 as well with orSelf.
    std::uint64_t hash = kHashSeed;
    folders.emplace_back(0, hash);
    for (std::size_t i = 0; i < relativePath.size(); ++i) {
        if (relativePath[i] == '/') folders.emplace_back(i, hash);
        hash = hashStep(hash, relativePath[i]);
    }
    if (orSelf && !relativePath.empty()) folders.emplace_back(relativePath.size(), hash);

    Root* kept = nullptr;
    {
        std::lock_guard lock(mutex_);
        kept = rootLocked(root);
        if (!agrees(*kept, root)) {
            errno = ESTALE;
            return std::nullopt;
        }
        // Longest first, so the first hit leaves the least to open.
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
            const Probe probe{kept, relativePath.substr(0, folder->first), withRoot(folder->second, kept)};
            auto found = kept_.find(probe);
            if (found == kept_.end()) continue;
            uses_.splice(uses_.begin(), uses_, found->second.use);
            // The Base shares ownership, so the descriptor stays open for the caller even if
            // another thread evicts the entry.
            return Base{found->second.descriptor, folder->first};
        }
    }
    // Outside the lock, since the open may call release(), which takes mutex_ itself.
    return openRoot(root, *kept);
}

std::optional<KeptFolders::Base> KeptFolders::openRoot(const FolderRoot& root, Root& kept) {
    const int fd = openWithinDescriptorLimit([&] { return calls_->openat(AT_FDCWD, root.path.c_str(), kRootFolderFlags); },
                                             [this] { release(); });
    if (fd < 0) return std::nullopt;
    const auto actual = identityOf(fd, *calls_);
    if (!actual) {
        const int error = errno;
        calls_->close(fd);
        errno = error;
        return std::nullopt;
    }
    // Declared before the lock and so destroyed after it: dropped descriptors lose their last
    // reference here only once mutex_ is free. The other callers of keepLocked() keep this order
    // too.
    std::vector<std::shared_ptr<const Descriptor>> dropped;
    std::lock_guard lock(mutex_);
    // Compared under the lock because another caller may have set the kept identity while this one
    // was opening.
    if ((kept.identity && *kept.identity != *actual) || (root.identity && *root.identity != *actual)) {
        calls_->close(fd);
        errno = ESTALE;
        return std::nullopt;
    }
    // The first successful open fixes which folder this root is; release() does not forget it.
    if (!kept.identity) kept.identity = actual;
    return Base{keepLocked(kept, {}, fd, dropped), 0};
}

// Takes over fd and needs mutex_ held. Descriptors to let go are moved to `dropped` for the caller
// to destroy after unlocking.
std::shared_ptr<const Descriptor> KeptFolders::keepLocked(Root& root, std::string_view relativePath, int fd,
                                                          std::vector<std::shared_ptr<const Descriptor>>& dropped) {
    std::uint64_t hash = kHashSeed;
    for (const char byte : relativePath) hash = hashStep(hash, byte);
    const Probe probe{&root, relativePath, withRoot(hash, &root)};
    if (auto found = kept_.find(probe); found != kept_.end()) {
        // Another caller kept the same folder meanwhile: one descriptor is enough.
        dropped.push_back(std::make_shared<const Descriptor>(fd, calls_));
        uses_.splice(uses_.begin(), uses_, found->second.use);
        return found->second.descriptor;
    }
    auto descriptor = std::make_shared<const Descriptor>(fd, calls_);
    // uses_ points at the key inside the map, so the entry goes in first and gets its list
    // position afterwards.
    const auto inserted = kept_.emplace(Key{&root, std::string(relativePath)}, Entry{descriptor, {}}).first;
    uses_.push_front(&inserted->first);
    inserted->second.use = uses_.begin();
    // The key is looked up through the list's pointer before the erase destroys it. The new entry
    // is at the front and capacity is at least 1, so it is never the one evicted.
    while (kept_.size() > capacity_) {
        auto oldest = kept_.find(*uses_.back());
        dropped.push_back(std::move(oldest->second.descriptor));
        uses_.pop_back();
        kept_.erase(oldest);
    }
    return descriptor;
}

// release() may empty the cache during the open, so the caller must hold its Base until this
// returns; that keeps folderFd valid.
int KeptFolders::openBelow(int folderFd, std::string_view relativePath, int flags) {
    const std::string path(relativePath);
    return openWithinDescriptorLimit([&] { return opener_.open(folderFd, path, flags); }, [this] { release(); });
}

// The path itself is not looked up among kept folders, as a kept descriptor was not opened with
// the caller's flags. The result is not kept.
int KeptFolders::open(const FolderRoot& root, std::string_view relativePath, int flags) {
    const auto base = nearest(root, relativePath, false);
    if (!base) return -1;
    // Skips the slash after the covered part: with "a/bc" kept, "a/bc/d" has 4 covered and leaves
    // "d". From the root there is no slash to skip.
    const auto rest = relativePath.substr(base->covered == 0 ? 0 : base->covered + 1);
    return openBelow(base->descriptor->get(), rest, flags);
}

// Only the folder asked for is kept, not those passed on the way.
std::shared_ptr<const Descriptor> KeptFolders::folder(const FolderRoot& root, std::string_view relativePath) {
    const auto base = nearest(root, relativePath, true);
    if (!base) return nullptr;
    if (base->covered == relativePath.size()) return base->descriptor;
    const auto rest = relativePath.substr(base->covered == 0 ? 0 : base->covered + 1);
    const int fd = openBelow(base->descriptor->get(), rest, kKeptFolderFlags);
    if (fd < 0) return nullptr;
    std::vector<std::shared_ptr<const Descriptor>> dropped;
    std::lock_guard lock(mutex_);
    return keepLocked(*rootLocked(root), relativePath, fd, dropped);
}

// Takes over fd in every case: it is kept, or dropped when the identity conflicts or the folder is
// already kept. For the root itself without a given identity, fd is examined to supply one.
void KeptFolders::keep(const FolderRoot& root, std::string_view relativePath, int fd) {
    std::vector<std::shared_ptr<const Descriptor>> dropped;
    const auto own = relativePath.empty() && !root.identity ? identityOf(fd, *calls_) : root.identity;
    std::lock_guard lock(mutex_);
    Root& kept = *rootLocked(root);
    if (!agrees(kept, {root.path, own})) {
        dropped.push_back(std::make_shared<const Descriptor>(fd, calls_));
        return;
    }
    if (relativePath.empty() && !kept.identity) kept.identity = own;
    keepLocked(kept, relativePath, fd, dropped);
}

void KeptFolders::release() {
    std::vector<std::shared_ptr<const Descriptor>> dropped;
    std::lock_guard lock(mutex_);
    // Reserved up front so that no push_back can throw midway and leave entries with emptied
    // descriptors.
    dropped.reserve(kept_.size());
    for (auto& [key, entry] : kept_) dropped.push_back(std::move(entry.descriptor));
    // Descriptors still held by callers stay open until those let go. roots_ is left alone, since
    // Root pointers may be in use by calls under way.
    kept_.clear();
    uses_.clear();
}

std::size_t KeptFolders::keptCount() const {
    std::lock_guard lock(mutex_);
    return kept_.size();
}

}  // namespace quorin::fs
