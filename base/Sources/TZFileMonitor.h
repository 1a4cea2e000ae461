#pragma once
// Watches single files or folders and tells a client block which kinds of change happened, as
// bits: delete 1, write 2, extend 4, attribute change 8, link-count change 16, rename 32,
// revoke 64 (all seven: 127). On a folder, "write" also covers entries created, deleted and moved.
//
// An item replaced at its path (a save by rename, or a deletion followed by reopening) is watched
// anew: after a deletion (the link count dropping to 0, or the kernel dropping the watch) the path
// is opened again; after a rename of the watched item, the path is opened again when another item
// now stands there, else the moved item stays watched. A path with nothing there has no watcher.
//
// Client blocks run through the monitor's delivery function (a background executor), never on the
// caller's thread. After stopObservation/removeAllPaths returns, no block of the stopped paths is
// running or will run. Built over the shared inotify hub (one descriptor, one reader thread).

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/inotify/InotifyHub.h"

namespace quorin {

class TZFileMonitor {
public:
    enum EventFlags : unsigned long {
        kDelete = 1,
        kWrite = 2,
        kExtend = 4,
        kAttrib = 8,
        kLink = 16,
        kRename = 32,
        kRevoke = 64,
        kAllEvents = 127,
    };

    using Block = std::function<void(unsigned long flags)>;
    // Runs a client block somewhere else; the default runs it on the background pool (utility).
    using Deliver = std::function<void(std::function<void()>)>;

    TZFileMonitor();
    explicit TZFileMonitor(Deliver deliver, std::shared_ptr<inotify::InotifyHub> hub = nullptr);
    ~TZFileMonitor();
    TZFileMonitor(const TZFileMonitor&) = delete;
    TZFileMonitor& operator=(const TZFileMonitor&) = delete;

    // True when watching starts; false when this monitor already watches the path (the first
    // observation stays), or when the path or block is empty. A path with nothing there is
    // accepted but reports nothing and is not valid.
    bool startObservation(const std::filesystem::path& path, Block block) { return startObservation(path, kAllEvents, std::move(block)); }
    bool startObservation(const std::filesystem::path& path, unsigned long flags, Block block);
    void stopObservation(const std::filesystem::path& path);
    void removeAllPaths();

    // Whether the path currently has a watcher.
    bool isValid(const std::filesystem::path& path) const;

    struct Record;

private:
    Deliver deliver_;
    std::shared_ptr<inotify::InotifyHub> hub_;
    mutable std::mutex lock_;  // guards records_
    std::map<std::filesystem::path, std::shared_ptr<Record>> records_;
};

// The vnode type of a folder.
inline constexpr int kVnodeTypeDirectory = 2;

// True when the item is a folder whose type identifier is a package, bundle or application bundle.
bool TZHasBundle(int vnodeType, std::string_view typeIdentifier);

}  // namespace quorin
