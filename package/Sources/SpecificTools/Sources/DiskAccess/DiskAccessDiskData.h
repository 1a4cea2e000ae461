#pragma once
// One physical disk's admission state: the threads holding access (a thread holding it several times
// through nested sessions counts once) and the waiting requests in four lanes.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "SpecificTools/Sources/DiskAccess/DiskAccessManager.h"
#include "Tools/Sources/Bag.h"

namespace quorin {

class DiskAccessManager::DiskData : public std::enable_shared_from_this<DiskData> {
public:
    DiskData(QNDiskInfo diskInfo, bool isBackgroundMode);

    const QNDiskInfo& diskInfo() const { return diskInfo_; }

    // Blocks until `holder` is granted access (true) or `timeout` passes first (false). Granted at once
    // when the disk is not full or `holder` already holds access. Admission costs one lock and a
    // hash lookup; a waiter sleeps on its own condition until the grant or its time-out wakes it.
    bool requestAccess(dispatch::QoS qos, std::optional<Seconds> timeout, std::thread::id holder,
                       dispatch::TimerService& timers);

    // Drops one hold of `holder`, then grants waiting requests while places are free.
    void releaseAccess(std::thread::id holder);

    void setBackgroundMode(bool isBackgroundMode);

    DiskLoad load() const;

private:
    struct AccessRequest {
        explicit AccessRequest(std::thread::id thread) : thread(thread) {}
        const std::thread::id thread;
        std::condition_variable settled;
        bool claimed = false;  // set by whichever of planner and time-out acts on the request first
        bool granted = false;
    };

    static std::size_t laneOf(dispatch::QoS qos);
    bool isFull() const;
    void plan();
    void expire(const std::shared_ptr<AccessRequest>& request);

    const QNDiskInfo diskInfo_;
    mutable std::mutex mutex_;  // guards everything below
    bool isBackgroundMode_;
    Bag<std::thread::id> accessingThreads_;  // a thread's counter is its number of nested holds
    std::array<std::deque<std::shared_ptr<AccessRequest>>, 4> requests_;   // lanes, highest first
};

}  // namespace quorin
