/*
 * Keeps inotify watches on the folders below a set of roots and turns kernel events into path
 * events with TreeFlag bits. Nodes are keyed by watch descriptor and hold only a parent and a
 * name, so paths are built on demand by climbing. Walks from the roots, from a new folder or from
 * a former mount point queue targets for one shared arming loop; releasing a folder drops its
 * subtree at once and hands the watches to posted tasks in chunks. Events look up their node
 * first, and folder moves wait briefly for their second half. No lock is taken here, so calls and
 * posted tasks must not overlap.
 */
#include "platform/inotify/WatchedTree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "platform/error/EscapedText.h"
#include "platform/fs/PseudoFilesystems.h"

namespace quorin::inotify {

namespace {

// An inotify watch covers one folder and its direct entries, so each folder of the tree gets this
// same mask. The two SELF bits matter for roots, which have no watched parent here to report them;
// selfEvent ignores them for sub-folders.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                        IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// A folder only; and an entry that was unlinked but is still open reports nothing more.
constexpr std::uint32_t kWatchFlags = IN_ONLYDIR | IN_EXCL_UNLINK;

// How long the first half of a move waits for its second half when that is not in the next read.
constexpr auto kMoveWait = std::chrono::milliseconds(10);

// Watches let go of per hub task: removing one makes the kernel queue an IN_IGNORED, and the
// reader reads between two tasks, so a large release never fills the queue.
constexpr std::size_t kRetireChunk = 1024;

// An empty folder gives the bare name, so relative paths never begin with a slash, and a folder
// ending in a slash gets no second one: "" and "b" give "b", "/" and "b" give "/b", "/srv/a" and
// "b" give "/srv/a/b".
std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder).append(1, '/').append(name);
    return path;
}

// Follows the chain of underlying errors to the first POSIX one. 0 means none was found, which
// matches none of the errno values the callers compare with.
int errnoOf(const Error& error) {
    if (error.domain() == "NSPOSIXErrorDomain") return static_cast<int>(error.code());
    if (const Error* underlying = error.underlying()) return errnoOf(*underlying);
    return 0;
}

// Whether the opened root is the root of a mount: the kernel says so, or its parent folder lies
// on another device.
bool isMountRoot(const fs::WalkRoot& root) {
    if (root.stat().isMountRoot) return true;
    const auto parent = root.path().parent_path();
    if (parent == root.path()) return true;  // "/"
    struct stat above {};
    // A parent that cannot be examined counts as no mount. The device comparison alone would miss
    // a bind mount from the same filesystem, which has the same device on both sides.
    return ::stat(parent.c_str(), &above) == 0 && above.st_dev != root.stat().identity.device;
}

}  // namespace

// The working state of one pass: what it opened and what it had to leave out. finish() adds the
// three counts to the lifetime totals.
struct WatchedTree::Arming {
    explicit Arming(std::shared_ptr<const fs::PseudoFilesystems> pseudo) : lister(nullptr, std::move(pseudo)) {}

    // One lister per arming: the descriptors it keeps close with it, so a watched tree never keeps
    // a filesystem from being unmounted.
    fs::DirectoryLister lister;
    // Target::root is an index into this list, so a root must be appended before its target is
    // queued.
    std::vector<std::shared_ptr<const fs::WalkRoot>> roots;
    bool sweep = false;  // met folders are checked where they are; the caller releases the others
    std::size_t overBudget = 0;
    std::size_t refused = 0;
    std::size_t unreadable = 0;
};

// /proc/self/fd is probed once here. Where it cannot be searched, arm() adds watches by path
// instead.
WatchedTree::WatchedTree(Host host)
    : host_(std::move(host)),
      pseudo_(fs::pseudoFilesystemsByMagic()),
      watchByDescriptor_(::access("/proc/self/fd", X_OK) == 0) {}

WatchedTree::~WatchedTree() = default;

// --- Paths

