/*
 * Hands out sessions that let a thread read from a disk. beginAccessingURL finds the file's
 * volume, maps it to a DiskData, opens the security scope if asked and then waits for admission;
 * the session undoes the last two when it ends. Two tables under tablesMutex_ lead from volume to
 * disk id and from id to DiskData. updateDisks fills them, at start, on request, or on an update
 * thread woken by mount changes.
 */
#include "SpecificTools/Sources/DiskAccess/DiskAccessManager.h"

#include <cstdio>

#include "SpecificTools/Sources/DiskAccess/DiskAccessDiskData.h"

namespace quorin {
namespace {

// updateDisks stores keys in this form, so a lookup must fall back to the same form or a
// differently spelled mount point would miss its disk.
std::string volumeKey(const std::filesystem::path& volumeURL) { return fs::MountTable::mountPointKey(volumeURL); }

void reportToStandardError(const Error& error) {
    std::fprintf(stderr, "DiskAccessManager: %s\n", describe(error).c_str());
}

}  // namespace

DiskAccessManager::Environment DiskAccessManager::Environment::system() {
    Environment environment;
    // Set before the disk provider is made, because the provider is given a copy of it.
    environment.reportError = reportToStandardError;
    environment.diskInfoProvider = std::make_shared<SystemDiskInfoProvider>(fs::SystemRoots::live(), environment.reportError);
    // The shared service lives for the whole process; the manager only borrows it.
    environment.timers = std::shared_ptr<dispatch::TimerService>(&dispatch::TimerService::shared(),
                                                                 [](dispatch::TimerService*) {});
    environment.secureScopedAccess = SecureScopedAccess::ofLocations();
    environment.mountChanges = fs::MountChangeMonitor::shared();
    if (!environment.mountChanges) {
        environment.reportError(Error("SpecificTools.DiskAccessManager", 1,
                                      "mount changes cannot be followed; disks are read once at start"));
    }
    return environment;
}

DiskAccessManager& DiskAccessManager::shared() {
    // Never destroyed: sessions and worker threads may outlive static destruction at exit.
    static DiskAccessManager* const manager = new DiskAccessManager(Environment::system());
    return *manager;
}

DiskAccessManager::DiskAccessManager(Environment environment)
    : environment_(std::move(environment)),
      unknownDiskData_(std::make_shared<DiskData>(QNDiskInfo(kUnknownDiskID, {}, QNDiskKindUnknown), false)) {
    if (environment_.mountChanges) {
        mountChangesSubscription_ = environment_.mountChanges->subscribe([this] { scheduleDisksUpdate(); });
    }
    // Read here rather than on the update thread: until the table is filled every volume maps to
    // the placeholder disk, one reader at a time, and a scan started at once would read that way.
    if (environment_.updateDisksAtStart) updateDisks();
}

// The order matters: the subscription goes first, then stopping_ is set under updateMutex_, so a
// later scheduleDisksUpdate cannot start a thread after the joinable test. An update already
// running is finished before the join returns.
DiskAccessManager::~DiskAccessManager() {
    mountChangesSubscription_.reset();
    {
        std::lock_guard lock(updateMutex_);
        stopping_ = true;
    }
    updateWanted_.notify_all();
    if (updater_.joinable()) updater_.join();
}

void DiskAccessManager::setBackgroundMode(bool isBackgroundMode) {
    isBackgroundMode_.store(isBackgroundMode);
    // Disks made by an update after the store read the new mode themselves.
    std::shared_lock lock(tablesMutex_);
    // A shared lock is enough, since the table itself does not change and each disk guards its
    // mode with its own mutex. The order is table lock first, then disk lock; taking them the
    // other way round elsewhere could deadlock.
    for (const auto& [id, disk] : diskDataByUniqueID_) disk->setBackgroundMode(isBackgroundMode);
}

std::shared_ptr<DiskAccessManager::DiskData> DiskAccessManager::diskDataForVolume(const std::filesystem::path& volumeURL) const {
    std::shared_lock lock(tablesMutex_);
    // Mount points usually come as the kernel lists them, already normal: normalise only on a miss.
    auto id = diskUniqueIDsByVolumeURL_.find(volumeURL.native());
    if (id == diskUniqueIDsByVolumeURL_.end()) id = diskUniqueIDsByVolumeURL_.find(volumeKey(volumeURL));
    if (id == diskUniqueIDsByVolumeURL_.end()) return unknownDiskData_;
    const auto disk = diskDataByUniqueID_.find(id->second);
    return disk == diskDataByUniqueID_.end() ? unknownDiskData_ : disk->second;
}

std::unique_ptr<DiskAccessManager::DiskAccessingSession> DiskAccessManager::beginAccessingURL(
    const FileUrl& url, const std::string& propose, dispatch::QoS qos, bool enableSecureScopedAccess,
    std::optional<Seconds> accessWaitingTimeout, std::optional<FileUrl> volumeURL) {
    const auto volume = volumeURL ? std::optional<std::filesystem::path>(volumeURL->path())
                                  : environment_.diskInfoProvider->volumeURLForFile(url.path());
    if (!volume) return nullptr;
    // The shared pointer keeps the disk alive through a long wait without holding tablesMutex_, so
    // table updates can go on meanwhile.
    auto disk = diskDataForVolume(*volume);

    // The scope is opened before the wait, so a refusal costs no place on the disk; a failed wait
    // must then close it again.
    if (enableSecureScopedAccess && !environment_.secureScopedAccess->beginAccessing(url, propose)) return nullptr;
    const auto holder = std::this_thread::get_id();
    if (!disk->requestAccess(qos, accessWaitingTimeout, holder, *environment_.timers)) {
        if (enableSecureScopedAccess) environment_.secureScopedAccess->endAccessing(url, propose);
        return nullptr;
    }
    // The session's constructor is private, which rules out make_unique. The session shares
    // ownership of the disk and the scoped access, so ending it does not go through the manager.
    return std::unique_ptr<DiskAccessingSession>(new DiskAccessingSession(
        propose, url, enableSecureScopedAccess, std::move(disk), holder, environment_.secureScopedAccess));
}

void DiskAccessManager::scheduleDisksUpdate() {
    std::lock_guard lock(updateMutex_);
    if (stopping_) return;
    updatePending_ = true;
    // The thread is started by the first request and reused afterwards; updateMutex_ keeps two
    // callers from both starting one.
    if (!updater_.joinable()) updater_ = std::thread([this] { runUpdates(); });
    updateWanted_.notify_all();
}

void DiskAccessManager::runUpdates() {
    std::unique_lock lock(updateMutex_);
    for (;;) {
        updateWanted_.wait(lock, [this] { return updatePending_ || stopping_; });
        if (stopping_) return;
        // Cleared before the disks are read, so a change arriving during the read sets it again
        // and causes another pass. Five requests arriving during one read cause a single further
        // pass.
        updatePending_ = false;
        lock.unlock();
        updateDisks();
        lock.lock();
    }
}

void DiskAccessManager::updateDisks() {
    // Read before tablesMutex_ is taken, so lookups are not held up while the provider gathers its
    // data.
    const auto infos = environment_.diskInfoProvider->allDiskInfos();
    std::unique_lock lock(tablesMutex_);
    for (const auto& info : infos) {
        // A volume now on another disk is redirected to it, while keys of volumes no longer listed
        // are left alone.
        for (const auto& volume : info.volumeURLs()) diskUniqueIDsByVolumeURL_[volumeKey(volume)] = info.uniqueID();
        // A known disk keeps its DiskData, and with it the info from when it was first seen;
        // replacing it would split holders and waiters between two objects and let too many
        // threads in.
        if (!diskDataByUniqueID_.count(info.uniqueID())) {
            diskDataByUniqueID_.emplace(info.uniqueID(), std::make_shared<DiskData>(info, isBackgroundMode_.load()));
        }
    }
}

std::optional<DiskAccessManager::DiskLoad> DiskAccessManager::load(const std::string& uniqueID) const {
    if (uniqueID == kUnknownDiskID) return unknownDiskData_->load();
    std::shared_ptr<DiskData> disk;
    {
        std::shared_lock lock(tablesMutex_);
        const auto found = diskDataByUniqueID_.find(uniqueID);
        if (found == diskDataByUniqueID_.end()) return std::nullopt;
        // Copying the pointer lets the disk's own lock be taken after the table lock is released.
        disk = found->second;
    }
    return disk->load();
}

DiskAccessManager::DiskAccessingSession::DiskAccessingSession(std::string propose, FileUrl url,
                                                              bool secureScope, std::shared_ptr<DiskData> diskData,
                                                              std::thread::id holder,
                                                              std::shared_ptr<SecureScopedAccess> secureScopedAccess)
    : propose_(std::move(propose)),
      url_(std::move(url)),
      secureScope_(secureScope),
      diskData_(std::move(diskData)),
      holder_(holder),
      secureScopedAccess_(std::move(secureScopedAccess)) {}

DiskAccessManager::DiskAccessingSession::~DiskAccessingSession() { endAccessing(); }

const QNDiskInfo& DiskAccessManager::DiskAccessingSession::diskInfo() const { return diskData_->diskInfo(); }

void DiskAccessManager::DiskAccessingSession::endAccessing() {
    // The exchange lets one caller through even if two threads end the session together; a second
    // release could drop another nested hold of the same thread.
    if (!isAccessing_.exchange(false)) return;
    // Uses the remembered thread, not the current one, because holds are counted by the thread
    // that was admitted.
    diskData_->releaseAccess(holder_);
    if (secureScope_) secureScopedAccess_->endAccessing(url_, propose_);
}

}  // namespace quorin
