/*
 * Keeps a mutex-guarded list of timers and posts the handlers of those that are due. schedule()
 * appends an entry and wakes the waiting thread; fireDue() collects the due entries, moves
 * repeating ones to their next deadline, drops finished ones and posts the handlers. On a real
 * clock run() decides when to call fireDue(); a virtual clock gets the core as a listener instead.
 * The list, the handles and the posted closures share one entry, so a cancel through a handle
 * reaches them all.
 */
#include "platform/dispatch/TimerService.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace quorin::dispatch {

struct TimerHandle::Entry {
    std::uint64_t sequence = 0;
    std::optional<Deadline> next;  // guarded by the service's mutex
    std::optional<Duration> repeat;
    Duration leeway{0};
    ExecutorPtr executor;
    std::shared_ptr<std::function<void()>> handler;
    // Atomic because the posted closure and isCancelled() read it without the mutex.
    std::atomic<bool> cancelled{false};
    // Weak, so a handle that outlives the service does not keep the core and its list alive.
    std::weak_ptr<TimerService::Core> core;
};

namespace {

// Time left until `deadline`, read on the matching timeline.
Duration remaining(const Deadline& deadline, MonotonicTime monotonicNow, WallTime wallNow) {
    if (auto* monotonic = std::get_if<MonotonicTime>(&deadline)) return *monotonic - monotonicNow;
    return std::chrono::duration_cast<Duration>(std::get<WallTime>(deadline) - wallNow);
}

// The first deadline of the repeating series after `now`.
Deadline following(const Deadline& deadline, Duration repeat, MonotonicTime monotonicNow, WallTime wallNow) {
    const Duration late = -remaining(deadline, monotonicNow, wallNow);  // >= 0: it just fired
    // Skips the missed fires and keeps the series in phase. With a repeat of 10 ms and a fire 25
    // ms late, 25 / 10 + 1 = 3 steps, so the next deadline is 30 ms after the old one, 5 ms ahead
    // of now. The division needs a repeat above zero, which schedule() ensures.
    const Duration step = repeat * (late / repeat + 1);
    return std::visit([&](auto time) -> Deadline { return time + std::chrono::duration_cast<typename decltype(time)::duration>(step); },
                      deadline);
}

}  // namespace

struct TimerService::Core final : VirtualClockListener, std::enable_shared_from_this<Core> {
    explicit Core(ClockPtr clock) : clock(std::move(clock)) {}

    ClockPtr clock;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<TimerHandle::Entry>> entries;
    std::uint64_t nextSequence = 1;
    bool stopping = false;

    std::optional<MonotonicTime> nextDue(MonotonicTime monotonicNow, WallTime wallNow) const override {
        std::lock_guard lock(mutex);
        std::optional<MonotonicTime> earliest;
        for (const auto& entry : entries) {
            if (entry->cancelled || !entry->next) continue;
            // A wall deadline is turned into a monotonic one by its distance from now, so both
            // kinds can be compared. An overdue timer gives a time before now.
            const MonotonicTime due = monotonicNow + remaining(*entry->next, monotonicNow, wallNow);
            if (!earliest || due < *earliest) earliest = due;
        }
        return earliest;
    }

    void fireDue() override {
        const MonotonicTime monotonicNow = clock->monotonicNow();
        const WallTime wallNow = clock->wallNow();
        std::vector<std::shared_ptr<TimerHandle::Entry>> due;
        {
            std::lock_guard lock(mutex);
            std::vector<std::pair<Duration, std::shared_ptr<TimerHandle::Entry>>> ready;
            for (const auto& entry : entries) {
                if (entry->cancelled || !entry->next) continue;
                const Duration left = remaining(*entry->next, monotonicNow, wallNow);
                if (left <= Duration::zero()) ready.emplace_back(left, entry);
            }
            std::sort(ready.begin(), ready.end(), [](const auto& a, const auto& b) {
                // The most overdue goes first: -5 ms sorts before -2 ms. Equal deadlines go in the
                // order they were scheduled.
                return a.first != b.first ? a.first < b.first : a.second->sequence < b.second->sequence;
            });
            for (auto& [left, entry] : ready) {
                if (entry->repeat) {
                    entry->next = following(*entry->next, *entry->repeat, monotonicNow, wallNow);
                } else {
                    entry->next.reset();
                }
                due.push_back(entry);
            }
            // Cancelled timers leave the list here; cancel() itself only marks them.
            entries.erase(std::remove_if(entries.begin(), entries.end(),
                                         [](const auto& entry) { return entry->cancelled || !entry->next; }),
                          entries.end());
        }
        // Posted after the mutex is released: an executor may run the handler inline, and a
        // handler that calls schedule() or cancel() would lock the same mutex again.
        for (auto& entry : due) {
            entry->executor->execute([entry] {
                // Checked again when the closure runs, since a cancel may come between posting and
                // running. The captured entry keeps the handler alive after a one-shot timer has
                // left the list.
                if (!entry->cancelled) (*entry->handler)();
            });
        }
    }