std::filesystem::path WatchedTree::pathOf(int descriptor) const {
    // Collects names from the folder up to its root, then joins them in reverse. A root's name is
    // its whole path, so "c" in "b" in "/srv/a" gives "/srv/a/b/c". An unknown descriptor gives an
    // empty path.
    std::vector<const std::string*> names;
    for (int current = descriptor; current >= 0;) {
        const auto found = nodes_.find(current);
        if (found == nodes_.end()) break;
        names.push_back(&found->second.name);
        current = found->second.parent;
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) path = joined(path, **it);
    return path;
}

// The same climb as pathOf, but it stops before the root's own name: "b/c" for "/srv/a/b/c" below
// "/srv/a", and an empty string for the root itself.
std::string WatchedTree::relativeOf(int descriptor) const {
    std::vector<const std::string*> names;
    for (int current = descriptor; current >= 0;) {
        const auto found = nodes_.find(current);
        if (found == nodes_.end() || found->second.parent < 0) break;
        names.push_back(&found->second.name);
        current = found->second.parent;
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) path = joined(path, **it);
    return path;
}

// Gives -1 when the chain of parents is broken, as for a folder whose move is pending and whose
// old parent has been released meanwhile.
int WatchedTree::rootOf(int descriptor) const {
    int current = descriptor;
    for (;;) {
        const auto found = nodes_.find(current);
        if (found == nodes_.end()) return -1;
        if (found->second.parent < 0) return current;
        current = found->second.parent;
    }
}

WatchedTree::Root* WatchedTree::rootByDescriptor(int descriptor) {
    // Roots that are not watched hold -1 themselves, so without this test the -1 from rootOf would
    // match one of them.
    if (descriptor < 0) return nullptr;
    for (auto& root : roots_) {
        if (root.descriptor == descriptor) return &root;
    }
    return nullptr;
}

// --- Roots

void WatchedTree::setRoots(const std::vector<std::filesystem::path>& roots) {
    // A root named before keeps its descriptor, condition and watches, so naming the same roots
    // again costs no new walk of those already watched. Repeated paths are taken once.
    std::vector<Root> next;
    for (const auto& path : roots) {
        if (std::any_of(next.begin(), next.end(), [&](const Root& root) { return root.path == path; })) continue;
        auto kept = std::find_if(roots_.begin(), roots_.end(), [&](const Root& root) { return root.path == path; });
        if (kept != roots_.end()) {
            next.push_back(std::move(*kept));
            // A moved-from path has no specified value. Clearing it marks the entry as taken, so
            // that the loop below does not release watches the new list still uses.
            kept->path.clear();  // taken
        } else {
            next.push_back(Root{path});
        }
    }
    for (auto& dropped : roots_) {
        if (!dropped.path.empty() && dropped.descriptor >= 0) release(dropped.descriptor);
    }
    roots_ = std::move(next);
    rootPaths_.clear();
    for (const auto& root : roots_) rootPaths_.push_back(root.path);
    armUnwatched(false);
    retryFormerMounts();  // those below roots no longer named went with their parents' watches
}

void WatchedTree::retryLost() {
    armUnwatched(false);
    retryFormerMounts();
}

