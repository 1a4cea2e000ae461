/*
 * Runs a repeating timer on top of the dispatch timer service. timerArming turns a description
 * into period, leeway and first tick, setupInternalTimer schedules them, and each firing reaches
 * the handler through tick. A change of description runs on the queue as cancel, store, set up
 * again. The mutex guards the description, the next date and the armed handle; it is held just for
 * short reads and writes, never while the handler or a change function runs.
 */
#include "Tools/Sources/Timer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/Sources/SystemLog.h"

namespace quorin {

namespace {

constexpr double kDefaultToleranceFraction = 0.2;
// The first value above the signed 64-bit range, and exact as a double, hence >= at the top but <
// at the bottom.
constexpr double kTwoToThe63 = 9223372036854775808.0;

// Seconds as a nanosecond count, truncated; none when not finite or outside the signed 64-bit range.
std::optional<dispatch::Duration> nanosecondsFromSeconds(double seconds) {
    const double nanoseconds = std::trunc(seconds * 1e9);
    // Testing the product also catches finite input that overflows: 1e300 s times 1e9 is infinite.
    if (!std::isfinite(nanoseconds) || nanoseconds >= kTwoToThe63 || nanoseconds < -kTwoToThe63) return std::nullopt;
    return dispatch::Duration(static_cast<std::int64_t>(nanoseconds));
}

}  // namespace

std::optional<TimerArming> timerArming(const TimerInfo& info, dispatch::WallTime now) {
    if (!(info.timeInterval >= 0)) return std::nullopt;  // negative or NaN
    const auto period = nanosecondsFromSeconds(info.timeInterval);
    if (!period) return std::nullopt;
    // A 10 s interval with fraction 0 gets 2 s of leeway; with 0.5 it gets 5 s.
    const double fraction = info.toleranceFraction > 0 ? info.toleranceFraction : kDefaultToleranceFraction;
    const double leeway = std::trunc(static_cast<double>(period->count()) * fraction);
    if (!std::isfinite(leeway) || leeway >= kTwoToThe63) return std::nullopt;
    // Every tick time must stay representable: the clock counts nanoseconds in 64 bits.
    const std::int64_t latestStart = std::max(info.fireDate.time_since_epoch().count(), now.time_since_epoch().count());
    // Subtracting from the maximum keeps the check itself from overflowing, as latestStart +
    // period could.
    if (latestStart > std::numeric_limits<std::int64_t>::max() - period->count()) return std::nullopt;

    const auto distance = info.fireDate - now;
    dispatch::WallTime first = info.fireDate;
    // With a 60 s period, a fire date 0.4 s ago ticks now, while one 5 s ago waits until 60 s from
    // now. A future date is kept as it is.
    if (distance < -std::chrono::seconds(1)) {
        first = now + std::chrono::duration_cast<dispatch::WallTime::duration>(*period);
    } else if (distance < dispatch::Duration::zero()) {
        first = now;
    }
    return TimerArming{*period, dispatch::Duration(static_cast<std::int64_t>(leeway)), first};
}

std::shared_ptr<Timer> Timer::create(dispatch::ExecutorPtr queue, TimerInfo info, Handler handlerBlock,
                                     dispatch::TimerService& timers) {
    auto timer = std::make_shared<Timer>(Key{}, std::move(queue), std::move(info), std::move(handlerBlock), timers);
    // Arming has to wait until make_shared has finished: inside the constructor weak_from_this()
    // is still empty, and the scheduled callback would never find the timer.
    timer->setupInternalTimer();
    return timer;
}

Timer::Timer(Key, dispatch::ExecutorPtr queue, TimerInfo info, Handler handlerBlock, dispatch::TimerService& timers)
    : queue_(std::move(queue)), handlerBlock_(std::move(handlerBlock)), timers_(timers), timerInfo_(std::move(info)) {}

Timer::~Timer() {
    cancelInternalTimer();
}

void Timer::updateInfo(std::function<TimerInfo(TimerInfo)> change) {
    // The strong reference keeps the timer alive until the change has been applied, even if the
    // owner lets go meanwhile.
    queue_->execute([self = shared_from_this(), change = std::move(change)] {
        const TimerInfo changed = change(self->currentInfo());
        // An equal description leaves the running schedule and tick count untouched.
        if (changed == self->currentInfo()) return;
        self->cancelInternalTimer();
        {
            // The lock ends with this block because setupInternalTimer takes the same mutex, which
            // is not recursive.
            std::lock_guard lock(self->mutex_);
            self->timerInfo_ = changed;
        }
        self->setupInternalTimer();
    });
}

void Timer::setupInternalTimer() {
    const TimerInfo info = currentInfo();
    if (!info.isEnabled) return;
    const auto arming = timerArming(info, timers_.clock()->wallNow());
    if (!arming) {
        systemLog("Timer disabled: a time interval of %g s with tolerance fraction %g cannot be scheduled",
                  info.timeInterval, info.toleranceFraction);
        std::lock_guard lock(mutex_);
        timerInfo_.isEnabled = false;
        return;
    }
    // The callback holds a weak reference because the timer owns the handle; a strong one could
    // keep the timer alive through its own schedule.
    auto handle = timers_.schedule({arming->firstFireDate, arming->period, arming->leeway}, queue_,
                                   [weak = weak_from_this()] {
                                       if (auto self = weak.lock()) self->tick();
                                   });
    std::lock_guard lock(mutex_);
    nextFireDate_ = arming->firstFireDate;
    indexOfTick_ = 0;
    internalTimer_ = std::move(handle);
}

void Timer::cancelInternalTimer() {
    dispatch::TimerHandle timer;
    {
        std::lock_guard lock(mutex_);
        // Takes the handle out under the lock and cancels it after release, so cancel() never runs
        // with the mutex held. A repeated call finds an empty handle.
        timer = std::exchange(internalTimer_, dispatch::TimerHandle());
    }
    timer.cancel();
}

void Timer::tick() {
    const TimerInfo info = currentInfo();
    // Drops a tick that was already on its way when the timer was disabled.
    if (!info.isEnabled) return;
    const auto period = nanosecondsFromSeconds(info.timeInterval);  // valid: the timer is armed
    {
        std::lock_guard lock(mutex_);
        // Counted from the moment this tick runs, so a late tick also moves the reported next
        // date.
        nextFireDate_ = timers_.clock()->wallNow() + std::chrono::duration_cast<dispatch::WallTime::duration>(
                                                         period.value_or(dispatch::Duration::zero()));
    }
    // Raised before the handler, which therefore sees 1 on the first tick after arming.
    ++indexOfTick_;
    // No lock is held here, so the handler can use the getters, which take the mutex.
    handlerBlock_(*this);
}

TimerInfo Timer::currentInfo() const {
    std::lock_guard lock(mutex_);
    return timerInfo_;
}

bool Timer::isEnabled() const {
    return currentInfo().isEnabled;
}

dispatch::WallTime Timer::fireDate() const {
    return currentInfo().fireDate;
}

double Timer::timeInterval() const {
    return currentInfo().timeInterval;
}

double Timer::toleranceFraction() const {
    return currentInfo().toleranceFraction;
}

std::optional<dispatch::WallTime> Timer::nextFireDate() const {
    std::lock_guard lock(mutex_);
    return nextFireDate_;
}

std::optional<dispatch::Duration> Timer::leeway() const {
    std::lock_guard lock(mutex_);
    if (!internalTimer_.isValid() || internalTimer_.isCancelled()) return std::nullopt;
    return internalTimer_.leeway();
}

}  // namespace quorin
