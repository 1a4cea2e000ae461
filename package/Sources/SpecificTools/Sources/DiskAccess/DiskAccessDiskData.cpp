/*
 * Admits threads to one disk. requestAccess records the caller as a holder at once or queues a
 * request and sleeps on it. A queued request is then settled either by plan, when a hold is
 * released or background mode ends, or by expire on the timer's thread. Both work under mutex_,
 * and whichever sets claimed first decides the outcome.
 */
#include "SpecificTools/Sources/DiskAccess/DiskAccessDiskData.h"

namespace quorin {

DiskAccessManager::DiskData::DiskData(QNDiskInfo diskInfo, bool isBackgroundMode)
    : diskInfo_(std::move(diskInfo)), isBackgroundMode_(isBackgroundMode) {}

std::size_t DiskAccessManager::DiskData::laneOf(dispatch::QoS qos) {
    switch (qos) {
        case dispatch::QoS::userInteractive: return 0;
        case dispatch::QoS::userInitiated:
        case dispatch::QoS::normal: return 1;
        case dispatch::QoS::utility: return 2;
        case dispatch::QoS::background: return 3;
    }
    return 2;
}

// The caller must hold mutex_. With a limit of 4 and 3 holders the disk has room in normal mode
// but is full in background mode.
bool DiskAccessManager::DiskData::isFull() const {
    const auto holders = accessingThreads_.count();
    return isBackgroundMode_ ? holders > 0 : holders >= static_cast<std::size_t>(diskInfo_.maxTreads());
}

bool DiskAccessManager::DiskData::requestAccess(dispatch::QoS qos, std::optional<Seconds> timeout,
                                                std::thread::id holder, dispatch::TimerService& timers) {
    std::unique_lock lock(mutex_);
    // plan runs whenever a place may have opened, so a free place here means no live request is
    // queued and a newcomer overtakes nobody.
    if (accessingThreads_.contains(holder) || !isFull()) {
        accessingThreads_.insert(holder);
        return true;
    }
    if (timeout && timeout->count() <= 0) return false;

    auto request = std::make_shared<AccessRequest>(holder);
    requests_[laneOf(qos)].push_back(request);
    std::optional<dispatch::TimerHandle> timer;
    if (timeout) {
        // The time-out runs inline on the timer's thread: it only settles the request and wakes us.
        timer = timers.after(std::chrono::duration_cast<dispatch::Duration>(*timeout), dispatch::immediateExecutor(),
                             [disk = shared_from_this(), request] { disk->expire(request); });
    }
    // Waiting releases mutex_, which lets plan or expire settle the request. A timer firing before
    // this point blocks on the mutex, so its wake-up cannot be lost.
    request->settled.wait(lock, [&] { return request->claimed; });
    const bool granted = request->granted;
    lock.unlock();
    // Cancelled after the unlock, so an expire already under way can take the mutex, see claimed
    // and return.
    if (timer && granted) timer->cancel();
    return granted;
}

void DiskAccessManager::DiskData::expire(const std::shared_ptr<AccessRequest>& request) {
    std::lock_guard lock(mutex_);
    if (request->claimed) return;  // the planner granted it first
    // The request stays in its lane, claimed; the planner drops it when it reaches it.
    request->claimed = true;
    request->settled.notify_one();
}

void DiskAccessManager::DiskData::releaseAccess(std::thread::id holder) {
    std::lock_guard lock(mutex_);
    // Only a recorded hold is released: a counter never goes below zero here.
    if (accessingThreads_.contains(holder)) accessingThreads_.remove(holder);
    plan();
}

void DiskAccessManager::DiskData::setBackgroundMode(bool isBackgroundMode) {
    std::lock_guard lock(mutex_);
    isBackgroundMode_ = isBackgroundMode;
    if (!isBackgroundMode) plan();
}

// The caller must hold mutex_. If background mode ends with a limit of 4, one holder and five live
// requests, three are granted and two stay queued.
void DiskAccessManager::DiskData::plan() {
    while (!isFull()) {
        auto lane = requests_.begin();
        while (lane != requests_.end() && lane->empty()) ++lane;
        if (lane == requests_.end()) return;
        const auto request = lane->front();
        lane->pop_front();
        if (request->claimed) continue;  // its waiter gave up
        request->claimed = true;
        request->granted = true;
        accessingThreads_.insert(request->thread);  // a holder from this moment, before its waiter wakes
        request->settled.notify_one();
    }
}

DiskAccessManager::DiskLoad DiskAccessManager::DiskData::load() const {
    std::lock_guard lock(mutex_);
    DiskLoad load;
    load.holders = accessingThreads_.count();
    for (const auto& lane : requests_) {
        // Timed-out requests can still sit in a lane, so the lane's size would count too many.
        for (const auto& request : lane) load.waiting += request->claimed ? 0 : 1;
    }
    return load;
}

}  // namespace quorin