// Without a sweep only roots that are not watched are walked; with one, all are walked again and
// nodes already known are checked and kept. The returned pass number is the stamp on each node
// this walk met, which lets rescan() find the rest.
std::uint64_t WatchedTree::armUnwatched(bool sweep) {
    Arming arming(pseudo_);
    arming.sweep = sweep;
    ++pass_;
    std::deque<Target> queue;
    std::vector<std::size_t> announced;
    for (std::size_t index = 0; index < roots_.size(); ++index) {
        Root& root = roots_[index];
        if (root.condition == RootCondition::watched && !sweep) continue;
        // Only a root that had been lost or unmounted is announced when it comes back. One armed
        // for the first time, or again after releaseAll(), is armed silently.
        const bool wasLost = root.condition == RootCondition::lost || root.condition == RootCondition::unmounted;
        auto opened = arming.lister.openRoot(root.path);
        if (!opened || !(*opened)->stat().isDirectory() || (*opened)->onPseudoFilesystem()) {
            // Matters in a sweep, where the root may still have a watched tree from before.
            if (root.descriptor >= 0) release(root.descriptor);
            root.descriptor = -1;
            // An unmounted root keeps that condition, so that later tries go on asking for a mount
            // and do not settle for the bare folder beneath it.
            if (root.condition != RootCondition::unmounted) root.condition = RootCondition::lost;
            continue;
        }
        // The folder a filesystem was mounted on is not what was watched: wait for the mount.
        const bool mountRoot = isMountRoot(**opened);
        if (root.condition == RootCondition::unmounted && !mountRoot) continue;
        root.mountRoot = mountRoot;
        arming.roots.push_back(*opened);
        // A root's target has no parent and carries the full path as its name. arm() later finds
        // the matching Root by comparing that name with its path.
        queue.push_back(Target{arming.roots.size() - 1, -1, root.path.native(), "", (*opened)->stat()});
        if (wasLost) announced.push_back(index);
    }
    arm(arming, std::move(queue));
    // Opening a root is not enough: the budget, the kernel or a failed listing may still have kept
    // it from being watched. Such a root becomes lost, and the next retry takes it up again.
    for (auto& root : roots_) {
        if (root.descriptor >= 0 && nodes_.count(root.descriptor) != 0) {
            root.condition = RootCondition::watched;
        } else if (root.condition != RootCondition::unmounted) {
            root.descriptor = -1;
            root.condition = RootCondition::lost;
        }
    }
    // Announced only after the whole walk, so a consumer that scans on this event does so with the
    // watches already in place.
    for (const auto index : announced) {
        if (roots_[index].condition == RootCondition::watched) host_.emit(roots_[index].path, TreeFlag::kRearmed);
    }
    finish(arming, true);
    return pass_;
}

// Looks again at each place where a filesystem below a root was unmounted. An entry is dropped
// once its parent folder is no longer watched, since nothing would connect it to a root.
void WatchedTree::retryFormerMounts() {
    std::vector<FormerMount> waiting;
    for (auto& former : formerMounts_) {
        const int top = rootOf(former.parent);
        Root* root = rootByDescriptor(top);
        if (!root) continue;  // its parent is no longer watched
        Arming arming(pseudo_);
        ++pass_;
        auto opened = arming.lister.openRoot(root->path);
        if (!opened || (*opened)->stat().identity != nodes_.at(top).identity) continue;
        const std::string relative = joined(relativeOf(former.parent), former.name);
        auto stat = arming.lister.statEntry(**opened, relative);
        // The plain folder left behind after an unmount has its parent's device and is no mount
        // root, so it does not pass. A new mount shows by either sign.
        const bool mountedAgain =
            stat && stat->isDirectory() && (stat->isMountRoot || stat->identity.device != nodes_.at(former.parent).device);
        if (!mountedAgain) {
            // A missing mount point may be created again, so ENOENT keeps the entry waiting; other
            // errors end the wait.
            if (stat || errnoOf(stat.error()) == ENOENT) waiting.push_back(former);
            continue;
        }
        arming.roots.push_back(*opened);
        arm(arming, {Target{0, former.parent, former.name, relative, *stat}});
        finish(arming, true);
        // The parent has a child of this name only if arm() really placed a watch. If the budget
        // or the kernel refused it, the entry waits for another try and nothing is announced.
        const auto parent = nodes_.find(former.parent);
        if (parent != nodes_.end() && parent->second.children.count(former.name) != 0) {
            host_.emit(joined(pathOf(former.parent).native(), former.name), TreeFlag::kRearmed);
        } else {
            waiting.push_back(former);
        }
    }
    formerMounts_ = std::move(waiting);
}

// release() does not touch the Root entry, so the descriptor is reset here. The condition decides
// what a later try accepts: unmounted wants a mount, lost takes any folder at the path.
void WatchedTree::loseRoot(Root& root, RootCondition condition) {
    if (root.descriptor >= 0) release(root.descriptor);
    root.descriptor = -1;
    root.condition = condition;
}