    // The service's own thread, on a real clock.
    void run() {
        // The wait is worked out afresh from the whole list on every pass, so an early or spurious
        // wake-up does no harm. The lock is held from that calculation until the wait begins, so a
        // change cannot slip in between unnoticed.
        std::unique_lock lock(mutex);
        while (!stopping) {
            std::optional<Duration> wait;
            bool anyWall = false;
            const MonotonicTime monotonicNow = clock->monotonicNow();
            const WallTime wallNow = clock->wallNow();
            for (const auto& entry : entries) {
                if (entry->cancelled || !entry->next) continue;
                anyWall = anyWall || std::holds_alternative<WallTime>(*entry->next);
                const Duration left = remaining(*entry->next, monotonicNow, wallNow);
                if (!wait || left < *wait) wait = left;
            }
            if (wait && *wait <= Duration::zero()) {
                // fireDue() takes this non-recursive mutex itself. Whatever changed while it was
                // free, stopping included, is seen on the next pass.
                lock.unlock();
                fireDue();
                lock.lock();
                continue;
            }
            // Wall deadlines are re-read every second so a calendar change is noticed.
            if (anyWall) wait = std::min<Duration>(*wait, std::chrono::seconds(1));
            if (wait) {
                changed.wait_for(lock, *wait);
            } else {
                changed.wait(lock);
            }
        }
    }
};

void TimerHandle::cancel() const {
    if (!entry_) return;
    // Set before the core is looked up, so a posted handler is held back even when the service is
    // already gone.
    entry_->cancelled = true;
    if (auto core = entry_->core.lock()) {
        std::lock_guard lock(core->mutex);
        // Taken under the mutex because fireDue() and run() read the deadline there. The
        // notification makes run() drop this deadline from its wait.
        entry_->next.reset();
        core->changed.notify_all();
    }
}

bool TimerHandle::isCancelled() const {
    // Stays false for a one-shot timer that has simply fired, and for an empty handle.
    return entry_ && entry_->cancelled;
}

Duration TimerHandle::leeway() const {
    return entry_ ? entry_->leeway : Duration::zero();
}

std::optional<Deadline> TimerHandle::nextDeadline() const {
    if (!entry_ || entry_->cancelled) return std::nullopt;
    auto core = entry_->core.lock();
    if (!core) return std::nullopt;
    std::lock_guard lock(core->mutex);
    return entry_->next;
}

// clock_ is declared before core_, so it is already set when the core copies it.
TimerService::TimerService(ClockPtr clock) : clock_(std::move(clock)), core_(std::make_shared<Core>(clock_)) {
    if (auto virtualClock = std::dynamic_pointer_cast<VirtualClock>(clock_)) {
        virtualClock->addListener(core_);
    } else {
        // The thread owns a share of the core, not of the service, so run() can still finish after
        // a detach in the destructor.
        thread_ = std::thread([core = core_] { core->run(); });
    }
}

TimerService::~TimerService() {
    {
        std::lock_guard lock(core_->mutex);
        // Set under the mutex, so run() either sees it before waiting or is woken by the
        // notification.
        core_->stopping = true;
        for (auto& entry : core_->entries) entry->cancelled = true;
        core_->entries.clear();
        core_->changed.notify_all();
    }
    if (!thread_.joinable()) return;
    // A thread cannot join itself. Once detached, it returns to run(), finds stopping set and
    // ends.
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();  // destroyed by a handler run inline on its own thread
    } else {
        thread_.join();
    }
}

TimerService& TimerService::shared() {
    static TimerService* service = new TimerService(systemClock());  // never destroyed
    return *service;
}

TimerHandle TimerService::schedule(const TimerSchedule& schedule, ExecutorPtr executor, std::function<void()> handler) {
    auto entry = std::make_shared<TimerHandle::Entry>();
    entry->next = schedule.first;
    // A zero or negative repeat is raised too, which keeps the divisor in following() above zero.
    if (schedule.repeat) entry->repeat = std::max(*schedule.repeat, kMinimumRepeatInterval);
    entry->leeway = std::max(schedule.leeway, Duration::zero());
    entry->executor = std::move(executor);
    entry->handler = std::make_shared<std::function<void()>>(std::move(handler));
    entry->core = core_;
    {
        std::lock_guard lock(core_->mutex);
        // Numbered under the same lock as the insertion, so the numbers follow the list's order
        // and can break ties in fireDue().
        entry->sequence = core_->nextSequence++;
        core_->entries.push_back(entry);
        // The thread may be sleeping towards a later deadline, or with none at all, and must take
        // the new one into account.
        core_->changed.notify_all();
    }
    // The list holds the entry as well, so dropping the handle does not cancel the timer.
    return TimerHandle(std::move(entry));
}

TimerHandle TimerService::after(Duration delay, ExecutorPtr executor, std::function<void()> handler) {
    // A zero or negative delay gives a deadline that is already due.
    return schedule({clock_->monotonicNow() + delay, std::nullopt, Duration::zero()}, std::move(executor),
                    std::move(handler));
}

}  // namespace quorin::dispatch
