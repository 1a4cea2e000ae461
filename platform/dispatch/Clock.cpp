/*
 * Supplies the machine's clock and a virtual one that moves only through advance and setWallTime.
 * Those two hold advanceMutex_ throughout, while mutex_ covers just the short accesses to the
 * times and the listener list. Listeners are called with mutex_ free, so they may read the clock,
 * but they must not call advance or setWallTime, as advanceMutex_ is not recursive.
 */
#include "platform/dispatch/Clock.h"

#include <algorithm>

namespace quorin::dispatch {

namespace {

class SystemClock final : public Clock {
public:
    MonotonicTime monotonicNow() const override { return std::chrono::steady_clock::now(); }
    WallTime wallNow() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

ClockPtr systemClock() {
    static const auto* clock = new ClockPtr(std::make_shared<SystemClock>());  // outlives exit-time work
    return *clock;
}

VirtualClock::VirtualClock(WallTime wallStart) : monotonic_(std::chrono::hours(1)), wall_(wallStart) {}

MonotonicTime VirtualClock::monotonicNow() const {
    std::lock_guard lock(mutex_);
    return monotonic_;
}

WallTime VirtualClock::wallNow() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

void VirtualClock::addListener(std::weak_ptr<VirtualClockListener> listener) {
    std::lock_guard lock(mutex_);
    listeners_.push_back(std::move(listener));
}

// Drops expired listeners in the same pass. The strong references returned keep the others alive
// while they are called without the lock.
std::vector<std::shared_ptr<VirtualClockListener>> VirtualClock::liveListeners() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<VirtualClockListener>> live;
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [&](const auto& weak) {
                                        auto strong = weak.lock();
                                        if (!strong) return true;
                                        live.push_back(std::move(strong));
                                        return false;
                                    }),
                     listeners_.end());
    return live;
}

void VirtualClock::fireDueListeners() {
    for (auto& listener : liveListeners()) listener->fireDue();
}

void VirtualClock::advance(Duration delta) {
    std::lock_guard advancing(advanceMutex_);
    const MonotonicTime target = monotonicNow() + delta;
    // Deadlines are asked for anew on each pass because firing may add some. With deadlines at 3 s
    // and 7 s, advancing by 10 s stops at 3, 7 and 10.
    for (;;) {
        const MonotonicTime now = monotonicNow();
        const WallTime wall = wallNow();
        std::optional<MonotonicTime> next;
        for (auto& listener : liveListeners()) {
            auto due = listener->nextDue(now, wall);
            if (due && (!next || *due < *next)) next = due;
        }
        const bool stopHere = next && *next <= target;
        // An overdue deadline fires at the current time; monotonic time never steps back.
        const MonotonicTime step = stopHere ? std::max(*next, now) : target;
        {
            std::lock_guard lock(mutex_);
            // The wall time goes first, as the step is measured from the old monotonic time.
            wall_ += step - monotonic_;
            monotonic_ = step;
        }
        if (!stopHere) return;
        fireDueListeners();
    }
}

void VirtualClock::setWallTime(WallTime wallTime) {
    std::lock_guard advancing(advanceMutex_);
    {
        std::lock_guard lock(mutex_);
        wall_ = wallTime;
    }
    fireDueListeners();
}

}  // namespace quorin::dispatch