// Run after events were lost. Pending moves are forgotten because their second half may be among
// the lost events; a folder that only changed its place is met by the walk and put where it now
// is.
void WatchedTree::rescan() {
    moves_.clear();
    // The number has to be kept, because retryFormerMounts() below raises pass_ again.
    const std::uint64_t walk = armUnwatched(true);
    // What the walk did not meet is gone, or moved out while the kernel's events were lost.
    std::vector<int> unseen;
    // Collected first, since release() erases from nodes_ and would break this loop. One release
    // may take others on the list with it; releasing those again does nothing.
    for (const auto& [descriptor, node] : nodes_) {
        if (node.pass != walk) unseen.push_back(descriptor);
    }
    for (const int descriptor : unseen) release(descriptor);
    // A root whose folder could not be listed in the sweep still passed as watched there, because
    // its old node existed. That node has just been released, so the root is marked lost here.
    for (auto& root : roots_) {
        if (root.descriptor >= 0 && nodes_.count(root.descriptor) == 0) {
            root.descriptor = -1;
            root.condition = RootCondition::lost;
        }
    }
    retryFormerMounts();
    for (const auto& root : roots_) host_.emit(root.path, TreeFlag::kOverflowed);
}

void WatchedTree::releaseAll() {
    for (auto& root : roots_) {
        if (root.descriptor >= 0) release(root.descriptor);
        root.descriptor = -1;
        root.condition = RootCondition::unarmed;
    }
    // Folders with a pending move were cut from their parent's children, so releasing the roots
    // does not reach them.
    std::vector<int> left;
    for (const auto& [descriptor, node] : nodes_) left.push_back(descriptor);
    for (const int descriptor : left) release(descriptor);
    formerMounts_.clear();
    moves_.clear();
}

// --- Arming

void WatchedTree::armNew(int folder, const std::string& name) {
    // Arms a folder that appeared below a watched one, with all it already contains. It is
    // resolved again from the freshly opened root, and since the event may be old by now, each
    // step may find something else and give up quietly.
    const std::string path = joined(pathOf(folder).native(), name);
    if (host_.skipFolder && host_.skipFolder(path)) return;
    const int top = rootOf(folder);
    Root* root = rootByDescriptor(top);
    if (!root) return;
    Arming arming(pseudo_);
    ++pass_;
    auto opened = arming.lister.openRoot(root->path);
    // A root replaced under its path reports that through its own watch.
    if (!opened || (*opened)->stat().identity != nodes_.at(top).identity) return;
    const std::string relative = joined(relativeOf(folder), name);
    auto stat = arming.lister.statEntry(**opened, relative);
    if (!stat || !stat->isDirectory()) return;  // gone again, or not a folder any more
    arming.roots.push_back(*opened);
    arm(arming, {Target{0, folder, name, relative, *stat}});
    finish(arming, false);
}

