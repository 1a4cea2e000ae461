#pragma once
// The one admission point for reading user files. Before a file is read the reader asks for a
// session on it; the manager lets only a few threads read each physical disk at once (4 on solid
// state, 2 on a rotating disk, 1 on anything else, 1 on every disk in background mode) so the many
// workers of a scan do not thrash a rotating disk or a network share.
//
// Guarantees:
// - Waiting requests are served highest quality-of-service lane first (user-initiated and normal
//   share a lane), first come first served within a lane; one released place grants one waiter.
// - A thread that already holds access to a disk gets a nested session on it at once, full or not.
// - A session remembers the thread it was granted to and releases that thread's hold, whichever
//   thread ends it; destroying a session that was not ended ends it. No path leaks a place.
// - A request that times out is never also granted: planner and time-out settle it under the disk's
//   lock, and a granted request counts as a holder from the moment it is granted.
// - Admission and planning take only short, non-blocking critical sections; the planning runs on the
//   releasing thread (or the thread switching background mode off), never on a shared pool, so it
//   cannot be starved by the very threads waiting for admission. Waiting blocks only the waiter.
// - The disks are read before the constructor returns (unless the environment says not to), so the
//   first request already finds its disk. Volumes that appear later map to the placeholder disk
//   (one holder at a time) until a disk update lists them; updates never replace or drop a disk's
//   state, so holders and waiters survive.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "SpecificTools/Sources/DiskAccess/SecureScopedAccess.h"
#include "SpecificTools/Sources/DiskInfo/DiskInfoProvider.h"
#include "SpecificTools/Sources/DiskInfo/QNDiskInfo.h"
#include "base/Sources/FileUrl.h"
#include "platform/dispatch/QoS.h"
#include "platform/dispatch/TimerService.h"
#include "platform/error/Error.h"
#include "platform/fs/MountChangeMonitor.h"

namespace quorin {

class DiskAccessManager {
public:
    using Seconds = std::chrono::duration<double>;

    struct Environment {
        std::shared_ptr<DiskInfoProvider> diskInfoProvider;
        std::shared_ptr<dispatch::TimerService> timers;  // keeps the waiting time-outs
        std::shared_ptr<SecureScopedAccess> secureScopedAccess;
        std::shared_ptr<fs::MountChangeMonitor> mountChanges;  // null: disks are updated only on request
        std::function<void(const Error&)> reportError;         // troubles that shrink the disk tables
        bool updateDisksAtStart = true;

        // The live machine: sysfs and the mount table, the shared timer service, the locations' own
        // security-scoped access, mount notices.
        static Environment system();
    };

    class DiskData;
    class DiskAccessingSession;

    struct DiskLoad {
        std::size_t holders = 0;  // distinct threads holding access
        std::size_t waiting = 0;  // requests neither granted nor given up
    };

    static constexpr const char* kUnknownDiskID = "unknown";

    // The process's manager, made on first use and kept for the life of the process.
    static DiskAccessManager& shared();

    explicit DiskAccessManager(Environment environment);
    ~DiskAccessManager();
    DiskAccessManager(const DiskAccessManager&) = delete;
    DiskAccessManager& operator=(const DiskAccessManager&) = delete;

    bool isBackgroundMode() const { return isBackgroundMode_.load(); }
    // Turning it on takes nothing from current holders, it only stops new grants while a disk has a
    // holder; turning it off grants waiting requests up to each disk's limit at once.
    void setBackgroundMode(bool isBackgroundMode);

    // Blocks the calling thread until access is granted, refused or timed out. Null means no access:
    // the volume could not be determined, security-scoped access was refused, or the time-out passed.
    // `accessWaitingTimeout` none waits without limit; `volumeURL` none finds the volume from `url`.
    std::unique_ptr<DiskAccessingSession> beginAccessingURL(const FileUrl& url, const std::string& propose,
                                                            dispatch::QoS qos, bool enableSecureScopedAccess,
                                                            std::optional<Seconds> accessWaitingTimeout,
                                                            std::optional<FileUrl> volumeURL);

    // Re-reads the disks on the manager's update thread; requests arriving while one is pending merge.
    void scheduleDisksUpdate();
    // Re-reads the disks on the calling thread.
    void updateDisks();

    // The load of the disk `uniqueID` (kUnknownDiskID: the placeholder); none for an unknown disk.
    std::optional<DiskLoad> load(const std::string& uniqueID) const;

private:
    std::shared_ptr<DiskData> diskDataForVolume(const std::filesystem::path& volumeURL) const;
    void runUpdates();

    const Environment environment_;
    std::atomic<bool> isBackgroundMode_{false};

    mutable std::shared_mutex tablesMutex_;
    std::unordered_map<std::string, std::string> diskUniqueIDsByVolumeURL_;
    std::unordered_map<std::string, std::shared_ptr<DiskData>> diskDataByUniqueID_;
    const std::shared_ptr<DiskData> unknownDiskData_;

    std::mutex updateMutex_;
    std::condition_variable updateWanted_;
    bool updatePending_ = false;
    bool stopping_ = false;
    std::thread updater_;
    fs::MountChangeMonitor::Subscription mountChangesSubscription_;
};

class DiskAccessManager::DiskAccessingSession {
public:
    ~DiskAccessingSession();
    DiskAccessingSession(const DiskAccessingSession&) = delete;
    DiskAccessingSession& operator=(const DiskAccessingSession&) = delete;

    const std::string& propose() const { return propose_; }
    const FileUrl& url() const { return url_; }
    bool secureScope() const { return secureScope_; }
    const QNDiskInfo& diskInfo() const;
    bool isAccessing() const { return isAccessing_.load(); }

    // Releases the disk and closes the security-scoped access. A second call does nothing.
    void endAccessing();

private:
    friend class DiskAccessManager;
    DiskAccessingSession(std::string propose, FileUrl url, bool secureScope,
                         std::shared_ptr<DiskData> diskData, std::thread::id holder,
                         std::shared_ptr<SecureScopedAccess> secureScopedAccess);

    const std::string propose_;
    const FileUrl url_;
    const bool secureScope_;
    const std::shared_ptr<DiskData> diskData_;
    const std::thread::id holder_;
    const std::shared_ptr<SecureScopedAccess> secureScopedAccess_;
    std::atomic<bool> isAccessing_{true};
};

}  // namespace quorin