// Walks breadth first from the given targets, adding a watch and listing sub-folders for each. A
// folder is queued only after its parent has a node, and nothing is released during the walk, so
// looking up a target's parent cannot fail.
void WatchedTree::arm(Arming& arming, std::deque<Target> queue) {
    while (!queue.empty()) {
        Target target = std::move(queue.front());
        queue.pop_front();
        const bool full = nodes_.size() >= host_.budget;
        // With the budget spent, a folder whose identity is already watched still goes on: the
        // kernel returns the existing descriptor for it, so it costs no further watch.
        if (full && identities_.count(target.stat.identity) == 0) {
            ++arming.overBudget;
            continue;
        }
        const auto& walkRoot = *arming.roots[target.root];
        std::unique_ptr<InotifyHub::Watch> watch;
        int watchError = 0;
        const std::uint64_t token = nextToken_++;
        // The path below /proc/self/fd is itself a link that has to be followed, so IN_DONT_FOLLOW
        // is given only with the plain path. The error is kept aside because it is judged after
        // the listing.
        auto listing = arming.lister.list(walkRoot, target.relative, target.stat, [&](int folderFd) {
            // Through the descriptor the lister opened beneath the root without following a link,
            // the watch lands on exactly the folder listed; by path it could follow a link put on
            // the way since.
            auto added = watchByDescriptor_
                             ? host_.addWatch("/proc/self/fd/" + std::to_string(folderFd), kFolderEvents | kWatchFlags,
                                              host_.handlerFor(token))
                             : host_.addWatch(fs::fullPathOf(walkRoot, target.relative),
                                              kFolderEvents | kWatchFlags | IN_DONT_FOLLOW, host_.handlerFor(token));
            if (added) {
                watch = std::move(*added);
            } else {
                watchError = errnoOf(added.error());
            }
        });
        if (!listing) {
            if (errnoOf(listing.error()) == EACCES) ++arming.unreadable;
            continue;  // gone, replaced or unreadable: nothing below it can be watched from here
        }
        // Other errors, such as a folder that vanished in between, are not counted.
        if (!watch) {
            if (watchError == ENOSPC) {
                ++arming.refused;
            } else if (watchError == EACCES) {
                ++arming.unreadable;
            }
            continue;
        }
        const int descriptor = watch->descriptor();
        // inotify gives one descriptor per inode and instance, so a descriptor already in nodes_
        // means this very folder is watched, perhaps under an older name.
        auto known = nodes_.find(descriptor);
        if (known != nodes_.end()) {
            Node& node = known->second;
            // Met twice in this arming (a bind mount, or roots inside one another), or a root met as
            // a sub-folder and the other way round: it stays where it is.
            if (node.pass == pass_ || (node.parent < 0) != (target.parent < 0)) continue;
            // The stamp saves the node from being released at the end of rescan().
            node.pass = pass_;
            if (node.parent != target.parent || node.name != target.name) place(descriptor, target.parent, target.name);
            if (target.parent < 0) {
                if (Root* root = rootByDescriptor(descriptor); !root) {
                    for (auto& r : roots_) {
                        if (r.path.native() == target.name) r.descriptor = descriptor;
                    }
                }
            }
            // The new subscription goes with `watch`; the node keeps its own. Its sub-folders were
            // armed with it, unless events were lost.
            if (!arming.sweep) continue;
        } else {
            // The identity was known, so the first budget test let it through, yet the kernel gave
            // a new descriptor. Keeping it would exceed the budget; the watch goes when `watch`
            // leaves scope.
            if (full) {
                ++arming.overBudget;
                continue;
            }
            Node node;
            node.parent = target.parent;
            node.name = target.name;
            // unmounted() compares this device with the parent's to find where a filesystem
            // begins.
            node.device = target.stat.identity.device;
            node.identity = target.stat.identity;
            node.pass = pass_;
            node.token = token;
            node.watch = std::move(watch);
            nodes_.emplace(descriptor, std::move(node));
            identities_.insert(target.stat.identity);
            if (target.parent >= 0) {
                nodes_.at(target.parent).children[target.name] = descriptor;
            } else {
                for (auto& root : roots_) {
                    if (root.path.native() == target.name) root.descriptor = descriptor;
                }
            }
        }
        for (auto& entry : listing->entries) {
            if (!entry.stat.isDirectory() || entry.isPseudoFilesystem) continue;
            std::string relative = joined(target.relative, entry.name);
            // Asked before queueing, so a skipped folder is neither watched nor listed, and
            // nothing below it is reached from here.
            if (host_.skipFolder && host_.skipFolder(fs::fullPathOf(walkRoot, relative))) continue;
            queue.push_back(Target{target.root, descriptor, std::move(entry.name), std::move(relative), entry.stat});
        }
    }
}

// Totals always grow, but the log is held back: a pass over a whole tree logs whenever it left
// folders out, while passes for single new folders log once and then stay silent until such a
// whole pass logs again.
void WatchedTree::finish(const Arming& arming, bool wholeTree) {
    overBudget_ += arming.overBudget;
    refused_ += arming.refused;
    unreadable_ += arming.unreadable;
    if (arming.overBudget + arming.refused + arming.unreadable == 0) return;
    if (!wholeTree && loggedSinceWalk_) return;
    loggedSinceWalk_ = !wholeTree;
    std::string line = "Folder watcher: folders left unwatched: " + std::to_string(arming.overBudget) +
                       " over the budget of " + std::to_string(host_.budget) + " watches, " +
                       std::to_string(arming.refused) + " refused by the kernel (ENOSPC, fs.inotify.max_user_watches), " +
                       std::to_string(arming.unreadable) + " unreadable; " + std::to_string(nodes_.size()) +
                       " watched below";
    for (const auto& root : arming.roots) line += " " + escapePath(root->path());
    host_.log(line);
}

// Moves a node within the tree. Its descendants need no change, as their paths are built by
// climbing: renaming "b" to "d" turns "/srv/a/b/c" into "/srv/a/d/c". Both the node and a parent
// that is not negative must exist.
void WatchedTree::place(int descriptor, int parent, const std::string& name) {
    Node& node = nodes_.at(descriptor);
    if (node.parent >= 0) {
        const auto above = nodes_.find(node.parent);
        if (above != nodes_.end()) {
            // The old name may by now belong to another folder, so the entry is erased only if it
            // still points to this node.
            const auto child = above->second.children.find(node.name);
            if (child != above->second.children.end() && child->second == descriptor) above->second.children.erase(child);
        }
    }
    node.parent = parent;
    node.name = name;
    if (parent >= 0) nodes_.at(parent).children[name] = descriptor;
}

// Forgets a folder and all nodes reached through its children. An unknown descriptor does nothing,
// so callers may pass one already released. For a root, the caller must also reset or discard its
// Root entry.
void WatchedTree::release(int descriptor) {
    const auto found = nodes_.find(descriptor);
    if (found == nodes_.end()) return;
    if (found->second.parent >= 0) {
        const auto above = nodes_.find(found->second.parent);
        if (above != nodes_.end()) {
            const auto child = above->second.children.find(found->second.name);
            if (child != above->second.children.end() && child->second == descriptor) above->second.children.erase(child);
        }
    }
    std::vector<int> stack{descriptor};
    while (!stack.empty()) {
        const int current = stack.back();
        stack.pop_back();
        const auto node = nodes_.find(current);
        if (node == nodes_.end()) continue;
        for (const auto& [name, child] : node->second.children) stack.push_back(child);
        identities_.erase(node->second.identity);
        // The watch outlives its node until a retire task destroys it. Events still arriving for
        // it find no matching node in handle() and are ignored.
        retiring_.push_back(std::move(node->second.watch));
        nodes_.erase(node);
    }
    if (!retirePosted_) {
        retirePosted_ = true;
        host_.post([this] { retireSome(); });
    }
}

// At most one task is posted at a time, and watches released between two tasks join the same list.
// 2500 watches go in three tasks: 1024, 1024 and 452. Taking them from the end shifts no others.
void WatchedTree::retireSome() {
    retirePosted_ = false;
    const std::size_t count = std::min(retiring_.size(), kRetireChunk);
    retiring_.erase(retiring_.end() - static_cast<std::ptrdiff_t>(count), retiring_.end());
    if (!retiring_.empty()) {
        retirePosted_ = true;
        host_.post([this] { retireSome(); });
    }
}

// --- Events

void WatchedTree::handle(const Event& event, std::uint64_t token) {
    // A descriptor alone does not prove that the event belongs to this node: the same folder can
    // be armed again while an older subscription is still retiring. The token tells the two apart.
    const auto found = nodes_.find(event.descriptor);
    if (found == nodes_.end() || found->second.token != token) return;
    const int folder = event.descriptor;
    if (event.mask & IN_IGNORED) {
        // The kernel dropped the watch: the folder was deleted (its parent reports it), or its
        // filesystem went (IN_UNMOUNT came first).
        if (Root* root = rootByDescriptor(folder)) {
            loseRoot(*root, RootCondition::lost);
        } else {
            release(folder);
        }
    } else if (event.mask & IN_UNMOUNT) {
        unmounted(folder);
    } else if (event.name.empty()) {
        selfEvent(folder, event);
    } else {
        entryEvent(folder, event);
    }
    // One task is outstanding at most. It is asked for again on later events as long as moves are
    // pending, which is how endOfRead() comes to run a second time.
    if (!moves_.empty() && !endOfReadAsked_) {
        endOfReadAsked_ = true;
        host_.post([this] { endOfRead(); });
    }
}

void WatchedTree::entryEvent(int folder, const Event& event) {
    const bool isFolder = (event.mask & IN_ISDIR) != 0;
    const std::uint32_t kind = isFolder ? TreeFlag::kIsDirectory : TreeFlag::kIsFile;
    std::filesystem::path path = joined(pathOf(folder).native(), event.name);
    if (event.mask & IN_CREATE) {
        // Watched before it is reported: the consumer's scan of it, and this watch, miss nothing.
        if (isFolder) armNew(folder, event.name);
        host_.emit(std::move(path), TreeFlag::kCreated | kind);
    } else if (event.mask & IN_DELETE) {
        if (isFolder) {
            const auto& children = nodes_.at(folder).children;
            // The child may be missing here: it was never watched, or its own IN_IGNORED came
            // first and released it.
            if (const auto child = children.find(event.name); child != children.end()) release(child->second);
        }
        host_.emit(std::move(path), TreeFlag::kRemoved | kind);
    } else if (event.mask & IN_MOVED_FROM) {
        if (isFolder) {
            auto& children = nodes_.at(folder).children;
            if (const auto child = children.find(event.name); child != children.end()) {
                // Only the link from the parent is cut; the node and its watches stay, still under
                // the old path, until the second half comes. Being detached, it is not released
                // along with its old parent, and a new folder may take its name meanwhile.
                moves_[event.cookie] = PendingMove{folder, event.name, child->second, false, host_.now() + kMoveWait};
                children.erase(child);
            }
        }
        host_.emit(std::move(path), TreeFlag::kRenamed | kind);
    } else if (event.mask & IN_MOVED_TO) {
        // Placed or armed before the report, as with a new folder. A folder that was not watched
        // left no pending move and is armed afresh.
        if (isFolder) moveArrived(folder, event.name, event.cookie);
        host_.emit(std::move(path), TreeFlag::kRenamed | kind);
    } else if (event.mask & (IN_MODIFY | IN_CLOSE_WRITE)) {
        host_.emit(std::move(path), TreeFlag::kModified | kind);
    } else if (event.mask & IN_ATTRIB) {
        host_.emit(std::move(path), TreeFlag::kInodeMetaModified | kind);
    }
}

void WatchedTree::selfEvent(int folder, const Event& event) {
    // A sub-folder's own changes are reported by its parent's watch, with its name.
    Root* root = rootByDescriptor(folder);
    if (!root) return;
    // For both a deleted and a moved root, the path no longer leads to the watched folder. Its
    // watches are released, and retries then look for whatever folder stands at that path.
    if (event.mask & IN_DELETE_SELF) {
        host_.emit(root->path, TreeFlag::kIsDirectory | TreeFlag::kRemoved);
        loseRoot(*root, RootCondition::lost);
    } else if (event.mask & IN_MOVE_SELF) {
        host_.emit(root->path, TreeFlag::kIsDirectory | TreeFlag::kRenamed);
        loseRoot(*root, RootCondition::lost);
    } else if (event.mask & IN_ATTRIB) {
        host_.emit(root->path, TreeFlag::kIsDirectory | TreeFlag::kInodeMetaModified);
    }
}

void WatchedTree::unmounted(int folder) {
    // Every watch of the filesystem hears it; it is reported once, on the topmost of them.
    int top = folder;
    // Climbs as long as the parent lies on the same device. With "/srv/a" on one device and "m"
    // and "m/x" on another, an event for "m/x" stops at "m". Releasing that subtree below makes
    // the events of its other watches find no node, so no second report follows.
    for (;;) {
        const Node& node = nodes_.at(top);
        if (node.parent < 0) break;
        const auto above = nodes_.find(node.parent);
        if (above == nodes_.end() || above->second.device != node.device) break;
        top = node.parent;
    }
    host_.emit(pathOf(top), TreeFlag::kIsDirectory | TreeFlag::kUnmount);
    if (Root* root = rootByDescriptor(top)) {
        loseRoot(*root, root->mountRoot ? RootCondition::unmounted : RootCondition::lost);
    } else {
        // Parent and name are stored before release(), which destroys the node they are read from.
        const Node& node = nodes_.at(top);
        formerMounts_.push_back(FormerMount{node.parent, node.name});
        release(top);
    }
}

void WatchedTree::moveArrived(int folder, const std::string& name, std::uint32_t cookie) {
    const auto pending = moves_.find(cookie);
    if (pending != moves_.end()) {
        const int moved = pending->second.descriptor;
        moves_.erase(pending);
        // The folder may have been released between the two halves, for instance by its own
        // IN_IGNORED; then it is treated as new.
        if (nodes_.count(moved) != 0) {
            // Moving a watched folder to a skipped place ends its watches, just as armNew() would
            // not have started them there.
            if (host_.skipFolder && host_.skipFolder(joined(pathOf(folder).native(), name))) {
                release(moved);
            } else {
                place(moved, folder, name);
            }
            return;
        }
    }
    armNew(folder, name);  // moved in from outside, or from a folder that was not watched
}

// A move survives its first run here and is released in the second. If no further event brings a
// second run, the wake requested for the earliest deadline ends the wait through expireMoves().
void WatchedTree::endOfRead() {
    endOfReadAsked_ = false;
    std::optional<dispatch::MonotonicTime> earliest;
    for (auto it = moves_.begin(); it != moves_.end();) {
        if (it->second.waitedOneRead) {
            release(it->second.descriptor);  // its second half was in neither read: moved out
            it = moves_.erase(it);
        } else {
            it->second.waitedOneRead = true;
            if (!earliest || it->second.deadline < *earliest) earliest = it->second.deadline;
            ++it;
        }
    }
    if (earliest) requestWake(*earliest);
}

void WatchedTree::expireMoves() {
    // The requested wake is spent. Left set, it would make requestWake() turn down the later
    // deadlines asked for below.
    wakeRequested_.reset();
    const auto now = host_.now();
    std::optional<dispatch::MonotonicTime> earliest;
    for (auto it = moves_.begin(); it != moves_.end();) {
        if (it->second.deadline <= now) {
            release(it->second.descriptor);
            it = moves_.erase(it);
        } else {
            if (!earliest || it->second.deadline < *earliest) earliest = it->second.deadline;
            ++it;
        }
    }
    if (earliest) requestWake(*earliest);
}

void WatchedTree::requestWake(dispatch::MonotonicTime when) {
    // An earlier wake is enough: with one due at 10 ms, a request for 14 ms is dropped, and
    // expireMoves() asks again at 10 ms for what is left.
    if (wakeRequested_ && *wakeRequested_ <= when) return;
    wakeRequested_ = when;
    host_.wakeAt(when);
}

// Fills only the fields this class knows; bufferedEvents and overflows stay as the caller had
// them. Roots not armed yet, or released by releaseAll(), also count as lost.
void WatchedTree::fillStats(TreeWatcherStats& stats) const {
    stats.watchedFolders = nodes_.size();
    stats.watchBudget = host_.budget;
    stats.overBudget = overBudget_;
    stats.refusedByKernel = refused_;
    stats.unreadable = unreadable_;
    stats.lostRoots = static_cast<std::size_t>(std::count_if(
        roots_.begin(), roots_.end(), [](const Root& root) { return root.condition != RootCondition::watched; }));
}

}  // namespace quorin::inotify
